#pragma once

#include <QStringList>
#include <QWidget>

class HexLineEdit;
class QCheckBox;
class QComboBox;
class QLabel;

// What the write-list row editors share: one row with its label, the data
// field, the source choice (typed data or a database column), the column
// and the write box. A change of any child makes the row report its entry;
// showing a stored entry (showEntry) reports nothing.
class ChipRowWidget : public QWidget
{
    Q_OBJECT
public:
    ChipRowWidget(int digits, QWidget *parent);

    // The column names the column combo offers.
    void setColumns(const QStringList &columns);
    // Shows an entry with every child's signals blocked. The column combo
    // selects the entry's column: one the data source lacks is offered
    // after the source's columns, so that the entry keeps it; an entry that
    // takes no column shows the first.
    void showEntry(bool isWrite, int source, const QString &data, const QString &column);

    QLabel *rowLabel() const { return m_rowLabel; }
    QLabel *sourceLabel() const { return m_sourceLabel; }
    HexLineEdit *dataField() const { return m_dataField; }
    QComboBox *sourceCombo() const { return m_sourceCombo; }
    QCheckBox *writeBox() const { return m_writeBox; }
    QComboBox *columnCombo() const { return m_columnCombo; }

protected:
    // Emits the row's entry.
    virtual void report() = 0;
    // The data field changed; reports by default.
    virtual void dataChanged();
    // The write box changed; reports by default.
    virtual void writeBoxChanged(int state);
    // The texts every row has: the source label, the write box and the
    // source items.
    void retranslateCommon();

    QLabel *m_rowLabel = nullptr;
    QLabel *m_sourceLabel = nullptr;
    HexLineEdit *m_dataField = nullptr;
    QComboBox *m_sourceCombo = nullptr;
    QCheckBox *m_writeBox = nullptr;
    QComboBox *m_columnCombo = nullptr;

private:
    QStringList m_columns; // the data source's, as setColumns gave them
};
