#include "propertybrowser/QtEditorSupport.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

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
        if (event->type() == QEvent::Wheel && watched->isWidgetType()
            && !static_cast<QWidget *>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return false;
    }
};

QObject *wheelFocusFilter()
{
    static QPointer<WheelFocusFilter> filter;
    if (!filter)
        filter = new WheelFocusFilter(QCoreApplication::instance());
    return filter;
}

} // namespace

namespace QtEditorSupport {

void runMenuWithClear(QLineEdit *edit, const QPoint &globalPos, const QString &clearText,
                      bool clearEnabled, const std::function<void()> &clear)
{
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        action->setShortcut(QKeySequence());
        QString text = action->text();
        const int tab = text.lastIndexOf(QLatin1Char('\t'));
        if (tab > 0) {
            text.truncate(tab);
            action->setText(text);
        }
    }
    QAction *first = actions.isEmpty() ? nullptr : actions.first();
    auto *clearAction = new QAction(clearText, menu.get());
    menu->insertAction(first, clearAction);
    menu->insertSeparator(first);
    clearAction->setEnabled(clearEnabled);
    QObject::connect(clearAction, &QAction::triggered, clearAction, [clear] { clear(); });
    menu->exec(globalPos);
}

void paintStyledBackground(QWidget *widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

bool takeShortcutEvents(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return false;
    }
}

void forwardFocusIn(QLineEdit *edit, QFocusEvent *event)
{
    edit->event(event);
    edit->selectAll();
}

void setUpKeyEdit(QWidget *widget, QLineEdit *edit)
{
    auto *layout = new QHBoxLayout(widget);
    layout->addWidget(edit);
    layout->setContentsMargins(0, 0, 0, 0);
    edit->installEventFilter(widget);
    edit->setReadOnly(true);
    edit->setFocusProxy(widget);
    widget->setFocusPolicy(edit->focusPolicy());
    widget->setAttribute(Qt::WA_InputMethodEnabled);
}

void wheelEditsOnlyWithFocus(QWidget *editor)
{
    if (!editor)
        return;
    QList<QWidget *> widgets = editor->findChildren<QWidget *>();
    widgets.prepend(editor);
    for (QWidget *widget : qAsConst(widgets)) {
        if (!qobject_cast<QComboBox *>(widget) && !qobject_cast<QAbstractSpinBox *>(widget)
            && !qobject_cast<QAbstractSlider *>(widget))
            continue;
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->removeEventFilter(wheelFocusFilter());
        widget->installEventFilter(wheelFocusFilter());
    }
}

} // namespace QtEditorSupport
