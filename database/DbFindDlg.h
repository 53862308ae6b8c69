#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QCheckBox;
class RowProgress;
class QLabel;
class QSqlTableModel;
class QTextEdit;
class QToolButton;
class QtDbQueryWidget;

// Finds the rows of the record table that meet up to three conditions and
// steps through them; each step announces the found row (selectChanged),
// which the main window makes the current record. The conditions are judged
// on the values the rows show (RecordFilter), so the rows found are the
// model's own, whatever its filter, order or source. The model's filter,
// sort and ticks stay as they are. A search of many rows shows its
// progress and can be cancelled, which leaves the rows found before.
class DbFindDlg : public QDialog
{
    Q_OBJECT
public:
    explicit DbFindDlg(QWidget *parent = nullptr);
    ~DbFindDlg() override;

    void setModel(QSqlTableModel *model);
    void setFieldNames(const QStringList &names);
    void setNavigationEnabled(bool enabled);
    // Where a search reports its progress, in place of the dialog's own box
    // (not owned; tests count and cancel with it).
    void setProgress(RowProgress *progress);

    QList<int> foundRows() const { return m_QryRowList; }
    bool found() const { return m_bFound; }
    int position() const { return m_nPos; }
    QList<QtDbQueryWidget *> conditionRows() const { return m_rows; }
    QCheckBox *recursiveBox() const { return m_recursiveBox; }
    QLabel *resultLabel() const { return QueryResultLabel; }
    QToolButton *previousButton() const { return PreviousBtn; }
    QToolButton *nextButton() const { return NextBtn; }

signals:
    void selectChanged(int row);

public slots:
    void on_SearchBtn_clicked();
    void on_PreviousBtn_clicked();
    void on_NextBtn_clicked();
    void showQueryResult();

private:
    QToolButton *PreviousBtn = nullptr;
    QToolButton *NextBtn = nullptr;
    QTextEdit *QueryTextEdit = nullptr;
    QToolButton *SearchBtn = nullptr;
    QLabel *QueryResultLabel = nullptr;

    bool m_searched = false; // a search ran
    QList<int> m_QryRowList;
    bool m_bFound = false;
    int m_nPos = 0;
    QStringList m_fieldNames;
    QSqlTableModel *m_model = nullptr;
    QList<QtDbQueryWidget *> m_rows;
    QCheckBox *m_recursiveBox = nullptr;
    std::unique_ptr<RowProgress> m_ownProgress;
    RowProgress *m_progress = nullptr;
};
