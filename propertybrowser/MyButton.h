#pragma once

#include <QIcon>
#include <QToolButton>

// The checkable 32 x 32 picture button of the rotation and enumeration-button
// editors. It shows its active icon while checked or under the pointer, its
// normal icon otherwise; an empty icon leaves what the button shows alone.
class MyButton : public QToolButton
{
    Q_OBJECT
public:
    MyButton(const QIcon &icon, QWidget *parent);
    explicit MyButton(QWidget *parent);
    // Both icons from the compiled-in picture ":/icons/<iconName>".
    MyButton(const QString &iconName, QWidget *parent);

    void setIconName(const QString &name);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private Q_SLOTS:
    void onCheckedChanged(bool checked = false);

private:
    void setUp();

    QIcon m_normalIcon;
    QIcon m_activeIcon;
    bool m_hover = false;
};
