#pragma once

#include <QAction>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QToolButton>

// The tool button of every ribbon entry. It remembers the action it was made
// from but does not follow it: whoever changes the action also updates its
// buttons. Buttons made without a name get "qribbonbut_NNNN" from a
// process-wide counter of constructed ribbon buttons.
class QRibbonButton : public QToolButton
{
public:
    explicit QRibbonButton(QWidget *parent = nullptr);
    QRibbonButton(const QString &text, QWidget *parent = nullptr);
    QRibbonButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);
    QRibbonButton(const QIcon &icon, const QString &text, const QString *name,
                  QWidget *parent = nullptr);

    // The action the button was made from; setting it connects nothing.
    void setAction(QAction *action);
    QAction *action() const;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void init(const QString *name);

    // Not owned; cleared when the action is destroyed.
    QPointer<QAction> m_action;
};
