#include "database/DBControl.h"

#include "core/ActionRights.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DbConnectionFactory.h"
#include "database/SelectDatabaseWizard.h"
#include "database/SqlIdentifier.h"
#include "database/XlsReader.h"

#include <QFileInfo>
#include <QSqlError>

int DBControl::s_connectionCounter = 0;

namespace {

void showDatabaseError(const QString &text)
{
    UiPrompt::critical(nullptr, tr_("Database Error"), text);
}

} // namespace

DBControl::DBControl(QObject *parent)
    : QObject(parent)
{
}

DBControl::~DBControl()
{
    disconnectDatabase();
}

int DBControl::connectionCounter()
{
    return s_connectionCounter;
}

void DBControl::releaseConnection()
{
    const QString name = m_db.connectionName();
    m_db.close();
    m_db = QSqlDatabase();
    if (!name.isEmpty())
        DbConnectionFactory::remove(name);
}

bool DBControl::openConnection(const QString &note)
{
    releaseConnection();
    m_db = DbConnectionFactory::add(QStringLiteral("QODBC%1").arg(s_connectionCounter), m_connectString);
    if (m_db.open())
        return true;
    const QString error = m_db.lastError().text();
    // The name stays free for the next attempt.
    releaseConnection();
    showDatabaseError(note.isEmpty() ? error : error + QLatin1Char('\n') + note);
    return false;
}

bool DBControl::bindTable(int sourceType, QString *reason)
{
    delete m_model;
    m_model = new CheckableTableModel(this, m_db);
    m_model->m_sourceType = sourceType;
    m_model->setTable(sourceType == DbWorkbook ? m_tableName + QLatin1Char('$') : m_tableName);
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    if (m_model->select())
        return true;
    *reason = CheckableTableModel::errorText(m_model->lastSelectError().isValid() ? m_model->lastSelectError()
                                                                                  : m_model->lastError());
    return false;
}

QString DBControl::storedTableName(int sourceType, const QString &wizardTable, const QSqlDatabase &db)
{
    return sourceType == DbOdbc ? listedTableName(db, wizardTable) : wizardTable;
}

bool DBControl::connectWithWizard(QWidget *parent, int kinds)
{
    SelectDatabaseWizard wizard(parent, kinds);
    // The binding is made with the right of the action under way (Connect)
    // as it stands when the wizard has finished.
    if (UiPrompt::exec(&wizard) != QDialog::Accepted || !ActionRights::hold()) {
        if (wizard.m_database.isOpen())
            wizard.m_database.close();
        return false;
    }

    const int sourceType = wizard.m_sourceType;
    // Another binding takes the place of the one the document stored once
    // it is bound; until then the document stores what it did.
    m_tableName = storedTableName(sourceType, wizard.m_tableName);
    m_connectString = wizard.m_connectionString;

    if (!openConnection())
        return false;
    // The source itself tells whether a bracketed name is its table's own.
    m_tableName = storedTableName(sourceType, wizard.m_tableName, m_db);
    ++s_connectionCounter;
    QString reason;
    if (bindTable(sourceType, &reason)) {
        m_unopened = Stored();
        return true;
    }
    // A table that opens but cannot be read leaves nothing bound: the
    // caller shows the document as not connected.
    disconnectDatabase();
    showDatabaseError(readFailureText(sourceType, reason));
    return false;
}

bool DBControl::reconnect(int sourceType, const QString &note)
{
    if (m_db.isOpen())
        return true;
    // A workbook that does not answer is waited for once in all of it.
    const XlsReader::AnswerScope scope;
    if (m_connectString.isEmpty())
        return false;
    if (!openConnection(note))
        return false;
    QString reason;
    if (bindTable(sourceType, &reason)) {
        ++s_connectionCounter;
        m_unopened = Stored();
        return true;
    }
    disconnectDatabase();
    const QString text = readFailureText(sourceType, reason);
    showDatabaseError(note.isEmpty() ? text : text + QLatin1Char('\n') + note);
    return false;
}

bool DBControl::openStored(int sourceType)
{
    if (reconnect(sourceType, tr_("The document keeps its data source: it is saved with it, and opens it again "
                                  "when the document is opened next.")))
        return true;
    if (!m_connectString.isEmpty())
        m_unopened = {sourceType, m_tableName, m_connectString};
    return false;
}

int DBControl::storedSourceType() const
{
    return stored().sourceType;
}

DBControl::Stored DBControl::stored() const
{
    if (m_db.isOpen() && m_model)
        return {m_model->m_sourceType, m_tableName, m_connectString};
    return m_unopened;
}

void DBControl::keepStored(const Stored &stored)
{
    disconnectDatabase();
    if (stored.sourceType < 0 || stored.connectString.isEmpty()) {
        m_unopened = Stored();
        return;
    }
    // Kept, it is the binding that reconnect() opens.
    m_unopened = stored;
    m_tableName = stored.tableName;
    m_connectString = stored.connectString;
}

bool DBControl::disconnectDatabase()
{
    delete m_model;
    m_model = nullptr;
    releaseConnection();
    return true;
}

QString DBControl::sourcePath(int sourceType) const
{
    if (m_connectString.isEmpty())
        return QString();
    QString path = m_connectString;
    const int at = m_connectString.indexOf(QLatin1String("DBQ="));
    if (at >= 0)
        path = m_connectString.mid(at + 4);
    if (sourceType == DbTextFile)
        return path + QLatin1Char('/') + m_tableName;
    if (sourceType == DbOdbc)
        return QStringLiteral("ODBC[ ") + path + QStringLiteral(" ]");
    return path;
}

QString DBControl::readFailureText(int sourceType, const QString &reason) const
{
    const QString path = sourcePath(sourceType);
    // The reason, when there is one, goes on a line of its own.
    const QString because = reason.trimmed().isEmpty() ? QString() : QLatin1Char('\n') + reason.trimmed();
    const auto joined = [&because](const QString &first, const QString &details) {
        return QStringLiteral("%1 %2").arg(first, details) + because;
    };
    // A file that is gone needs no further reason.
    if ((sourceType == DbTextFile || sourceType == DbWorkbook) && !QFileInfo::exists(path)) {
        return QStringLiteral("%1 %2").arg(tr_("Database file is not exist."),
                                           QStringLiteral("[ %1: %2]").arg(tr_("File"), path));
    }
    if (sourceType == DbWorkbook) {
        return joined(tr_("Cannot read content."), QStringLiteral("[ %1: %2 ][ %3: %4]")
                                                       .arg(tr_("File"), path, tr_("Sheet"), m_tableName));
    }
    if (sourceType == DbTextFile)
        return tr_("Read database fail!") + because;
    return joined(tr_("Cannot read content."),
                  QStringLiteral("[ %1 ] [ %2:%3 ]").arg(path, tr_("Table"), m_tableName));
}

void DBControl::tellReadFailure() const
{
    if (!m_model)
        return;
    if (!m_model->lastSelectError().isValid()) {
        tellTableChanges(m_model);
        return;
    }
    QString text =
        readFailureText(m_model->m_sourceType, CheckableTableModel::errorText(m_model->lastSelectError()));
    if (m_model->unchanged())
        text += QLatin1Char('\n') + tr_("The records stay as they were.");
    showDatabaseError(text);
}

void DBControl::tellTableChanges(const CheckableTableModel *model, QWidget *parent)
{
    const QStringList gone = model ? model->columnsGone() : QStringList();
    const int ticks = model ? model->ticksGone() : 0;
    if (gone.isEmpty() && ticks == 0)
        return;
    QStringList lines{tr_("The table changed since its records were read last.")};
    if (!gone.isEmpty()) {
        QStringList quoted;
        for (const QString &name : gone)
            quoted << QStringLiteral("\"%1\"").arg(name);
        lines << tr_("Columns no longer in the table:") + QLatin1Char(' ')
                     + quoted.join(QStringLiteral(", "));
    }
    if (ticks > 0)
        lines << tr_("Ticked records that cannot be found again, and are no longer ticked:") + QLatin1Char(' ')
                     + QString::number(ticks);
    UiPrompt::warning(parent, tr_("Database"), lines.join(QLatin1Char('\n')));
}
