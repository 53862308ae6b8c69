/*
 * Places one magnetic-stripe track item on the card and checks whether a text can be encoded on
 * it. placeOnCard derives the item's size, position and rotation from the card size and the
 * document's dots per inch. One set of static rules serves every path a text takes to the stripe:
 * trackCharacter and trackCapacity say what a track holds, and encodedText gives the encoder's
 * form of a text. encodingProblem and trackValidator are both built on these rules. The objectName
 * set by applyTrackDefaults selects the track that encodedTrack reports and that
 * removeDuplicateTracks matches on.
 */
#include "items/GraphicsMagTrackItem.h"

#include "core/AppTranslation.h"

#include "items/AttributeReader.h"
#include "items/ItemOps.h"

#include "items/CardSide.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Converts tenths of a millimetre to inches; multiplied by dpi this gives pixels, so at 300 dpi,
// 65 tenths come to about 76.8 px.
constexpr double kInchesPerTenth = 0.003937;

// Distance of a track's centre line from the stripe edge, tenths of a mm.
double trackDistance(int track)
{
    switch (track) {
    case 2: return 105;
    case 3: return 145;
    // Track 1 and any number other than 2 or 3.
    default: return 65;
    }
}

} // namespace

GraphicsMagTrackItem::GraphicsMagTrackItem(const QRectF *cardRect, MagTrack track, QGraphicsItem *parent)
    : GraphicsItem(parent)
    , trackFlag(track)
{
    applyTrackDefaults(cardRect);
}

GraphicsMagTrackItem::GraphicsMagTrackItem(const QRectF *cardRect, const QString &trackText, MagTrack track,
                                           QGraphicsItem *parent)
    : GraphicsItem(parent)
    , trackFlag(track)
{
    // Set before the defaults; the text is stored in capitals.
    setTrackText(trackText);
    applyTrackDefaults(cardRect);
}

void GraphicsMagTrackItem::setLocked(bool locked)
{
    islock = locked;
    setFlag(QGraphicsItem::ItemIsMovable, !locked);
}

void GraphicsMagTrackItem::applyTrackDefaults(const QRectF *cardRect)
{
    // Track items are not printed and start locked; white Terminal text at 5 points is what the
    // screen shows of them.
    applyTypeDefaults();
    isprint = false;
    setLocked(true);
    m_font.setFamily(QStringLiteral("Terminal"));
    m_font.setPointSize(5);
    m_textColor = QColor(255, 255, 255);
    magEncode = HasData;
    magEncodeMode = ISO;
    magCoercivity = Low_Co;
    QString name;
    // A trackFlag outside 1 to 3 leaves the name empty and magT2Bpi unchanged, so encodedTrack
    // reports 0 for the item.
    switch (trackFlag) {
    case track1:
        magT2Bpi = 210;
        name = QStringLiteral("Track 1");
        break;
    case track2:
        magT2Bpi = 75;
        name = QStringLiteral("Track 2");
        break;
    case track3:
        magT2Bpi = 210;
        name = QStringLiteral("Track 3");
        break;
    }
    setObjectName(name);
    // The "Track N: " label is a prefix marked not to print (ignorePrefix), so capitalsOf leaves
    // it out of the capitals and it is shown only as a label.
    setTextPrefix(name + QStringLiteral(": "));
    ignorePrefix = true;
    placeOnCard(cardRect);
    setZValue(1000);
}

void GraphicsMagTrackItem::placeOnCard(const QRectF *cardRect)
{
    // Unlocked while its geometry is set, and locked again at the end.
    setLocked(false);
    QSizeF card;
    if (cardRect)
        card = cardRect->size();
    else if (scene())
        card = scene()->sceneRect().size();
    else
        return;
    const double dpi = documentDpi();
    const double w = card.width();
    const double h = card.height();
    const double d = dpi * trackDistance(trackFlag) * kInchesPerTenth;
    double target = 0;
    QPointF centre;
    double length = 0;
    // A landscape card takes the track horizontally at distance d from its top edge. A portrait
    // card turns it by 90 degrees and puts it d from the right edge, running the card's height.
    if (w > h) {
        centre = QPointF(w / 2, d);
        length = w;
    } else {
        target = 90;
        centre = QPointF(w - d, h / 2);
        length = h;
    }
    m_width = length;
    // 30 tenths of a mm tall: about 35.4 px at 300 dpi.
    m_height = dpi * 30 * kInchesPerTenth;
    // The size is set before the position so that setItemPos places the item with its new size.
    updateSizeU();
    setItemPos(centre);
    prepareGeometryChange();
    m_localRect = QRectF(-length / 2, -m_height / 2, length, m_height);
    m_initialRect = m_localRect;
    // The black stripe starts 5 tenths above the track's rectangle and is 125 tenths tall, so it
    // spans all three tracks.
    m_stripeRect = QRectF(m_localRect.x(), m_localRect.y() - dpi * 5 * kInchesPerTenth, m_localRect.width(),
                          dpi * 125 * kInchesPerTenth);
    // The item is only turned when its angle differs from the target.
    if (target != angle)
        setRotation(target);
    updateHandles();
    setLocked(true);
}

void GraphicsMagTrackItem::setTrackText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text.toUpper();
    update();
}

void GraphicsMagTrackItem::setTrackFlag(GraphicsMagTrackItem::MagTrack track)
{
    if (track != trackFlag)
        trackFlag = track;
    // Placement is redone on every call, even when the track is unchanged, using the scene's
    // rectangle.
    placeOnCard(nullptr);
    update();
}

void GraphicsMagTrackItem::setMagEncodeMode(GraphicsMagTrackItem::MagEncodeMode mode)
{
    if (mode != magEncodeMode)
        magEncodeMode = mode;
}

void GraphicsMagTrackItem::setMagCoercivity(GraphicsMagTrackItem::MagCoercivity coercivity)
{
    if (coercivity != magCoercivity)
        magCoercivity = coercivity;
}

void GraphicsMagTrackItem::setMagEncode(GraphicsMagTrackItem::MagEncode encode)
{
    if (encode != magEncode)
        magEncode = encode;
}

void GraphicsMagTrackItem::setT2Bpi(int bpi)
{
    if (bpi != magT2Bpi)
        magT2Bpi = bpi;
}

int GraphicsMagTrackItem::maxTrackLength() const
{
    return trackCapacity(trackFlag);
}

int GraphicsMagTrackItem::trackCapacity(int track)
{
    switch (track) {
    case 2: return 40;
    case 3: return 107;
    // Track 1 and any other number hold 79.
    default: return 79;
    }
}

bool GraphicsMagTrackItem::trackCharacter(int track, uint c)
{
    // Tracks 2 and 3 allow '0' to '>' except ';': the ten digits and ':', '<', '=', '>'.
    if (track == 2 || track == 3)
        return c >= '0' && c <= '?' && c != ';' && c != '?';
    return c >= ' ' && c <= '_' && c != '%' && c != '?';
}

QString GraphicsMagTrackItem::shownCharacter(const QString &character)
{
    // As written when every part of it shows; else each part, those that do
    // not show (a control character, a line break) by their code.
    const QVector<uint> codes = character.toUcs4();
    // A character shows only if every code point in it is printable; a tab, for example, becomes
    // "U+0009".
    bool shows = true;
    for (const uint c : codes)
        shows = shows && QChar::isPrint(c);
    if (shows)
        return character;
    QStringList parts;
    for (const uint c : codes)
        parts << (QChar::isPrint(c) ? QString::fromUcs4(&c, 1)
                                    : QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char(' '));
}

QString GraphicsMagTrackItem::encodingProblem(int track, const QString &text)
{
    return encodingProblem(track, text, 0, 0);
}

namespace {

// The characters of a text as the operator sees them (grapheme clusters: a
// letter with the marks written after it is one), by their UTF-16 ends.
QVector<int> characterEnds(const QString &text)
{
    QVector<int> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int at = 0; at < text.size();) {
        // At the end of the text the finder returns a value that does not move past at, so the
        // last character is closed at the text's size, which also ends the loop.
        int next = finder.toNextBoundary();
        if (next <= at)
            next = text.size();
        ends << next;
        at = next;
    }
    return ends;
}

// What the encoder takes for the character [at, next) of a written text
// whose part [capitalsFrom, capitalsTo) it writes in capitals: those
// capitals ("ß" as "SS"), the rest as written, in composed form (canonically
// equal characters are one: KELVIN SIGN is "K").
QString encodedCharacter(const QString &written, int at, int next, int capitalsFrom, int capitalsTo)
{
    // Clips the capitals range to this character. With at=3, next=5, capitalsFrom=0 and
    // capitalsTo=4, this gives low=3 and high=4: the first UTF-16 unit is put in capitals and the
    // second is kept as written.
    const int low = qBound(at, capitalsFrom, next);
    const int high = qBound(low, capitalsTo, next);
    return (written.mid(at, low - at) + written.mid(low, high - low).toUpper() + written.mid(high, next - high))
        .normalized(QString::NormalizationForm_C);
}

} // namespace

QString GraphicsMagTrackItem::encodedText(const QString &written, int capitalsFrom, int capitalsTo)
{
    QString encoded;
    int at = 0;
    for (const int next : characterEnds(written)) {
        encoded += encodedCharacter(written, at, next, capitalsFrom, capitalsTo);
        at = next;
    }
    return encoded;
}

void GraphicsMagTrackItem::capitalsOf(const QString &prefix, const QString &value, const QString &suffix, int *from,
                                      int *to) const
{
    // Track 1 encodes its letters as capitals: the value's, and those of a
    // prefix and suffix that are encoded with it. A prefix or suffix marked
    // not to print is only a label on screen and is shown as written.
    *from = *to = prefix.size();
    if (!upperCaseSourceText())
        return;
    if (!ignorePrefix)
        *from = 0;
    *to = prefix.size() + value.size() + (ignoreSuffix ? 0 : suffix.size());
}

QString GraphicsMagTrackItem::composeSourceText(const QString &prefix, const QString &value, const QString &suffix) const
{
    int from = 0;
    int to = 0;
    capitalsOf(prefix, value, suffix, &from, &to);
    return encodedText(prefix + value + suffix, from, to);
}

QString GraphicsMagTrackItem::encodingProblem(int track, const QString &written, int capitalsFrom, int capitalsTo)
{
    // The same mapping as trackCharacter and trackCapacity: any number other than 2 or 3 is judged
    // as track 1.
    const int number = track == 2 || track == 3 ? track : 1;
    int writtenLength = 0;
    int encodedLength = 0;
    int at = 0;
    for (const int next : characterEnds(written)) {
        // Each visible character is judged by its encoded form but named as written, so a refusal
        // quotes what the operator typed.
        const QString character = written.mid(at, next - at);
        const QString encoded = encodedCharacter(written, at, next, capitalsFrom, capitalsTo);
        at = next;
        ++writtenLength;
        const QVector<uint> codes = encoded.toUcs4();
        // The length is counted in encoded code points: a written "ß" counts 1 in writtenLength
        // and 2 ("SS") in encodedLength.
        encodedLength += codes.size();
        for (const uint e : codes) {
            // Only the first character that cannot be encoded is reported, and the capacity check
            // is then skipped.
            if (trackCharacter(number, e))
                continue;
            const QString problem =
                AppTranslation::translate(QStringLiteral("Track %1 cannot hold the character \"%2\"."))
                    .arg(number)
                    .arg(shownCharacter(character));
            // A sentinel inside the data would end it early for a reader.
            const bool start = e == uint(number == 1 ? '%' : ';');
            // '?' ends the data on every track; the start sentinel is '%' on track 1 and ';' on
            // tracks 2 and 3.
            if (start || e == '?')
                return problem + QLatin1Char(' ')
                       + (start ? AppTranslation::translate(QStringLiteral("It marks the start of the track's data."))
                                : AppTranslation::translate(QStringLiteral("It marks the end of the track's data.")));
            return problem;
        }
    }
    const int capacity = trackCapacity(number);
    if (encodedLength <= capacity)
        return QString();
    // The longer message with the capitals count appears only when encoding changed the length.
    if (encodedLength == writtenLength)
        return AppTranslation::translate(QStringLiteral("Track %1 holds at most %2 characters; the text has %3."))
            .arg(number)
            .arg(capacity)
            .arg(writtenLength);
    return AppTranslation::translate(
               QStringLiteral("Track %1 holds at most %2 characters; the text has %3, which are %4 in capitals."))
        .arg(number)
        .arg(capacity)
        .arg(writtenLength)
        .arg(encodedLength);
}

QString GraphicsMagTrackItem::encodingProblem() const
{
    const int track = encodedTrack();
    // Only an item named "Track 1", "Track 2" or "Track 3" is checked.
    if (track == 0)
        return QString();
    const QString prefix = takenPrefix(true);
    // A record without the track's column gives no value: the column's name
    // shown in its place is no text of the track (the record is refused for
    // the column).
    const QString value = textSource == Database && recordLacksColumn() ? QString() : sourceValue(true);
    const QString suffix = takenSuffix(true);
    int from = 0;
    int to = 0;
    capitalsOf(prefix, value, suffix, &from, &to);
    // The track number comes from the name, not from trackFlag, and the prefix and suffix are
    // those taken for print.
    return encodingProblem(track, prefix + value + suffix, from, to);
}

int GraphicsMagTrackItem::encodedTrack() const
{
    // Matches the exact names set by applyTrackDefaults.
    for (int track = 1; track <= 3; ++track) {
        if (objectName() == QStringLiteral("Track %1").arg(track))
            return track;
    }
    return 0;
}

QRegExp GraphicsMagTrackItem::trackValidator() const
{
    // Typed text: the track's data as the rule has it, without the blank and
    // the backslash on track 1; its letters may be typed in lower case.
    const int track = trackFlag == track2 || trackFlag == track3 ? int(trackFlag) : 1;
    QString allowed;
    for (uint c = ' '; c <= '_'; ++c) {
        if (!trackCharacter(track, c) || c == ' ' || c == '\\')
            continue;
        // These four are special inside a character class and are escaped with a backslash.
        if (c == ']' || c == '[' || c == '^' || c == '-')
            allowed += QLatin1Char('\\');
        allowed += QChar(c);
        if (c >= 'A' && c <= 'Z')
            allowed += QChar(c - 'A' + 'a');
    }
    return QRegExp(QStringLiteral("^[%1]+$").arg(allowed));
}

void GraphicsMagTrackItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!shouldPaint(painter))
        return;
    const QRectF r(boundingRect().toRect());
    // Only the track 1 item fills the stripe, so it is drawn once for all three tracks.
    if (trackFlag == track1)
        painter->fillRect(m_stripeRect, Qt::black);
    QString text = sourceTextForPainter(painter);
    QFont font = fontForPainter(painter, m_font);
    font.setStyleStrategy(QFont::PreferAntialias);
    painter->setFont(font);
    painter->setPen(m_textColor);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Line breaks are drawn as U+2028 line separators.
    text.replace(QLatin1Char('\n'), QChar(0x2028));
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
}

bool GraphicsMagTrackItem::writeXml(QXmlStreamWriter *writer)
{
    writer->writeStartElement(QStringLiteral("MagTrack"));
    // Written in this order: base attributes, then the text source, then the stripe settings as
    // plain numbers.
    writeBaseAttributes(writer);
    writeTextSourceAttributes(writer);
    writer->writeAttribute(QStringLiteral("MagTrack"), QString::number(int(trackFlag)));
    writer->writeAttribute(QStringLiteral("MagEncode"), QString::number(int(magEncode)));
    writer->writeAttribute(QStringLiteral("MagEncodeMode"), QString::number(int(magEncodeMode)));
    writer->writeAttribute(QStringLiteral("MagCoercivity"), QString::number(int(magCoercivity)));
    writer->writeAttribute(QStringLiteral("MagT2Bpi"), QString::number(magT2Bpi));
    writer->writeEndElement();
    return true;
}

bool GraphicsMagTrackItem::readXml(QXmlStreamReader *reader)
{
    // The item is unlocked while base attributes and stored geometry are applied, then locked
    // again.
    setLocked(false);
    readBaseAttributes(reader);
    readTextSourceAttributes(reader);
    const QXmlStreamAttributes attrs = reader->attributes();
    const AttributeReader a(attrs);
    // Any number read is kept, because the enums are int-typed; an absent attribute falls back to
    // the default shown.
    trackFlag = a.choice("MagTrack", track1);
    magEncode = a.choice("MagEncode", No);
    magEncodeMode = a.choice("MagEncodeMode", ISO);
    magCoercivity = a.choice("MagCoercivity", Low_Co);
    magT2Bpi = a.integer("MagT2Bpi", 0, 10000);
    // The element's children are skipped so the reader ends on its end tag.
    reader->skipCurrentElement();
    normalizeKeepingStoredGeometry();
    setLocked(true);
    // A text the stripe cannot take is kept as it is: it is told where it is
    // set and refuses the card at print, never the document.
    return true;
}

void GraphicsMagTrackItem::removeDuplicateTracks(CardSide *side)
{
    // The item's own side wins over the argument; a track not yet on a side uses the given side.
    if (CardSide *own = CardSide::of(this))
        side = own;
    if (!side)
        return;
    const QList<QGraphicsItem *> tops = side->sideTopLevelItems();
    for (QGraphicsItem *item : tops) {
        // The type check comes before the static cast, and the dynamic cast then keeps only track
        // items.
        if (item == this || item->type() != GraphicsItem::Type)
            continue;
        auto *track = dynamic_cast<GraphicsMagTrackItem *>(static_cast<GraphicsItem *>(item));
        // Tracks are matched by name, so each of "Track 1", "Track 2" and "Track 3" stays unique
        // on the side. Deleting items is safe during the loop because it runs over a copied list.
        if (track && track->objectName() == objectName()) {
            if (track->scene())
                track->scene()->removeItem(track);
            delete track;
        }
    }
}
