/*
 * Implements the colour and font cells, which show a value as a small picture plus text and open a
 * chooser dialog from a "..." button. Both widgets build the same row with buildRow. That row also
 * makes the button the widget's focus proxy and sends the button's events through the widget's
 * eventFilter, where swallowButtonKeys passes Return, Enter and Escape onward. setValue only
 * refreshes the picture and the text. buttonClicked runs the dialog through UiPrompt, applies the
 * choice with setValue and only then emits valueChanged, so calling setValue from code never
 * emits.
 */
#include "propertybrowser/QtDialogEditWidgets.h"

#include "propertybrowser/QtEditorSupport.h"
#include "propertybrowser/QtElidingWidgets.h"
#include "propertybrowser/QtValueDisplay.h"

#include "core/UiPrompt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace {

// The frame both widgets share: preview, text, a stretch and the chooser
// button, which is the focus proxy and is filtered by the widget.
QToolButton *buildRow(QWidget *widget, QLabel *preview, QLabel *text)
{
    auto *layout = new QHBoxLayout(widget);
    // The 4-pixel inset goes on the left margin for left-to-right applications and on the right
    // margin for right-to-left ones, read from the application's direction when the row is built.
    if (QApplication::layoutDirection() == Qt::RightToLeft)
        layout->setContentsMargins(0, 0, 4, 0);
    else
        layout->setContentsMargins(4, 0, 0, 0);
    // With no spacing the preview sits directly against the text.
    layout->setSpacing(0);
    layout->addWidget(preview);
    // The value text gives way when the row is narrow: the preview and
    // the chooser button stay.
    text->setMinimumWidth(1);
    layout->addWidget(text);
    // The expanding spacer takes all spare width, so the button stays at the far end and the text
    // keeps its own width.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Ignored));
    auto *button = new QToolButton;
    // The button is 20 pixels wide and fixed; the Ignored vertical policy lets it take the row's
    // full height.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    button->setFixedWidth(20);
    // The widget hands its focus to the button and copies the button's focus policy, so tabbing
    // into the cell lands on the button.
    widget->setFocusProxy(button);
    widget->setFocusPolicy(button->focusPolicy());
    button->setText(QStringLiteral("..."));
    // Each widget's eventFilter calls swallowButtonKeys with this button.
    button->installEventFilter(widget);
    layout->addWidget(button);
    return button;
}

// Keys that would press the chooser button travel on instead.
bool swallowButtonKeys(QObject *watched, QObject *button, QEvent *event)
{
    // Only key presses and releases aimed at the button are looked at; everything else goes on to
    // normal handling.
    if (watched != button
        || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Reporting the key as handled keeps it from the button. Leaving it unaccepted lets Qt
        // pass the key event on to the parent widgets.
        event->ignore();
        return true;
    default:
        return false;
    }
}

} // namespace

// QtColorEditWidget

QtColorEditWidget::QtColorEditWidget(QWidget *parent)
    : QWidget(parent), m_swatch(new QLabel), m_label(new QtElidingLabel)
{
    m_button = buildRow(this, m_swatch, m_label);
    connect(m_button, &QToolButton::clicked, this, &QtColorEditWidget::buttonClicked);
    // m_color is still default-constructed here, so the first swatch and text show QColor().
    m_swatch->setPixmap(QtValueDisplay::brushPixmap(QBrush(m_color)));
    m_label->setText(QtValueDisplay::colorText(m_color));
}

QString QtColorEditWidget::text() const
{
    return m_label->text();
}

void QtColorEditWidget::setValue(const QColor &value)
{
    // An equal colour leaves both labels untouched.
    if (value == m_color)
        return;
    m_color = value;
    m_swatch->setPixmap(QtValueDisplay::brushPixmap(QBrush(value)));
    m_label->setText(QtValueDisplay::colorText(value));
}

void QtColorEditWidget::buttonClicked()
{
    // The dialog starts from the current colour, rebuilt from its RGBA value, and offers an alpha
    // channel.
    const QColor chosen =
        UiPrompt::getColor(QColor::fromRgba(m_color.rgba()), this, QString(),
                           QColorDialog::ShowAlphaChannel);
    // A cancelled dialog gives an invalid colour. A choice with the same RGBA value counts as
    // unchanged even in another colour spec. In both cases nothing is stored or emitted.
    if (!chosen.isValid() || chosen.rgba() == m_color.rgba())
        return;
    setValue(QColor::fromRgba(chosen.rgba()));
    // Emitted after setValue, so the signal carries the stored RGB colour.
    emit valueChanged(m_color);
}

bool QtColorEditWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Keys on the button that swallowButtonKeys claims stop here.
    if (swallowButtonKeys(watched, m_button, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void QtColorEditWidget::paintEvent(QPaintEvent *)
{
    // Without this the widget's style sheet background would not be drawn.
    QtEditorSupport::paintStyledBackground(this);
}

// QtFontEditWidget

QtFontEditWidget::QtFontEditWidget(QWidget *parent)
    : QWidget(parent), m_sample(new QLabel), m_label(new QtElidingLabel)
{
    m_button = buildRow(this, m_sample, m_label);
    connect(m_button, &QToolButton::clicked, this, &QtFontEditWidget::buttonClicked);
    m_sample->setPixmap(QtValueDisplay::fontPixmap(m_font));
    m_label->setText(QtValueDisplay::fontText(m_font));
}

void QtFontEditWidget::setValue(const QFont &value)
{
    if (value == m_font)
        return;
    m_font = value;
    m_sample->setPixmap(QtValueDisplay::fontPixmap(value));
    m_label->setText(QtValueDisplay::fontText(value));
}

void QtFontEditWidget::buttonClicked()
{
    bool ok = false;
    const QFont chosen = UiPrompt::getFont(&ok, m_font, this);
    // ok is false when the dialog is cancelled; an identical font returns early as well.
    if (!ok || chosen == m_font)
        return;
    // Take over only what differs; weights above 57 count as bold.
    QFont font = m_font;
    if (chosen.family() != font.family())
        font.setFamily(chosen.family());
    if (chosen.pointSizeF() != font.pointSizeF())
        font.setPointSizeF(chosen.pointSizeF());
    // Example: current weight 50, chosen 63. 63 is above 57 and 50 is not, so the font becomes 75.
    // A chosen 60 over a current 75 changes nothing, because both count as bold.
    if ((chosen.weight() > 57) != (font.weight() > 57))
        font.setWeight(chosen.weight() > 57 ? 75 : 50);
    // Any style that is not normal, oblique included, is taken as italic.
    if ((chosen.style() != QFont::StyleNormal) != (font.style() != QFont::StyleNormal))
        font.setStyle(chosen.style() != QFont::StyleNormal ? QFont::StyleItalic
                                                           : QFont::StyleNormal);
    if (chosen.underline() != font.underline())
        font.setUnderline(chosen.underline());
    if (chosen.strikeOut() != font.strikeOut())
        font.setStrikeOut(chosen.strikeOut());
    // Attributes the dialog offers but this code doesn't copy keep their old values.
    setValue(font);
    emit valueChanged(m_font);
}

bool QtFontEditWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (swallowButtonKeys(watched, m_button, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void QtFontEditWidget::paintEvent(QPaintEvent *)
{
    QtEditorSupport::paintStyledBackground(this);
}
