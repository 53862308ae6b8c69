#include "propertybrowser/QtEditorSupport.h"

#include <QAction>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>

#include <memory>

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

} // namespace QtEditorSupport
