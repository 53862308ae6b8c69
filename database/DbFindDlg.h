#pragma once

#include <QDialog>
#include <QList>
#include <QSqlError>
#include <QStringList>

class QCheckBox;
class QLabel;
class QSqlQuery;
class QSqlTableModel;
class QTextEdit;
class QToolButton;
class QtDbQueryWidget;

// Finds the records of the bound table that meet up to three conditions and
// steps through them; each step announces the found row (selectChanged),
// which the main window makes the current record. The search runs the
// model's own statement (its filter and order) with a first column that
// flags the rows meeting the conditions, so the flagged positions are the
// model's rows. When the table no longer holds the rows the model shows
// (another number of rows, or a flagged row whose values are not the
// model's there), or when the statement with the flag cannot run (a table
// with as many columns as a result may have), the records found
// ("<select> WHERE (<model filter>) AND (<conditions>) <order by>") are
// compared with the model's instead, each mapping to the first model row
// with the same values. The model's filter, sort and ticks
// stay as they are.
class DbFindDlg : public QDialog
{
    Q_OBJECT
public:
    explicit DbFindDlg(QWidget *parent = nullptr);
    ~DbFindDlg() override;

    void setModel(QSqlTableModel *model);
    void setFieldNames(const QStringList &names);
    void setNavigationEnabled(bool enabled);

    // The statements of a search with these conditions: the flagged rows,
    // and the records found.
    QString matchStatement(const QString &conditions) const;
    QString searchStatement(const QString &conditions) const;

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
    bool runQuery(QSqlQuery *query, const QString &statement);

    QToolButton *PreviousBtn = nullptr;
    QToolButton *NextBtn = nullptr;
    QTextEdit *QueryTextEdit = nullptr;
    QToolButton *SearchBtn = nullptr;
    QLabel *QueryResultLabel = nullptr;

    bool m_hasQuery = false;
    bool m_queryActive = false;
    QSqlError m_queryError;
    QList<int> m_QryRowList;
    bool m_bFound = false;
    int m_nPos = 0;
    QStringList m_fieldNames;
    QSqlTableModel *m_model = nullptr;
    QList<QtDbQueryWidget *> m_rows;
    QCheckBox *m_recursiveBox = nullptr;
};
