#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// A small administrator of the user's ODBC data sources (unixODBC): lists
// them with their drivers, adds one for an installed driver and a database,
// and removes the chosen one. It stands in for the system's ODBC
// administrator behind the data-source wizard's button.
class OdbcAdminDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OdbcAdminDialog(QWidget *parent = nullptr);

    struct DataSource
    {
        QString name;
        QString driver;
    };
    // The user's data sources in the driver manager's order.
    static QList<DataSource> userDataSources();
    // The installed drivers.
    static QStringList installedDrivers();
    // Adds a user data source; false with a reason when the name or the
    // values cannot be written, or when the driver manager holds a data
    // source of that name already (as it compares names: A-Z as a-z), which
    // is never replaced.
    static bool addDataSource(const QString &name, const QString &driver, const QString &database,
                              QString *error = nullptr);
    static bool removeDataSource(const QString &name);

    QTableWidget *sourceTable() const { return m_sources; }
    QLineEdit *nameEdit() const { return m_name; }
    QComboBox *driverList() const { return m_driver; }
    QLineEdit *databaseEdit() const { return m_database; }

public slots:
    void refresh();
    void addClicked();
    void removeClicked();
    void browseClicked();

private:
    QTableWidget *m_sources = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_driver = nullptr;
    QLineEdit *m_database = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
};
