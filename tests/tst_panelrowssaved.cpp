// What the property panel sets is what a document keeps: every row of the
// panel, for every kind of item, each track of the stripe and for groups, is
// set as the operator sets it to a drawn value (any value the row can hold,
// the one it shows included; texts drawn from all of Unicode now and then),
// the document is saved and opened again, and every row's property reads
// back as it was before the save. A document is refused at save exactly when
// it holds a text XML cannot hold; what is saved opens. Each track also goes
// through every combination of its source, its prefix and suffix (none, one
// the track holds, one it cannot hold) with their No print flags, and its
// own text of each of those kinds: whatever the track can encode, the
// document saves and opens as it was.

#include "support/CardDocument.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "items/ItemOps.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"
#include "propertypanel/PropertyControllerPrivate.h"

#include <QFile>
#include <QImage>
#include <QMetaProperty>
#include <QRandomGenerator>
#include <QUndoStack>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {

using VM = QtVariantPropertyManager;

// The kinds the panel shows: each made on a side of a new document.
struct Kind
{
    const char *name;
    std::function<QGraphicsItem *(CardDocument &)> make;
};

// Named as the side names a new item.
template<class Item>
Item *added(DrawScene *side, Item *item)
{
    side->addItem(item);
    item->setObjectName(side->nextItemName());
    return item;
}

template<class Item>
Item *placed(DrawScene *side, Item *item)
{
    added(side, item);
    item->setItemPos(QPointF(300, 250));
    return item;
}

// An item of points as the drawing tools leave it.
GraphicsPolygonItem *pointed(DrawScene *side, GraphicsPolygonItem *item, const QList<QPointF> &points)
{
    for (const QPointF &p : points)
        item->addPoint(p);
    item->moveControlPoint(item->handleCount(), points.last());
    item->endPoints(QPointF());
    item->normalizeGeometry();
    return added(side, item);
}

GraphicsPolygonItem *polygon(DrawScene *side)
{
    return pointed(side, new GraphicsPolygonItem, {QPointF(100, 100), QPointF(180, 100), QPointF(140, 160)});
}

const QList<QPointF> kCurve = {QPointF(100, 100), QPointF(220, 90), QPointF(250, 180), QPointF(130, 200)};

// The back side's track of that name, the stripe made LOCO.
GraphicsMagTrackItem *trackOf(DrawScene *back, const QString &name)
{
    for (QGraphicsItem *item : back->items()) {
        if (auto *track = dynamic_cast<GraphicsMagTrackItem *>(item); track && track->objectName() == name)
            return track;
    }
    return nullptr;
}

bool isTrackKind(const QString &kind)
{
    return kind.startsWith(QLatin1String("Track "));
}

QList<Kind> kinds()
{
    return {
        // Nothing selected: the card's own rows.
        {"card", [](CardDocument &) -> QGraphicsItem * { return nullptr; }},
        {"text", [](CardDocument &d) { return placed(d.front, new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false)); }},
        {"date", [](CardDocument &d) { return placed(d.front, new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), true)); }},
        {"picture", [](CardDocument &d) { return placed(d.front, new GraphicsPixmapItem(QRect(0, 0, 120, 160))); }},
        {"barcode", [](CardDocument &d) { return placed(d.front, new GraphicsBarCodeItem(QRect(0, 0, 240, 100), false)); }},
        {"2D barcode", [](CardDocument &d) { return placed(d.front, new GraphicsBarCodeItem(QRect(0, 0, 160, 160), true)); }},
        {"rectangle", [](CardDocument &d) { return placed(d.front, new GraphicsRectItem(QRect(0, 0, 80, 40), false)); }},
        {"round rectangle", [](CardDocument &d) { return placed(d.front, new GraphicsRectItem(QRect(0, 0, 80, 40), true)); }},
        {"ellipse", [](CardDocument &d) { return placed(d.front, new GraphicsEllipseItem(QRect(0, 0, 80, 40))); }},
        {"polygon", [](CardDocument &d) { return polygon(d.front); }},
        {"line", [](CardDocument &d) { return pointed(d.front, new GraphicsLineItem, {QPointF(100, 100), QPointF(260, 140)}); }},
        {"polyline", [](CardDocument &d) { return pointed(d.front, new GraphicsBezier(false), kCurve); }},
        {"bezier", [](CardDocument &d) { return pointed(d.front, new GraphicsBezier(true), kCurve); }},
        {"print block", [](CardDocument &d) { return placed(d.front, new GraphicsPrintBlockItem(QRect(0, 0, 80, 40))); }},
        // The three tracks of the stripe, with their prefix, suffix and No
        // print rows.
        {"Track 1", [](CardDocument &d) -> QGraphicsItem * { d.back->setMagCardType(DrawScene::LOCO); return trackOf(d.back, "Track 1"); }},
        {"Track 2", [](CardDocument &d) -> QGraphicsItem * { d.back->setMagCardType(DrawScene::HICO); return trackOf(d.back, "Track 2"); }},
        {"Track 3", [](CardDocument &d) -> QGraphicsItem * { d.back->setMagCardType(DrawScene::LOCO); return trackOf(d.back, "Track 3"); }},
        {"group", [](CardDocument &d) -> QGraphicsItem * {
             auto *a = placed(d.front, new GraphicsRectItem(QRect(0, 0, 80, 40), false));
             auto *b = placed(d.front, new GraphicsEllipseItem(QRect(0, 0, 60, 60)));
             b->setItemPos(QPointF(420, 300));
             auto *inner = d.front->createGroup({a, b}, true);
             inner->setObjectName(d.front->nextItemName());
             auto *c = placed(d.front, new GraphicsRectItem(QRect(0, 0, 50, 50), false));
             c->setItemPos(QPointF(150, 400));
             auto *outer = d.front->createGroup({inner, c}, true);
             outer->setObjectName(d.front->nextItemName());
             return outer;
         }},
    };
}

// The item a reopened document holds where the first held `kind`.
QGraphicsItem *counterpart(CardDocument &doc, const QString &kind)
{
    if (isTrackKind(kind))
        return trackOf(doc.back, kind);
    for (QGraphicsItem *item : doc.front->items()) {
        if (!item->parentItem() && ItemOps::object(item))
            return item;
    }
    return nullptr;
}

// Whether XML can hold the text: no control character but tab, line feed
// and carriage return, no U+FFFE or U+FFFF, no half of a surrogate pair.
bool xmlHolds(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
            return false;
    }
    return true;
}

// Whether every text a document's objects hold, at every depth, can be
// written: else its save is refused.
bool documentWritable(CardDocument &doc)
{
    QList<QObject *> objects{doc.front, doc.back};
    for (DrawScene *side : {doc.front, doc.back}) {
        for (QGraphicsItem *item : side->items()) {
            if (QObject *object = ItemOps::object(item))
                objects << object;
        }
    }
    for (QObject *object : qAsConst(objects)) {
        const QMetaObject *meta = object->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QVariant value = meta->property(i).read(object);
            QStringList texts;
            if (value.userType() == QMetaType::QString)
                texts << value.toString();
            else if (value.userType() == QMetaType::QStringList)
                texts = value.toStringList();
            for (const QString &text : qAsConst(texts)) {
                if (!xmlHolds(text))
                    return false;
            }
        }
    }
    return true;
}

class Values
{
public:
    explicit Values(quint32 seed) : m_random(seed) {}
    int below(int n) { return n <= 1 ? 0 : int(m_random.bounded(quint32(n))); }
    double between(double low, double high) { return low + (high - low) * m_random.generateDouble(); }

    // Texts a document holds: letters of several scripts, signs XML
    // escapes, blanks at the ends, track characters, and now and then a
    // character drawn from all of Unicode (controls, halves of surrogate
    // pairs and noncharacters among them).
    QString text()
    {
        static const QStringList pieces = {"A", "z", "7", " ", "é", "ß", "漢", "😀", "<", "&", "\"", "'", ">",
                                           "Track 1", "\t", "-", "ü", "12", ":", "=", "%", "?", ";", "ﬀ",
                                           "e\u0301", "\r\n"};
        QString out;
        for (int n = 1 + below(8); n > 0; --n) {
            if (below(10) == 0)
                out += anyCharacter();
            else
                out += pieces.at(below(pieces.size()));
        }
        return out;
    }
    QString anyCharacter()
    {
        switch (below(4)) {
        case 0: return QString(QChar(ushort(below(0x20))));        // a control character
        case 1: return QString(QChar(ushort(below(0x10000))));     // any UTF-16 unit, a lone half too
        default: {
            const uint c = 0x10000 + uint(below(0x100000));      // beyond the first plane
            return QString::fromUcs4(&c, 1);
        }
        }
    }
    QColor color() { return QColor(below(256), below(256), below(256), below(2) ? 255 : below(256)); }

    // A value for the row as the operator could give it: any value the row
    // can hold, the one it shows among them (now and then that one itself);
    // an invalid value when the row takes none here.
    QVariant rowValue(QtVariantProperty *row, const QString &name, const QString &picturePath,
                      const QString &folder)
    {
        const QVariant current = row->value();
        const int type = row->propertyType();
        if (type == VM::enumTypeId() || type == VM::EnumButtonPropertyType || type == VM::StringListPropertyType) {
            const int count = row->attributeValue(QStringLiteral("enumNames")).toStringList().size();
            return count > 0 ? QVariant(below(count)) : QVariant();
        }
        if (type == VM::flagTypeId()) {
            const int count = row->attributeValue(QStringLiteral("flagNames")).toStringList().size();
            return count > 0 ? QVariant(below(1 << count)) : QVariant();
        }
        if (current.isValid() && below(8) == 0)
            return current;
        if (type == VM::FileNamePropertyType)
            return name == QLatin1String("filefolder") ? folder : picturePath;
        switch (row->valueType()) {
        case QVariant::Bool: return below(2) == 1;
        case QVariant::Int: {
            // The row's ends now and then: what the panel lets through.
            const QVariant low = row->attributeValue(QStringLiteral("minimum"));
            const QVariant high = row->attributeValue(QStringLiteral("maximum"));
            const int lo = low.isValid() ? low.toInt() : INT_MIN;
            const int hi = high.isValid() ? high.toInt() : INT_MAX;
            switch (below(6)) {
            case 0: return lo;
            case 1: return hi;
            default: {
                const int from = qMax(lo, -1000);
                const int to = qMin(hi, from + 1000);
                return from + below(to - from + 1);
            }
            }
        }
        case QVariant::Double: {
            const QVariant low = row->attributeValue(QStringLiteral("minimum"));
            const QVariant high = row->attributeValue(QStringLiteral("maximum"));
            // Without an end of its own: TOMBRA_PANELROWS_FAR either way.
            const double far = TestHarness::envNumber("TOMBRA_PANELROWS_FAR", 1000);
            const double lo = low.isValid() && low.toDouble() > -1e9 ? low.toDouble() : -far;
            const double hi = high.isValid() && high.toDouble() < 1e9 ? high.toDouble() : far;
            const int decimals = row->attributeValue(QStringLiteral("decimals")).isValid()
                                     ? row->attributeValue(QStringLiteral("decimals")).toInt()
                                     : 2;
            const double scale = std::pow(10.0, decimals);
            switch (below(6)) {
            case 0: return lo;
            case 1: return hi;
            default: return std::round(between(qMax(lo, 0.0), qMin(hi, qMax(lo, 0.0) + 500.0)) * scale) / scale;
            }
        }
        case QVariant::String: return text();
        case QVariant::Color: return color();
        case QVariant::PointF:
            if (below(6) == 0)
                return QPointF(below(2) ? 1e7 : -1e7, below(2) ? 1e7 : -1e7);
            return QPointF(std::round(between(0, 800)) / 10, std::round(between(0, 500)) / 10);
        case QVariant::SizeF: return QSizeF(std::round(between(50, 400)) / 10, std::round(between(50, 300)) / 10);
        case QVariant::Font: {
            static const QStringList families = {"Arial", "DejaVu Sans", "Liberation Serif"};
            QFont font = current.value<QFont>();
            font.setFamily(families.at(below(families.size())));
            font.setPointSize(6 + below(30));
            font.setBold(below(2));
            font.setItalic(below(2));
            font.setUnderline(below(2));
            return font;
        }
        case QVariant::DateTime:
            return QDateTime(QDate(1990 + below(50), 1 + below(12), 1 + below(28)),
                             QTime(below(24), below(60), below(60)));
        default: return QVariant();
        }
    }

    // A text for a part of a track (its prefix, suffix or own text) of a
    // kind: 0 none, 1 one the track holds (characters of its data: track 1
    // the blank to '_' without its sentinels '%' and '?', tracks 2 and 3
    // '0' to '?' without ';' and '?'), 2 one it cannot hold (such a text
    // with a character beside its data: a sentinel, a letter outside its
    // alphabet, a character beyond ASCII). XML holds every one of them.
    QString trackPart(int track, int kind)
    {
        if (kind == 0)
            return QString();
        const ushort first = track == 1 ? ' ' : '0';
        const ushort last = track == 1 ? '_' : '?';
        const QString sentinels = track == 1 ? QStringLiteral("%?") : QStringLiteral(";?");
        QString alphabet;
        for (ushort c = first; c <= last; ++c) {
            if (!sentinels.contains(QChar(c)))
                alphabet += QChar(c);
        }
        QString text;
        for (int n = 1 + below(6); n > 0; --n)
            text += alphabet.at(below(alphabet.size()));
        if (kind == 2) {
            static const QStringList beyond = {"é", "漢", "😀", "~", "{"};
            const QStringList foreign = sentinels.split(QString(), Qt::SkipEmptyParts) + beyond
                                        + (track == 1 ? QStringList() : QStringList{"A", " ", "%"});
            text.insert(below(text.size() + 1), foreign.at(below(foreign.size())));
        }
        return text;
    }

    // Every row the panel shows, as "group/name", in a drawn order.
    QStringList shuffledRows(const PropertyController &panel)
    {
        QStringList names;
        for (const QString &group : panel.shownGroups()) {
            for (const QString &name : PropertyControllerPrivate::groupPropertyNames(group))
                names << group + QLatin1Char('/') + name;
        }
        for (int i = names.size() - 1; i > 0; --i)
            names.swapItemsAt(i, below(i + 1));
        return names;
    }

private:
    QRandomGenerator m_random;
};

// The values of every row the panel shows for the object, by property name.
QMap<QString, QVariant> rowProperties(const PropertyController &panel, QObject *object)
{
    QMap<QString, QVariant> values;
    for (const QString &group : panel.shownGroups()) {
        for (const QString &name : PropertyControllerPrivate::groupPropertyNames(group)) {
            QtProperty *row = panel.row(group, name);
            if (!row || !row->isVisible())
                continue;
            const int index = object->metaObject()->indexOfProperty(name.toUtf8().constData());
            if (index >= 0)
                values.insert(name, object->metaObject()->property(index).read(object));
        }
    }
    return values;
}

// A value as a document keeps it: a number with six significant digits
// (the file's form of every number), and the points and sizes made of them.
QVariant asStored(const QVariant &value)
{
    const auto kept = [](double v) { return QString::number(v, 'g', 6).toDouble(); };
    switch (value.userType()) {
    case QMetaType::Double: return kept(value.toDouble());
    case QMetaType::QPointF: return QPointF(kept(value.toPointF().x()), kept(value.toPointF().y()));
    case QMetaType::QSizeF: return QSizeF(kept(value.toSizeF().width()), kept(value.toSizeF().height()));
    default: return value;
    }
}

QString shown(const QVariant &value)
{
    if (value.userType() == QMetaType::QFont) {
        const QFont f = value.value<QFont>();
        return QStringLiteral("%1 spacing %2/%3 stretch %4 kerning %5 overline %6 strategy %7 capitals %8 words %9")
            .arg(f.toString())
            .arg(f.letterSpacing())
            .arg(int(f.letterSpacingType()))
            .arg(f.stretch())
            .arg(f.kerning())
            .arg(f.overline())
            .arg(int(f.styleStrategy()))
            .arg(int(f.capitalization()))
            .arg(f.wordSpacing());
    }
    if (value.userType() == QMetaType::QColor)
        return value.value<QColor>().name(QColor::HexArgb);
    if (value.userType() == QMetaType::QPointF)
        return QStringLiteral("(%1, %2)").arg(value.toPointF().x(), 0, 'g', 17).arg(value.toPointF().y(), 0, 'g', 17);
    if (value.userType() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

// A picture file in the folder, for the file rows; empty when not written.
QString samplePicture(const QString &folder)
{
    const QString picture = folder + QStringLiteral("/photo.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image.save(picture) ? picture : QString();
}

// Every stored property of the object as it reads now, and of a group's
// members (at any depth) too: what an undo must give back.
QMap<QString, QVariant> allProperties(QObject *object, const QString &prefix = QString())
{
    QMap<QString, QVariant> values;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isReadable() && property.isStored())
            values.insert(prefix + QString::fromLatin1(property.name()), property.read(object));
    }
    if (auto *group = dynamic_cast<GraphicsItemGroup *>(object)) {
        int n = 0;
        for (QGraphicsItem *child : group->childItems()) {
            if (QObject *member = ItemOps::object(child))
                values.insert(allProperties(member, prefix + QStringLiteral("member %1 ").arg(++n)));
        }
    }
    return values;
}

// The properties that differ between two readings, with both values.
QStringList differing(const QMap<QString, QVariant> &want, const QMap<QString, QVariant> &have)
{
    QStringList out;
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        const QVariant now = have.value(it.key());
        if (now != it.value())
            out << QStringLiteral("%1 %2 instead of %3").arg(it.key(), shown(now), shown(it.value()));
    }
    return out;
}

// What round trips found.
struct Tally
{
    int documents = 0;
    int refused = 0;
    int edits = 0;
    // Tracks that held a text they cannot encode when saved, and those of
    // them whose text is typed (its source the keyboard).
    int unencodable = 0;
    int typedUnencodable = 0;
    QStringList failures;
};

// Values a track's rows take in place of drawn ones (by property name, an
// enumeration by its place in the row), and its own text.
struct TrackCombination
{
    QMap<QString, QVariant> rows;
    QString text;
};

// One document of the kind, through save and reopen: each row the panel
// shows set once, in a drawn order, as long as it stays shown and editable
// (a source or type chosen before it may hide it), to the value `given`
// names or a drawn one; the lock last now and then; a track's own text, as
// its dialog's Ok sets it. A document whose texts XML holds is saved and
// opens again with every row's property as it was; any other is refused at
// save, and nothing is written.
void roundTrip(const Kind &kind, Values &values, const TrackCombination *given, const QString &where,
               const QString &picture, const QString &folder, Tally *tally)
{
    CardDocument doc;
    const bool card = QLatin1String(kind.name) == QLatin1String("card");
    QGraphicsItem *item = kind.make(doc);
    if (!item && !card) {
        tally->failures << where + QStringLiteral("no item made");
        return;
    }
    DrawScene *side = card ? doc.front : static_cast<DrawScene *>(item->scene());
    QObject *object = card ? static_cast<QObject *>(side) : ItemOps::object(item);
    PropertyController panel;
    side->clearSelection();
    if (item)
        item->setSelected(true);
    panel.updateProperties(side);

    const QStringList names = values.shuffledRows(panel);
    for (const QString &key : qAsConst(names)) {
        const QString group = key.section(QLatin1Char('/'), 0, -2);
        const QString name = key.section(QLatin1Char('/'), -1);
        auto *row = static_cast<QtVariantProperty *>(panel.row(group, name));
        if (!row || !row->isVisible() || !row->isEnabled() || name == QLatin1String("islock"))
            continue;
        const QVariant value = given && given->rows.contains(name) ? given->rows.value(name)
                                                                  : values.rowValue(row, name, picture, folder);
        if (!value.isValid())
            continue;
        row->setValue(value);
        ++tally->edits;
    }
    if (given) {
        for (auto it = given->rows.cbegin(); it != given->rows.cend(); ++it) {
            auto *row = static_cast<QtVariantProperty *>(panel.row(QStringLiteral("Source"), it.key()));
            if (!row || row->value() != it.value())
                tally->failures << where + QStringLiteral("%1 not set to %2").arg(it.key(), shown(it.value()));
        }
    }
    if (auto *lock = static_cast<QtVariantProperty *>(panel.row(QStringLiteral("Basic"), QStringLiteral("islock")));
        lock && lock->isVisible() && lock->isEnabled() && values.below(2)) {
        lock->setValue(true);
        ++tally->edits;
    }
    auto *track = isTrackKind(QString::fromLatin1(kind.name)) ? dynamic_cast<GraphicsMagTrackItem *>(item) : nullptr;
    if (track) {
        side->undoStack()->push(new SetItemParametersCommand(item, QStringLiteral("trackText"), QStringLiteral("Text"),
                                                             given ? given->text : values.text(), false));
        ++tally->edits;
        if (!track->encodingProblem().isEmpty()) {
            ++tally->unencodable;
            if (track->getTextSource() == GraphicsItem::Keyboard)
                ++tally->typedUnencodable;
        }
    }
    QMap<QString, QVariant> before = rowProperties(panel, object);
    if (track)
        before.insert(QStringLiteral("trackText"), object->property("trackText"));

    const bool writable = documentWritable(doc);
    const QString path = TestHarness::makeFolder(QStringLiteral("rows%1").arg(++tally->documents))
                         + QStringLiteral("/card.tmb");
    UiPrompt::clearHistory();
    if (!doc.view->saveFile(path)) {
        ++tally->refused;
        const QString told = UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text;
        if (writable || !told.startsWith(QStringLiteral("Cannot write file ")) || QFile::exists(path))
            tally->failures << where + QStringLiteral("refused at save: %1").arg(told);
        return;
    }
    if (!writable)
        tally->failures << where + QStringLiteral("saved a text XML cannot hold");
    CardDocument reopened(false);
    UiPrompt::clearHistory();
    if (!reopened.view->loadFile(path)) {
        tally->failures << where + QStringLiteral("saved, not opened: %1")
                                       .arg(UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text);
        return;
    }
    QGraphicsItem *again = card ? nullptr : counterpart(reopened, QString::fromLatin1(kind.name));
    if (!again && !card) {
        tally->failures << where + QStringLiteral("no item read back");
        return;
    }
    QObject *againObject = card ? static_cast<QObject *>(reopened.front) : ItemOps::object(again);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QVariant read = againObject->property(it.key().toUtf8().constData());
        if (asStored(read) != asStored(it.value()))
            tally->failures << where + QStringLiteral("%1 saved as %2, read back as %3")
                                           .arg(it.key(), shown(it.value()), shown(read));
    }
}

} // namespace

class TestPanelRowsSaved : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppUnit::setUnit(AppUnit::MM);
        // No box may stay open: every prompt answers Ok.
        UiPrompt::setHandler([](const UiPrompt::Request &) { return UiPrompt::Reply::button_(QMessageBox::Ok); });
    }
    void cleanupTestCase() { UiPrompt::setHandler({}); }

    // A track whose prefix or suffix prints (its No print unticked in the
    // panel) is saved and opens as it was, whatever the track can hold. The
    // panel's edit tells a text the track cannot hold, once; undo and redo
    // stay silent.
    void printedPrefixAndSuffixReopen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("told");
        QTest::newRow("track 1 prefix") << "Track 1" << "ignorePrefix" << "" << "";
        QTest::newRow("track 2 prefix") << "Track 2" << "ignorePrefix" << ""
                                        << "Track 2 cannot hold the character \"T\".";
        QTest::newRow("track 3 prefix") << "Track 3" << "ignorePrefix" << ""
                                        << "Track 3 cannot hold the character \"T\".";
        QTest::newRow("track 1 suffix e acute") << "Track 1" << "ignoreSuffix" << "é"
                                                << "Track 1 cannot hold the character \"é\".";
        QTest::newRow("track 2 suffix e acute") << "Track 2" << "ignoreSuffix" << "é"
                                                << "Track 2 cannot hold the character \"é\".";
    }
    void printedPrefixAndSuffixReopen()
    {
        QFETCH(QString, name);
        QFETCH(QString, flag);
        QFETCH(QString, suffix);
        QFETCH(QString, told);
        CardDocument doc;
        doc.back->setMagCardType(DrawScene::LOCO);
        GraphicsMagTrackItem *track = trackOf(doc.back, name);
        QVERIFY(track);
        track->setTextSuffix(suffix);
        track->setIgnoreSuffix(true);
        PropertyController panel;
        doc.back->clearSelection();
        track->setSelected(true);
        panel.updateProperties(doc.back);
        auto *row = static_cast<QtVariantProperty *>(panel.row(QStringLiteral("Source"), flag));
        QVERIFY(row && row->isVisible() && row->isEnabled());

        UiPrompt::clearHistory();
        row->setValue(false);
        QCOMPARE(track->property(flag.toUtf8().constData()).toBool(), false);
        if (told.isEmpty()) {
            QVERIFY(UiPrompt::history().isEmpty());
            QVERIFY(track->encodingProblem().isEmpty());
        } else {
            QCOMPARE(UiPrompt::history().size(), 1);
            QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
            QVERIFY2(UiPrompt::lastRequest().text.startsWith(told), qPrintable(UiPrompt::lastRequest().text));
            QCOMPARE(track->encodingProblem(), told);
        }
        doc.view->undoStack()->undo();
        doc.view->undoStack()->redo();
        QCOMPARE(UiPrompt::history().size(), told.isEmpty() ? 0 : 1);

        const QString encoded = track->sourceText(true);
        const QString path = TestHarness::makeFolder(QStringLiteral("printed")) + QStringLiteral("/card.tmb");
        QVERIFY(doc.view->saveFile(path));
        CardDocument reopened(false);
        QVERIFY2(reopened.view->loadFile(path), qPrintable(UiPrompt::lastRequest().text));
        GraphicsMagTrackItem *again = trackOf(reopened.back, name);
        QVERIFY(again);
        QCOMPARE(again->getTextPrefix(), track->getTextPrefix());
        QCOMPARE(again->getIgnorePrefix(), track->getIgnorePrefix());
        QCOMPARE(again->getTextSuffix(), suffix);
        QCOMPARE(again->getIgnoreSuffix(), track->getIgnoreSuffix());
        QCOMPARE(again->sourceText(true), encoded);
        QCOMPARE(again->encodingProblem(), told);
    }

    // Every row of every kind, drawn values set through the panel, through
    // save and reopen. TOMBRA_PANELROWS_ROUNDS=N (default 4) rounds a kind,
    // TOMBRA_PANELROWS_SEED another seed.
    void everyRowReadsBack()
    {
        const int rounds = TestHarness::envNumber("TOMBRA_PANELROWS_ROUNDS", 4);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_PANELROWS_SEED", 7919));
        const QString folder = TestHarness::makeFolder(QStringLiteral("pictures"));
        const QString picture = samplePicture(folder);
        QVERIFY(!picture.isEmpty());

        Values values(seed);
        Tally tally;
        for (const Kind &kind : kinds()) {
            for (int round = 0; round < rounds; ++round) {
                const QString where = QStringLiteral("seed %1, %2, round %3: ").arg(seed).arg(kind.name).arg(round);
                roundTrip(kind, values, nullptr, where, picture, folder, &tally);
            }
        }
        for (const QString &failure : qAsConst(tally.failures))
            qWarning().noquote() << failure;
        qInfo("seed %u: %d documents (%d refused at save), %d rows set; %d tracks held a text they cannot encode, "
              "%d of them typed",
              seed, tally.documents, tally.refused, tally.edits, tally.unencodable, tally.typedUnencodable);
        QVERIFY2(tally.failures.isEmpty(), qPrintable(QStringLiteral("%1 failures").arg(tally.failures.size())));
    }

    // Each track through every combination of its source (each the panel
    // offers), its prefix and suffix (none, a text the track holds, one it
    // cannot hold), their two No print flags, and its own text of each of
    // those kinds; its other rows drawn as above. Whatever the track can
    // encode, the document saves and opens with every row as it was.
    // TOMBRA_PANELROWS_SEED another seed.
    void everyTrackCombinationReadsBack_data() { TestParts::addShares(4); }
    void everyTrackCombinationReadsBack()
    {
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_PANELROWS_SEED", 7919));
        const QString folder = TestHarness::makeFolder(QStringLiteral("trackpictures"));
        const QString picture = samplePicture(folder);
        QVERIFY(!picture.isEmpty());

        Tally tally;
        int round = 0;
        for (const Kind &kind : kinds()) {
            const QString name = QString::fromLatin1(kind.name);
            if (!isTrackKind(name))
                continue;
            const int track = name.right(1).toInt();
            int sources = 0;
            {
                CardDocument doc;
                QGraphicsItem *item = kind.make(doc);
                QVERIFY(item);
                PropertyController panel;
                doc.back->clearSelection();
                item->setSelected(true);
                panel.updateProperties(doc.back);
                auto *row = static_cast<QtVariantProperty *>(panel.row(QStringLiteral("Source"),
                                                                       QStringLiteral("textSource")));
                QVERIFY(row);
                sources = row->attributeValue(QStringLiteral("enumNames")).toStringList().size();
            }
            QVERIFY2(sources > 1, kind.name);
            for (int source = 0; source < sources; ++source) {
                for (int prefix = 0; prefix < 3; ++prefix) {
                    for (int suffix = 0; suffix < 3; ++suffix) {
                        for (int flags = 0; flags < 4; ++flags) {
                            for (int text = 0; text < 3; ++text) {
                                const int index = round++;
                                if (!TestParts::inShare(index))
                                    continue;
                                // Each combination draws from its own
                                // generator, whichever share runs it.
                                Values values(seed + quint32(index) * 2654435761u);
                                TrackCombination given;
                                given.rows.insert(QStringLiteral("textSource"), source);
                                given.rows.insert(QStringLiteral("textPrefix"), values.trackPart(track, prefix));
                                given.rows.insert(QStringLiteral("ignorePrefix"), (flags & 1) != 0);
                                given.rows.insert(QStringLiteral("textSuffix"), values.trackPart(track, suffix));
                                given.rows.insert(QStringLiteral("ignoreSuffix"), (flags & 2) != 0);
                                given.text = values.trackPart(track, text);
                                const QString where =
                                    QStringLiteral("seed %1, %2, source %3, prefix %4 (%5), suffix %6 (%7), text %8: ")
                                        .arg(seed)
                                        .arg(name)
                                        .arg(source)
                                        .arg(given.rows.value(QStringLiteral("textPrefix")).toString(),
                                             (flags & 1) ? QStringLiteral("no print") : QStringLiteral("printed"),
                                             given.rows.value(QStringLiteral("textSuffix")).toString(),
                                             (flags & 2) ? QStringLiteral("no print") : QStringLiteral("printed"),
                                             given.text);
                                roundTrip(kind, values, &given, where, picture, folder, &tally);
                            }
                        }
                    }
                }
            }
        }
        for (const QString &failure : qAsConst(tally.failures))
            qWarning().noquote() << failure;
        qInfo("seed %u: %d of %d combinations in this share, %d documents refused at save, %d rows set; "
              "%d tracks held a text they cannot encode, %d of them typed",
              seed, tally.documents, round, tally.refused, tally.edits, tally.unencodable, tally.typedUnencodable);
        QVERIFY2(tally.failures.isEmpty(), qPrintable(QStringLiteral("%1 failures").arg(tally.failures.size())));
    }

    // Every row of every kind set through the panel is one undo step: undo
    // gives back every property the item (a group's members included) had
    // before the edit, also those the edit changed besides its own (a frame
    // line that clears the shape), and redo every property it had after.
    // Each row in a drawn order, each on the item as the rows before it left
    // it. TOMBRA_PANELROWS_ROUNDS=N (default 4) rounds a kind,
    // TOMBRA_PANELROWS_SEED another seed.
    void everyRowUndoesAndRedoes()
    {
        const int rounds = TestHarness::envNumber("TOMBRA_PANELROWS_ROUNDS", 4);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_PANELROWS_SEED", 7919));
        const QString folder = TestHarness::makeFolder(QStringLiteral("undopictures"));
        const QString picture = samplePicture(folder);
        QVERIFY(!picture.isEmpty());

        Values values(seed);
        QStringList failures;
        int steps = 0;
        for (const Kind &kind : kinds()) {
            for (int round = 0; round < rounds; ++round) {
                CardDocument doc;
                const bool card = QLatin1String(kind.name) == QLatin1String("card");
                QGraphicsItem *item = kind.make(doc);
                QVERIFY2(item || card, kind.name);
                // Its geometry taken as its reference, as a drawing tool or
                // the document reader leaves a new item.
                if (item)
                    ItemOps::normalize(item);
                DrawScene *side = card ? doc.front : static_cast<DrawScene *>(item->scene());
                QObject *object = card ? static_cast<QObject *>(side) : ItemOps::object(item);
                QUndoStack *stack = doc.view->undoStack();
                PropertyController panel;
                side->clearSelection();
                if (item)
                    item->setSelected(true);
                panel.updateProperties(side);

                QStringList names = values.shuffledRows(panel);
                // The lock last: a locked item takes no other edit.
                std::stable_partition(names.begin(), names.end(),
                                      [](const QString &key) { return !key.endsWith(QLatin1String("/islock")); });
                for (const QString &key : qAsConst(names)) {
                    const QString group = key.section(QLatin1Char('/'), 0, -2);
                    const QString name = key.section(QLatin1Char('/'), -1);
                    auto *row = static_cast<QtVariantProperty *>(panel.row(group, name));
                    if (!row || !row->isVisible() || !row->isEnabled())
                        continue;
                    const QVariant value = values.rowValue(row, name, picture, folder);
                    if (!value.isValid())
                        continue;
                    const QString where = QStringLiteral("seed %1, %2, round %3, %4 = %5: ")
                                              .arg(seed).arg(kind.name).arg(round).arg(name, shown(value));
                    // An edit of the row before is a step of its own.
                    stack->setClean();
                    const int index = stack->index();
                    const QMap<QString, QVariant> before = allProperties(object);
                    row->setValue(value);
                    const QMap<QString, QVariant> after = allProperties(object);
                    if (stack->index() == index) {
                        // No step: nothing changed.
                        const QStringList changed = differing(before, after);
                        if (!changed.isEmpty())
                            failures << where + QStringLiteral("changed without a step: ") + changed.join(QLatin1String("; "));
                        continue;
                    }
                    ++steps;
                    if (stack->index() != index + 1) {
                        failures << where + QStringLiteral("%1 steps").arg(stack->index() - index);
                        continue;
                    }
                    stack->undo();
                    const QStringList undone = differing(before, allProperties(object));
                    if (!undone.isEmpty())
                        failures << where + QStringLiteral("undo left ") + undone.join(QLatin1String("; "));
                    stack->redo();
                    const QStringList redone = differing(after, allProperties(object));
                    if (!redone.isEmpty())
                        failures << where + QStringLiteral("redo left ") + redone.join(QLatin1String("; "));
                    // The panel shows the item again, as the main window has it.
                    panel.updateProperties(side);
                }
            }
        }
        for (const QString &failure : qAsConst(failures))
            qWarning().noquote() << failure;
        qInfo("seed %u: %d steps undone and redone", seed, steps);
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 steps not undone or redone exactly").arg(failures.size())));
    }
};

TOMBRA_TEST_MAIN(TestPanelRowsSaved)
#include "tst_panelrowssaved.moc"
