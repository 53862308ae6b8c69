/*
 * Implements the editor helpers. Two private QObject helpers do the lasting work. WheelFocusFilter
 * is one application-wide instance, made on first use, that blocks wheel events for widgets
 * without focus. NumberRoom is a child of its spin box, found again by object name, and resizes
 * the box whenever its text, style or font changes. The remaining functions act once each: showing
 * the clear menu, painting a styled background, accepting shortcut events, forwarding focus, and
 * laying out a key editor's line edit.
 */
#include "propertybrowser/QtEditorSupport.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSpinBox>

#include <memory>

namespace {

// Hands a wheel event over an editor without the focus on to its parent.
class WheelFocusFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only widgets that lack the focus are affected; a focused widget gets the wheel as usual.
        if (event->type() == QEvent::Wheel && watched->isWidgetType()
            && !static_cast<QWidget *>(watched)->hasFocus()) {
            // Stopping the event here keeps the widget from acting on it. Because it is left
            // unaccepted, Qt passes the wheel event on to the parents, such as a scroll area.
            event->ignore();
            return true;
        }
        return false;
    }
};

QObject *wheelFocusFilter()
{
    // QPointer becomes null if the filter is ever destroyed, and the next call then makes a new
    // one. Parenting it to the application object keeps it for the application's lifetime.
    static QPointer<WheelFocusFilter> filter;
    if (!filter)
        filter = new WheelFocusFilter(QCoreApplication::instance());
    return filter;
}

// Sets a spin box's width from the text it shows (or from every number of
// its range), whenever that text, its font or its style changes.
class NumberRoom : public QObject
{
public:
    // As a child of the box it is deleted together with the box.
    NumberRoom(QAbstractSpinBox *box, int least, bool fixed, bool wholeRange)
        : QObject(box), m_box(box), m_least(least), m_fixed(fixed), m_wholeRange(wholeRange)
    {
        // The name lets keepRoomForNumber find this instance instead of adding a second one.
        setObjectName(name());
        box->installEventFilter(this);
        // When the box has a line edit, each text change measures again.
        if (QLineEdit *edit = box->findChild<QLineEdit *>())
            connect(edit, &QLineEdit::textChanged, this, &NumberRoom::apply);
        apply();
    }

    static QString name() { return QStringLiteral("numberRoom"); }

    void apply()
    {
        // The current text always counts; wholeRange adds the texts of both range ends with prefix
        // and suffix.
        QStringList texts{m_box->text()};
        if (m_wholeRange) {
            if (auto *box = qobject_cast<QSpinBox *>(m_box)) {
                // Only the two ends are measured, for example "-100 px" and "5 px" for a range of
                // -100 to 5 with suffix " px".
                for (int v : {box->minimum(), box->maximum()})
                    texts << box->prefix() + box->locale().toString(v) + box->suffix();
            } else if (auto *box = qobject_cast<QDoubleSpinBox *>(m_box)) {
                for (double v : {box->minimum(), box->maximum()})
                    texts << box->prefix() + box->locale().toString(v, 'f', box->decimals()) + box->suffix();
            }
        }
        int needed = 0;
        for (const QString &text : qAsConst(texts))
            needed = qMax(needed, neededFor(text));
        // Example: least 60 with texts needing 48 and 72 pixels gives 72; texts needing only 40
        // give 60.
        const int width = qMax(m_least, needed);
        if (m_fixed) {
            // A width is set only when it differs, so an unchanged result causes no geometry
            // update.
            if (m_box->minimumWidth() != width || m_box->maximumWidth() != width)
                m_box->setFixedWidth(width);
        } else if (m_box->minimumWidth() != width) {
            // A box that isn't fixed gets only a minimum width and can still grow wider.
            m_box->setMinimumWidth(width);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // After the box has taken the new style or font.
        if (watched == m_box
            && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange
                || event->type() == QEvent::FontChange || event->type() == QEvent::Show))
            QMetaObject::invokeMethod(this, &NumberRoom::apply, Qt::QueuedConnection);
        // Returning false lets the box handle each of these events itself.
        return false;
    }

private:
    // The width at which the box's edit field holds the text: the text, the
    // edit's margins and cursor, and what the style puts around the field
    // (frame, buttons, a style sheet's padding), measured at a trial width.
    int neededFor(const QString &text) const
    {
        QStyleOptionSpinBox option;
        option.initFrom(m_box);
        option.frame = m_box->hasFrame();
        option.buttonSymbols = m_box->buttonSymbols();
        option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
        if (m_box->buttonSymbols() != QAbstractSpinBox::NoButtons)
            option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        const int trial = 400;
        // The larger of the current height and the size hint is used, so a box not yet laid out is
        // measured at a usable height.
        option.rect = QRect(0, 0, trial, qMax(m_box->height(), m_box->sizeHint().height()));
        const QRect field =
            m_box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, m_box);
        // Whatever the 400-pixel trial leaves outside the edit field: frame, buttons and padding.
        const int around = trial - field.width();
        // Example: if the style gives the edit field 360 of the 400 pixels, around is 40, and a
        // text 50 pixels wide needs 50 + 4 + 2 + 40 = 96.
        return m_box->fontMetrics().horizontalAdvance(text) + 2 * 2 + 2 + around;
    }

    QAbstractSpinBox *m_box;
    int m_least;
    bool m_fixed;
    bool m_wholeRange;
};

} // namespace

namespace QtEditorSupport {

void keepRoomForNumber(QAbstractSpinBox *box, int least, bool fixed, bool wholeRange)
{
    if (!box)
        return;
    // Only direct children are searched. An existing NumberRoom applies again with the least,
    // fixed and wholeRange it was made with, so later values of those arguments are not taken up.
    if (QObject *room = box->findChild<QObject *>(NumberRoom::name(), Qt::FindDirectChildrenOnly))
        static_cast<NumberRoom *>(room)->apply();
    else
        new NumberRoom(box, least, fixed, wholeRange);
}


void runMenuWithClear(QLineEdit *edit, const QPoint &globalPos, const QString &clearText,
                      bool clearEnabled, const std::function<void()> &clear)
{
    // The unique_ptr deletes the menu and its actions once exec has returned.
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // Shortcuts are removed, and text after the last tab is cut off. In Qt's standard menu
        // texts a tab separates the label from its shortcut, as in "&Copy\tCtrl+C".
        action->setShortcut(QKeySequence());
        QString text = action->text();
        const int tab = text.lastIndexOf(QLatin1Char('\t'));
        // A text starting with a tab, or with none, is left as it is.
        if (tab > 0) {
            text.truncate(tab);
            action->setText(text);
        }
    }
    // With no standard actions, first is null and insertAction appends instead.
    QAction *first = actions.isEmpty() ? nullptr : actions.first();
    auto *clearAction = new QAction(clearText, menu.get());
    menu->insertAction(first, clearAction);
    menu->insertSeparator(first);
    clearAction->setEnabled(clearEnabled);
    // The lambda holds its own copy of clear, and the connection ends when clearAction is deleted
    // with the menu.
    QObject::connect(clearAction, &QAction::triggered, clearAction, [clear] { clear(); });
    // Blocks until the menu closes; the chosen action runs before this returns.
    menu->exec(globalPos);
}

void paintStyledBackground(QWidget *widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    // PE_Widget is the primitive through which style sheet backgrounds are drawn.
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

bool takeShortcutEvents(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        // An accepted ShortcutOverride makes the key reach the focused widget as a key press
        // instead of firing a shortcut.
        event->accept();
        return true;
    default:
        return false;
    }
}

void forwardFocusIn(QLineEdit *edit, QFocusEvent *event)
{
    // The outer widget holds the focus, so the event is delivered to the edit by hand to make it
    // draw as focused.
    edit->event(event);
    edit->selectAll();
}

void setUpKeyEdit(QWidget *widget, QLineEdit *edit)
{
    auto *layout = new QHBoxLayout(widget);
    layout->addWidget(edit);
    layout->setContentsMargins(0, 0, 0, 0);
    edit->installEventFilter(widget);
    // Read-only, so keys reach the widget's own handling rather than being typed into the edit.
    edit->setReadOnly(true);
    // Focus asked for by the edit goes to the widget, which filters the edit's events.
    edit->setFocusProxy(widget);
    widget->setFocusPolicy(edit->focusPolicy());
    // Lets the widget itself receive input method events.
    widget->setAttribute(Qt::WA_InputMethodEnabled);
}

void wheelEditsOnlyWithFocus(QWidget *editor)
{
    if (!editor)
        return;
    // findChildren covers all descendants; the editor itself is put first so it is checked too.
    QList<QWidget *> widgets = editor->findChildren<QWidget *>();
    widgets.prepend(editor);
    for (QWidget *widget : qAsConst(widgets)) {
        if (!qobject_cast<QComboBox *>(widget) && !qobject_cast<QAbstractSpinBox *>(widget)
            && !qobject_cast<QAbstractSlider *>(widget))
            continue;
        // StrongFocus takes focus by tab or click but not by the wheel.
        widget->setFocusPolicy(Qt::StrongFocus);
        // Removing before installing keeps repeated calls from stacking the same filter.
        widget->removeEventFilter(wheelFocusFilter());
        widget->installEventFilter(wheelFocusFilter());
    }
}

} // namespace QtEditorSupport
