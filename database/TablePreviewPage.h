#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QWizardPage>

class QLabel;
class QSqlQueryModel;
class QTableView;

// The last page of the data-source wizard: builds the connection string and
// the table name of the chosen source, opens a preview connection of its
// own, shows the first ten records and writes the wizard's results.
class TablePreviewPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit TablePreviewPage(QWidget *parent = nullptr);
    ~TablePreviewPage() override;

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;
    int nextId() const override;

    // Opens the preview connection of the wizard's choice and reads its
    // first records, for the page about to show (the file page's Next
    // reads here, so that the wizard stays there when the reading is
    // cancelled). False where the operator cancelled the reading: the page
    // then holds no preview and the wizard's results are as they were; a
    // table that cannot be read shows no records, and the page says why.
    bool loadPreview();

    // What a source kind ("dbFromCSV", "dbFromXLS", "dbFromODBC") and the
    // wizard's fields give.
    struct Source
    {
        QString tableName;
        QString connectionString;
        int sourceType = 0;
    };
    static Source sourceFor(const QString &kind, const QString &fileName, const QString &sheetName,
                            const QString &dataSource, const QString &tableName);

    QTableView *view() const { return m_view; }
    // Why the records cannot be shown, above the empty table; hidden when
    // they are.
    QLabel *refusalLabel() const { return m_refusal; }
    QSqlQueryModel *previewModel() const { return m_model; }

    // Records shown at most.
    static constexpr int PreviewRows = 10;

private:
    void dropPreview();
    // The statement of the preview; columns: the names of the columns it
    // lists, where it lists them by name.
    static QString previewStatement(const QSqlDatabase &db, const Source &source, QStringList *columns = nullptr);

    QTableView *m_view = nullptr;
    QLabel *m_refusal = nullptr;
    QSqlDatabase m_previewDb;
    QString m_tableName;
    QSqlQueryModel *m_model = nullptr;
    // loadPreview() read the records for the page that shows next.
    bool m_loaded = false;
};
