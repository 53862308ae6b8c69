/*
 * Constructs tool buttons for ribbon entries. Each constructor applies its icon and text, then
 * init sets text under the icon and auto-raise, counts the button and names it when no name
 * pointer is given. The stored action is only kept for callers to read back.
 */
#include "app/QRibbonButton.h"

namespace {
// Every ribbon button made in the run, named or not.
int s_buttonCount = 0;
} // namespace

QRibbonButton::QRibbonButton(QWidget *parent)
    : QToolButton(parent)
{
    init(nullptr);
}

QRibbonButton::QRibbonButton(const QString &text, QWidget *parent)
    : QToolButton(parent)
{
    setText(text);
    init(nullptr);
}

QRibbonButton::QRibbonButton(const QIcon &icon, const QString &text, QWidget *parent)
    : QToolButton(parent)
{
    setIcon(icon);
    setText(text);
    init(nullptr);
}

QRibbonButton::QRibbonButton(const QIcon &icon, const QString &text, const QString *name,
                             QWidget *parent)
    : QToolButton(parent)
{
    setIcon(icon);
    setText(text);
    init(name);
}

void QRibbonButton::init(const QString *name)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_action = nullptr;
    // The counter is raised for every button, named or not, before naming. For example, after one
    // named button the next unnamed one is qribbonbut_0002.
    ++s_buttonCount;
    // A given name is left to the caller to apply.
    if (!name)
        setObjectName(QString::asprintf("%s_%04d", "qribbonbut", s_buttonCount));
    setAutoRaise(true);
}

void QRibbonButton::setAction(QAction *action)
{
    m_action = action;
}

QAction *QRibbonButton::action() const
{
    return m_action;
}

bool QRibbonButton::event(QEvent *e)
{
    return QToolButton::event(e);
}

void QRibbonButton::paintEvent(QPaintEvent *e)
{
    QToolButton::paintEvent(e);
}
