#pragma once

#include <QHeaderView>

class QCheckBox;

// The horizontal header of a record table: a check box over the first
// section that ticks or unticks every row, and a sort indicator that follows
// the model's sorting. The box shows what the user last clicked or what the
// owner set; it is not tied to the model's check states.
class CheckableHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit CheckableHeaderView(QWidget *parent = nullptr);
    ~CheckableHeaderView() override;

    QCheckBox *checkBox() const { return m_checkBox; }
    void setChecked(bool checked);

signals:
    // The box's new state after a click.
    void checked(bool checked);

public slots:
    void slotHeaderClick(int index, Qt::SortOrder order);

protected:
    void updateGeometries() override;

private:
    QCheckBox *m_checkBox = nullptr;
};
