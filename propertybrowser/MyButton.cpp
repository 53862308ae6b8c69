/*
 * A checkable 32 by 32 tool button holding two icons. onCheckedChanged picks the active icon while
 * the button is checked or under the pointer, otherwise the normal one. It runs on every toggle,
 * pointer entry and exit, and icon change.
 */
#include "propertybrowser/MyButton.h"

#include <QPixmap>

MyButton::MyButton(const QIcon &icon, QWidget *parent)
    : QToolButton(parent), m_normalIcon(icon), m_activeIcon(icon)
{
    setIcon(icon);
    setUp();
}

MyButton::MyButton(QWidget *parent) : QToolButton(parent)
{
    setUp();
}

MyButton::MyButton(const QString &iconName, QWidget *parent) : QToolButton(parent)
{
    setIconName(iconName);
    setCheckable(true);
    setFixedSize(32, 32);
    setIconSize(QSize(24, 24));
    setAttribute(Qt::WA_MouseTracking, true);
    // Applies the right icon once at construction, since the toggled connection only covers later
    // changes.
    onCheckedChanged();
    connect(this, &QToolButton::toggled, this, &MyButton::onCheckedChanged);
}

void MyButton::setUp()
{
    setCheckable(true);
    setFixedSize(32, 32);
    // The pictures are drawn for this size: smaller, their details blur.
    setIconSize(QSize(24, 24));
    connect(this, &QToolButton::toggled, this, &MyButton::onCheckedChanged);
}

void MyButton::setIconName(const QString &name)
{
    const QString path = QStringLiteral("%1%2").arg(QStringLiteral(":/icons/"), name);
    m_normalIcon = QIcon(QPixmap(path));
    m_activeIcon = QIcon(QPixmap(path));
    onCheckedChanged();
}

void MyButton::onCheckedChanged(bool)
{
    const QIcon &shown = m_hover || isChecked() ? m_activeIcon : m_normalIcon;
    // A null icon, as from a picture that failed to load, leaves the current icon in place.
    if (!shown.isNull())
        setIcon(shown);
}

void MyButton::enterEvent(QEvent *event)
{
    m_hover = true;
    onCheckedChanged();
    QToolButton::enterEvent(event);
}

void MyButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    onCheckedChanged();
    QToolButton::leaveEvent(event);
}
