/*
 * Implements labels, a combo box and a tool button that shorten their text with a trailing
 * ellipsis instead of growing. Each widget works out in shownText what fits its current width and
 * font, and its paintEvent draws that instead of the full text. QtNameLabel and QtExpandButton
 * also report narrower size hints through leastNameWidth, so layouts may squeeze them down to a
 * first word or a few letters. QtElidingComboBox gives up the current item's icon before it cuts
 * the item's text.
 */
#include "propertybrowser/QtElidingWidgets.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

QString firstWord(const QString &text)
{
    // Example: "  Line width " gives "Line"; empty or blank text gives an empty string.
    return text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

// The single-character horizontal ellipsis, U+2026.
const QChar ellipsis(0x2026);

// The least room a name's text takes: its first word, but of a long word
// only its first letters.
int leastNameWidth(const QFontMetrics &metrics, const QString &name)
{
    const int word = metrics.horizontalAdvance(firstWord(name) + ellipsis);
    const int letters = QtNameLeastLetters * metrics.averageCharWidth() + metrics.horizontalAdvance(ellipsis);
    // Example: "Background colour" needs the width of "Background…", unless QtNameLeastLetters
    // average characters plus the ellipsis are narrower.
    return qMin(word, letters);
}

} // namespace

// QtElidingLabel

QtElidingLabel::QtElidingLabel(QWidget *parent) : QLabel(parent) {}

QString QtElidingLabel::shownText() const
{
    // Room is the contents width less a margin on each side.
    const int room = contentsRect().width() - 2 * margin();
    if (fontMetrics().horizontalAdvance(text()) <= room)
        return text();
    // Elided to at most room pixels; a negative room is treated as zero.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, room));
    return shown.isEmpty() ? QString(ellipsis) : shown; // too narrow for a letter
}

void QtElidingLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    // Text that fits, wrapped text and rich text are left to QLabel; only plain single-line text
    // is drawn cut.
    if (shown == text() || wordWrap() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // visualAlignment mirrors left and right alignment in a right-to-left layout.
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

// QtNameLabel

QtNameLabel::QtNameLabel(QWidget *parent) : QLabel(parent)
{
    // Names wrap at spaces when there is room for whole words.
    setWordWrap(true);
}

int QtNameLabel::longestWordWidth() const
{
    int widest = 0;
    for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = qMax(widest, fontMetrics().horizontalAdvance(word));
    return widest;
}

int QtNameLabel::frameWidth() const
{
    // Treats whatever QLabel's minimum width adds beyond the longest word as the label's own frame
    // and margins.
    return QLabel::minimumSizeHint().width() - longestWordWidth();
}

int QtNameLabel::naturalWidth() const
{
    return QLabel::minimumSizeHint().width();
}

int QtNameLabel::heightForWidth(int width) const
{
    // Narrower than its longest word the name takes one line.
    if (width < frameWidth() + longestWordWidth())
        return QLabel::heightForWidth(QWIDGETSIZE_MAX);
    return QLabel::heightForWidth(width);
}

QSize QtNameLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    const QFontMetrics metrics = fontMetrics();
    const int frame = frameWidth();
    // Layouts may shrink the label to the frame plus leastNameWidth, but the hint is never wider
    // than QLabel's own minimum.
    size.setWidth(qMin(size.width(), frame + leastNameWidth(metrics, text())));
    return size;
}

QString QtNameLabel::shownText() const
{
    const int room = contentsRect().width() - 2 * margin() - indent();
    // Compared against the longest word rather than the whole text, because wrapping moves the
    // other words onto more lines; the name is cut only when a single word doesn't fit.
    if (longestWordWidth() <= room)
        return text();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, room));
    return shown.isEmpty() ? QString(ellipsis) : shown;
}

void QtNameLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // TextSingleLine keeps the cut name on one line even though word wrap is on.
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shown, foregroundRole());
}

// QtElidingComboBox

QtElidingComboBox::QtElidingComboBox(QWidget *parent) : QComboBox(parent) {}

void QtElidingComboBox::fitToField(QStyleOptionComboBox *option) const
{
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, option,
                                                QStyle::SC_ComboBoxEditField, this);
    // Two pixels of the edit field are kept back from the text.
    const int textRoom = field.width() - 2;
    const QString text = option->currentText;
    const QFontMetrics metrics = fontMetrics();
    int room = textRoom;
    if (!option->currentIcon.isNull())
        room -= option->iconSize.width() + 4;
    if (metrics.horizontalAdvance(text) <= room)
        return;
    // A value is cut only when its icon has given way (a choice without a
    // name keeps its icon, which is all it shows).
    if (!option->currentIcon.isNull() && !text.isEmpty()) {
        option->currentIcon = QIcon();
        // Example: a field 100 wide gives textRoom 98, and a 16-pixel icon leaves 78. A 90-pixel
        // text doesn't fit there, so the icon is dropped and the text fits in 98.
        room = textRoom;
        if (metrics.horizontalAdvance(text) <= room)
            return;
    }
    const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax(0, room));
    option->currentText = shown.isEmpty() ? QString(ellipsis) : shown; // too narrow for a letter
}

QString QtElidingComboBox::shownText() const
{
    QStyleOptionComboBox option;
    // shownText and showsIcon both run the same fitting on a fresh style option for the current
    // item.
    initStyleOption(&option);
    fitToField(&option);
    return option.currentText;
}

int QtElidingComboBox::iconOnlyWidth() const
{
    for (int i = 0; i < count(); ++i) {
        // The first item with an icon and no text decides; the result is the style's width for
        // that icon plus 4 pixels, or 0 if no such item exists.
        if (itemText(i).isEmpty() && !itemIcon(i).isNull()) {
            QStyleOptionComboBox option;
            initStyleOption(&option);
            const QSize contents(iconSize().width() + 4, iconSize().height());
            return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this).width();
        }
    }
    return 0;
}

bool QtElidingComboBox::showsIcon() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    fitToField(&option);
    return !option.currentIcon.isNull();
}

void QtElidingComboBox::paintEvent(QPaintEvent *event)
{
    if (isEditable()) {
        // An editable box shows its text in a line edit, so QComboBox paints it as usual.
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The frame is drawn before the placeholder and fitting change the option, so those changes
    // reach only the label.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    fitToField(&option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// QtExpandButton

QtExpandButton::QtExpandButton(QWidget *parent) : QToolButton(parent) {}

QSize QtExpandButton::minimumSizeHint() const
{
    QSize size = QToolButton::minimumSizeHint();
    const QString name = text();
    const int textWidth = fontMetrics().horizontalAdvance(name);
    const int full = QToolButton::sizeHint().width();
    // Example: a size hint of 120 with 80 pixels of text and a least name width of 40 gives 80.
    // The qMin keeps a short name from asking for more than the full width.
    size.setWidth(qMin(full, full - textWidth + leastNameWidth(fontMetrics(), name)));
    return size;
}

int QtExpandButton::naturalWidth() const
{
    const QFontMetrics metrics = fontMetrics();
    const int full = QToolButton::sizeHint().width();
    // The full width with the text replaced by its first word plus the ellipsis, never more than
    // the full width.
    return qMin(full, full - metrics.horizontalAdvance(text())
                          + metrics.horizontalAdvance(firstWord(text()) + ellipsis));
}

int QtExpandButton::wholeWidth() const
{
    return QToolButton::sizeHint().width();
}

QString QtExpandButton::shownText() const
{
    const QString name = text();
    // A negative spare is how far the button falls short of its full width.
    const int spare = width() - QToolButton::sizeHint().width();
    if (spare >= 0)
        return name;
    const QFontMetrics metrics = fontMetrics();
    // Example: an 80-pixel name with spare -30 leaves 50 pixels for the text.
    const int room = qMax(0, metrics.horizontalAdvance(name) + spare);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, room);
    // Rounding in the text measures never costs the first word where it
    // fits; a long first word shows as much of itself as fits.
    const QString word = firstWord(name);
    if (shown.startsWith(word))
        return shown;
    if (metrics.horizontalAdvance(word + ellipsis) <= room + 1)
        return word + ellipsis;
    // The first word alone, cut to the room; if not even a letter fits, a bare ellipsis.
    const QString cut = metrics.elidedText(word, Qt::ElideRight, room);
    return cut.isEmpty() ? QString(ellipsis) : cut;
}

void QtExpandButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The option's text is replaced before drawing, so the style lays out the shortened text.
    option.text = shownText();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
