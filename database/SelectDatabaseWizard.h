#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QWizard>
#include <QWizardPage>

class QLineEdit;
class QRadioButton;

// The modal wizard in which the user chooses a document's data source: a
// text or CSV file, a workbook sheet or a table of a registered data source.
// It previews the first records and hands over the connection string, the
// table name and the source kind; the caller opens a connection of its own
// with them. The preview connection closes when the wizard goes.
//
// Pages: 0 source kind, 1 file, 8 data source, 9 table, 11 preview.
class SelectDatabaseWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId { TypePage = 0, FilePage = 1, DataSourcePage = 8, TablePage = 9, PreviewPage = 11 };

    // kinds: the source kinds offered (DBControl::SourceKinds bits).
    explicit SelectDatabaseWizard(QWidget *parent = nullptr, int kinds = 7);
    ~SelectDatabaseWizard() override;

    void accept() override;

    // The kinds this build can open.
    static int availableKinds();

    // Results, written by the preview page.
    QSqlDatabase m_database;  // the preview connection
    QString m_tableName;      // file name, sheet name (without "$") or table
    int m_sourceType = 0;     // a DbSourceType
    QString m_connectionString;
};

// Page 0: the kind of data source.
class SelectTypePage : public QWizardPage
{
    Q_OBJECT
public:
    SelectTypePage(QWidget *parent, int kinds);

    bool validatePage() override;
    int nextId() const override;

private:
    QLineEdit *m_typeEdit = nullptr;
    QRadioButton *m_textButton = nullptr;
    QRadioButton *m_workbookButton = nullptr;
    QRadioButton *m_odbcButton = nullptr;
};
