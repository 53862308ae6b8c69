#pragma once

#include <QIcon>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QGridLayout;

// The enumeration-button editor: one checkable picture button per name in
// rows of a given length; the checked button is the current index.
class QtEnumButtonWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QtEnumButtonWidget(QWidget *parent = nullptr);

    // One button per name, laid out in rows of buttonPerRow (0 or less: one
    // row); then the button of the current index is checked.
    void setEnumNames(const QStringList &names);
    // Removes every button.
    void clear();
    void setItemIcon(int index, const QIcon &icon);
    // The button at index loads its pictures from ":/icons/<name>".
    void setItemIconName(int index, const QString &name);

    int currentIndex() const { return m_currentIndex; }
    int buttonPerRow() const { return m_buttonPerRow; }
    // Takes effect at the next setEnumNames.
    void setButtonPerRow(int count) { m_buttonPerRow = count; }

    QButtonGroup *buttonGroup() const { return m_group; }

public Q_SLOTS:
    void setCurrentIndex(int index);

Q_SIGNALS:
    void currentIndexChanged(int index);

private:
    void checkCurrent();

    QButtonGroup *m_group = nullptr;
    QGridLayout *m_layout = nullptr;
    int m_currentIndex = 0;
    int m_buttonPerRow = 5;
};
