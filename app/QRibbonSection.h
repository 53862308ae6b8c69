#pragma once

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QRibbonButton;

// A titled block of ribbon buttons on a grid, with a separator line on its
// right and an optional details button beside the title.
//
// The grid is filled in blocks of columns: a large item takes two rows by two
// columns at the top of a new block; small items fill the current block row by
// row (nextRow moves to the start of the block in the row below, nextColumn
// starts a new block after the last used column).
class QRibbonSection : public QWidget
{
    Q_OBJECT
public:
    explicit QRibbonSection(QWidget *parent = nullptr, const QString &title = QString(),
                            const QString *name = nullptr);

    // A large button made from the action. Its object name is the given name
    // when that is not empty, else the action's object name.
    QRibbonButton *addAction(QAction *action, const QString *name = nullptr);
    // A small button made from the action. Its object name is the given name
    // whenever one is given (even empty), else the action's object name.
    void addSmallAction(QAction *action, const QString *name = nullptr);
    // Takes any button into the grid as a large item.
    void addButton(QAbstractButton *button);
    void addWidget(QWidget *widget, const QString *name = nullptr, int columnSpan = 1);
    void addLargeWidget(QWidget *widget, const QString *name = nullptr);

    void nextColumn();
    void nextRow();

    // The first call groups the buttons placed so far; later items stay apart.
    void setExclusive(bool exclusive);
    void setDetailsAction(QAction *action);
    void setTitle(const QString &title);

    int buttonCount() const;
    // Null when the index is out of range.
    QWidget *buttonAt(int index) const;
    QWidget *button(const QString &name) const;

    // Buttons do not follow their actions; these update them by object name.
    void setButtonChecked(const QString &name, bool checked);
    void setButtonState(const QString &name, bool checked, const QString &text);
    void setButtonEnabled(const QString &name, bool enabled);

    int tag() const;
    void setTag(int tag);

public slots:
    void activateDetails();
    void activateAction();

private:
    QGridLayout *grid() const;
    int usedColumns() const;
    void placeLarge(QWidget *widget);

    QWidget *m_buttonsWidget = nullptr;
    QLabel *m_titleLabel = nullptr;
    QRibbonButton *m_detailsButton = nullptr;
    QPointer<QAction> m_detailsAction; // not owned
    QButtonGroup *m_buttonGroup = nullptr;
    int m_row = 0;
    int m_column = 0;
    int m_blockColumn = 0;
    QVector<QWidget *> m_widgets;
    int m_tag = -1;
};
