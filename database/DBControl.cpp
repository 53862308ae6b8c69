/*
 * Manages one database binding: a named connection from DbConnectionFactory, the
 * CheckableTableModel over its table, and the stored binding (source type, table name, connect
 * string, last failure) that a document keeps. connectWithWizard and reconnect each run
 * openConnection, then bindTable; a failure at either step tears everything down through
 * disconnectDatabase and reports through showFailure, which also keeps the text in m_lastFailure.
 * When a stored binding cannot be opened, openStored keeps it in m_unopened, so stored() and
 * unopenedText() still describe it. The message builders turn a failed select or a changed table
 * into the text shown to the user.
 */
#include "database/DBControl.h"

#include "core/ActionRights.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DbConnectionFactory.h"
#include "database/SelectDatabaseWizard.h"
#include "database/SqlIdentifier.h"
#include "database/WaitNotice.h"
#include "database/XlsReader.h"

#include <QFileInfo>
#include <QSqlError>

// Numbers the connection names ("QODBC0", "QODBC1", ...); openConnection uses its current value,
// and it is raised only after a connection opens.
int DBControl::s_connectionCounter = 0;

namespace {

void showDatabaseError(const QString &text)
{
    UiPrompt::critical(nullptr, tr_("Database Error"), text);
}

// A message with the notes that apply, each on a line of its own.
QString withNotes(QString text, const QString &note, const QString &other)
{
    for (const QString &line : {note, other}) {
        if (!line.isEmpty())
            text += QLatin1Char('\n') + line;
    }
    return text;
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
    // The name is read before m_db is reset, because the empty handle has no name. Resetting first
    // drops this object's handle, so the connection is no longer held while it is removed.
    const QString name = m_db.connectionName();
    m_db.close();
    m_db = QSqlDatabase();
    if (!name.isEmpty())
        DbConnectionFactory::remove(name);
}

bool DBControl::openConnection(const QString &note, const QString &noteUnlessForNow)
{
    releaseConnection();
    // Any earlier connection is released first, so the name built from the counter is never taken
    // twice by this object.
    m_db = DbConnectionFactory::add(QStringLiteral("QODBC%1").arg(s_connectionCounter), m_connectString);
    if (m_db.open())
        return true;
    const QSqlError error = m_db.lastError();
    // When the failure counts as for now, the second note is left out of the message.
    m_failedForNow = WaitNotice::ended(error);
    // The name stays free for the next attempt.
    releaseConnection();
    showFailure(error.text(), note, m_failedForNow ? QString() : noteUnlessForNow);
    return false;
}

void DBControl::showFailure(const QString &text, const QString &note, const QString &other)
{
    m_lastFailure = text;
    showDatabaseError(withNotes(text, note, other));
}

bool DBControl::bindTable(int sourceType, QString *reason)
{
    delete m_model;
    m_model = new CheckableTableModel(this, m_db);
    m_model->m_sourceType = sourceType;
    // A workbook's sheet is opened under its name with a '$' added; every other source uses the
    // table name as stored.
    m_model->setTable(sourceType == DbWorkbook ? m_tableName + QLatin1Char('$') : m_tableName);
    // Edits stay in the model until they are submitted.
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    if (m_model->select())
        return true;
    m_failedForNow = m_model->unchangedForNow();
    *reason = CheckableTableModel::errorText(m_model->lastSelectError().isValid() ? m_model->lastSelectError()
                                                                                  : m_model->lastError());
    return false;
}

QString DBControl::storedTableName(int sourceType, const QString &wizardTable, const QSqlDatabase &db)
{
    // Only an ODBC source asks the database how the table is listed; text files and workbooks keep
    // the name the wizard gave.
    return sourceType == DbOdbc ? listedTableName(db, wizardTable) : wizardTable;
}

bool DBControl::connectWithWizard(QWidget *parent, int kinds)
{
    SelectDatabaseWizard wizard(parent, kinds);
    // The binding is made with the right of the action under way (Connect)
    // as it stands when the wizard has finished.
    if (UiPrompt::exec(&wizard) != QDialog::Accepted || !ActionRights::hold()) {
        // A cancelled wizard, or a right no longer held, must not leave the wizard's own
        // connection open.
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
    // The counter is raised once the connection opens, even when binding then fails, so the next
    // attempt uses a new name.
    ++s_connectionCounter;
    QString reason;
    if (bindTable(sourceType, &reason)) {
        m_unopened = Stored();
        return true;
    }
    // A table that opens but cannot be read leaves nothing bound: the
    // caller shows the document as not connected.
    disconnectDatabase();
    showFailure(readFailureText(sourceType, reason), QString());
    return false;
}

bool DBControl::reconnect(int sourceType, const QString &note, const QString &noteUnlessForNow)
{
    m_failedForNow = false;
    // An open connection is kept as it is: the table is not bound again, and no failure text is
    // cleared.
    if (m_db.isOpen())
        return true;
    m_lastFailure.clear();
    // A workbook that does not answer is waited for once in all of it.
    const XlsReader::AnswerScope scope;
    // Without a stored connect string there is nothing to open, and no message is shown.
    if (m_connectString.isEmpty())
        return false;
    if (!openConnection(note, noteUnlessForNow))
        return false;
    QString reason;
    if (bindTable(sourceType, &reason)) {
        ++s_connectionCounter;
        m_unopened = Stored();
        return true;
    }
    disconnectDatabase();
    showFailure(readFailureText(sourceType, reason), note, m_failedForNow ? QString() : noteUnlessForNow);
    return false;
}

bool DBControl::openStored(int sourceType)
{
    if (reconnect(sourceType, tr_("The document keeps its data source: it is saved with it, and opens it again "
                                  "when the document is opened next.")))
        return true;
    // A binding that failed to open stays stored with its failure text, so stored() and
    // unopenedText() still report it while nothing is open.
    if (!m_connectString.isEmpty())
        m_unopened = {sourceType, m_tableName, m_connectString, m_lastFailure};
    return false;
}

int DBControl::storedSourceType() const
{
    return stored().sourceType;
}

DBControl::Stored DBControl::stored() const
{
    // The live binding wins only while both the connection and the model exist; otherwise the
    // binding that failed to open is reported.
    if (m_db.isOpen() && m_model)
        return {m_model->m_sourceType, m_tableName, m_connectString};
    return m_unopened;
}

void DBControl::keepStored(const Stored &stored)
{
    disconnectDatabase();
    // A binding with no source type or no connect string clears what was stored instead of keeping
    // a binding that cannot be opened.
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
    // The model is deleted before the connection it reads from is released. Always returns true.
    delete m_model;
    m_model = nullptr;
    releaseConnection();
    return true;
}

QString DBControl::sourcePath(int sourceType) const
{
    return pathOf({sourceType, m_tableName, m_connectString});
}

QString DBControl::pathOf(const Stored &binding)
{
    if (binding.connectString.isEmpty())
        return QString();
    QString path = binding.connectString;
    // Everything after "DBQ=" is taken as the path, including anything that follows it:
    // "Driver=x;DBQ=C:/data" gives "C:/data". With no "DBQ=", the whole string is the path.
    const int at = binding.connectString.indexOf(QLatin1String("DBQ="));
    if (at >= 0)
        path = binding.connectString.mid(at + 4);
    if (binding.sourceType == DbTextFile)
        return path + QLatin1Char('/') + binding.tableName;
    if (binding.sourceType == DbOdbc)
        return QStringLiteral("ODBC[ ") + path + QStringLiteral(" ]");
    return path;
}

QString DBControl::unopenedText() const
{
    if ((m_db.isOpen() && m_model) || m_unopened.sourceType < 0)
        return QString();
    // Named by what the document stores, whatever a Connect tried since.
    QString name = pathOf(m_unopened);
    if (m_unopened.sourceType == DbWorkbook)
        name += QStringLiteral(" [ %1: %2 ]").arg(tr_("Sheet"), m_unopened.tableName);
    else if (m_unopened.sourceType == DbOdbc)
        name += QStringLiteral(" [ %1: %2 ]").arg(tr_("Table"), m_unopened.tableName);
    // Uses the failure stored with the binding, or a general sentence when that text is empty or
    // blank.
    const QString why = m_unopened.failure.trimmed().isEmpty() ? tr_("The data source is not open.")
                                                               : m_unopened.failure.trimmed();
    return QStringLiteral("%1 %2\n%3").arg(tr_("Data source:"), name, why);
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

void DBControl::tellReadFailure(bool stepGoesOn) const
{
    if (!m_model)
        return;
    // A select that did not fail can still have dropped columns, ticks, a filter or a sort, so
    // those changes are reported instead.
    if (!m_model->lastSelectError().isValid()) {
        tellTableChanges(m_model);
        return;
    }
    QString text =
        readFailureText(m_model->m_sourceType, CheckableTableModel::errorText(m_model->lastSelectError()));
    // The extra line is added only when the model reports its records unchanged by the failed
    // select.
    if (m_model->unchanged()) {
        text += QLatin1Char('\n')
                + (stepGoesOn ? tr_("The records stay as they are, and the step is passed over.")
                              : tr_("The records stay as they were."));
    }
    showDatabaseError(text);
}

namespace {

QString quotedNames(const QStringList &names)
{
    // ["a", "b"] becomes "\"a\", \"b\"".
    QStringList quoted;
    for (const QString &name : names)
        quoted << QStringLiteral("\"%1\"").arg(name);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

void DBControl::tellTableChanges(const CheckableTableModel *model, QWidget *parent)
{
    if (!model)
        return;
    const QStringList gone = model->columnsGone();
    const int ticks = model->ticksGone();
    QStringList lines;
    // The heading line appears only for lost columns or ticks; a dropped filter or sort is still
    // reported without it.
    if (!gone.isEmpty() || ticks > 0)
        lines << tr_("The table changed since its records were read last.");
    if (!gone.isEmpty())
        lines << tr_("Columns no longer in the table:") + QLatin1Char(' ') + quotedNames(gone);
    if (ticks > 0)
        lines << tr_("Ticked records that cannot be found again, and are no longer ticked:") + QLatin1Char(' ')
                     + QString::number(ticks);
    // What the query lost with them.
    if (!model->filterColumnsGone().isEmpty()) {
        lines << tr_("The filter is dropped, and the records are shown unfiltered: the table no longer has the "
                     "columns it names:")
                     + QLatin1Char(' ') + quotedNames(model->filterColumnsGone());
    }
    if (!model->sortColumnGone().isEmpty()) {
        lines << tr_("The sort is dropped, and the records are shown in the table's own order: the table no "
                     "longer has the column they were sorted by:")
                     + QLatin1Char(' ') + quotedNames({model->sortColumnGone()});
    }
    // No warning is shown when nothing changed.
    if (!lines.isEmpty())
        UiPrompt::warning(parent, tr_("Database"), lines.join(QLatin1Char('\n')));
}
