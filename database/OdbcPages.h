#pragma once

#include <QStringList>
#include <QWizardPage>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Page 8 of the data-source wizard: the data sources registered with the
// ODBC driver manager, and the administrator to add or remove one.
class OdbcPage1 : public QWizardPage
{
    Q_OBJECT
public:
    explicit OdbcPage1(QWidget *parent = nullptr);

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;
    int nextId() const override;

    // The data source names known to the driver manager, user and system
    // sources alike, in the driver manager's order.
    static QStringList odbcDataSourceNames();

    QListWidget *dataSourceList() const { return m_list; }

public slots:
    void on_btnOpenOdbcAdministrator_clicked();

private:
    QLabel *m_caption = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_adminButton = nullptr;
    QLineEdit *m_dsnEdit = nullptr;
    int m_savedRow = 0;
};

// Page 9: the tables of the chosen data source.
class OdbcPage2 : public QWizardPage
{
    Q_OBJECT
public:
    explicit OdbcPage2(QWidget *parent = nullptr);

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;
    int nextId() const override;

    QListWidget *tableList() const { return m_list; }

private:
    QLabel *m_caption = nullptr;
    QListWidget *m_list = nullptr;
    QLineEdit *m_tableEdit = nullptr;
};
