#include "propertybrowser/QtElidingWidgets.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

QString firstWord(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

const QChar ellipsis(0x2026);

} // namespace

// QtElidingLabel

QtElidingLabel::QtElidingLabel(QWidget *parent) : QLabel(parent) {}

QString QtElidingLabel::shownText() const
{
    const int room = contentsRect().width() - 2 * margin();
    if (fontMetrics().horizontalAdvance(text()) <= room)
        return text();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, room));
    return shown.isEmpty() ? QString(ellipsis) : shown; // too narrow for a letter
}

void QtElidingLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    if (shown == text() || wordWrap() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

// QtElidingComboBox

QtElidingComboBox::QtElidingComboBox(QWidget *parent) : QComboBox(parent) {}

QString QtElidingComboBox::shownText(const QStyleOptionComboBox &option) const
{
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                          QStyle::SC_ComboBoxEditField, this);
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    if (fontMetrics().horizontalAdvance(option.currentText) <= room)
        return option.currentText;
    const QString shown = fontMetrics().elidedText(option.currentText, Qt::ElideRight, qMax(0, room));
    return shown.isEmpty() ? QString(ellipsis) : shown; // too narrow for a letter
}

QString QtElidingComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return shownText(option);
}

void QtElidingComboBox::paintEvent(QPaintEvent *event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    option.currentText = shownText(option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// QtExpandButton

QtExpandButton::QtExpandButton(QWidget *parent) : QToolButton(parent) {}

QSize QtExpandButton::minimumSizeHint() const
{
    QSize size = QToolButton::minimumSizeHint();
    const QString name = text();
    const int textWidth = fontMetrics().horizontalAdvance(name);
    const int wordWidth = fontMetrics().horizontalAdvance(firstWord(name) + ellipsis);
    const int full = QToolButton::sizeHint().width();
    size.setWidth(qMin(full, full - textWidth + wordWidth));
    return size;
}

QString QtExpandButton::shownText() const
{
    const QString name = text();
    const int spare = width() - QToolButton::sizeHint().width();
    if (spare >= 0)
        return name;
    const int room = fontMetrics().horizontalAdvance(name) + spare;
    const QString shown = fontMetrics().elidedText(name, Qt::ElideRight, qMax(0, room));
    // Rounding in the text measures never costs the first word.
    const QString word = firstWord(name);
    return shown.startsWith(word) ? shown : word + ellipsis;
}

void QtExpandButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
