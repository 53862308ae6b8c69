#include "database/XlsReader.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"

#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstring>

namespace {

// Longest wait for the helper, which its own limit of processor time stops
// long before on any machine that is not overloaded.
constexpr int kTimeoutMs = 30000;

int g_runs = 0;

// The last line the helper wrote to its standard error, in part.
QString lastLine(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed().left(300));
}

// Asks the helper about the workbook at path (for sheet's cells, or for
// the sheet names when sheet is null).
bool ask(const QStringList &arguments, const QString &path, const QString &sheet, XlsFile::Reply *reply,
         QString *error)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.start(XlsReader::helperPath(), arguments, QIODevice::ReadOnly);
    ++g_runs;
    const bool started = helper.waitForStarted(kTimeoutMs);
    if (!started && helper.error() == QProcess::FailedToStart) {
        if (error)
            *error = tr_("The .xls reader %1 could not be started (%2), so the workbook %3 cannot be read.")
                         .arg(XlsReader::helperPath(), helper.errorString(), QFileInfo(path).fileName());
        return false;
    }
    const bool finished = started && helper.waitForFinished(kTimeoutMs);
    if (!finished) {
        helper.kill();
        helper.waitForFinished(1000);
    }
    const bool done = finished && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
    if (done && XlsFile::decode(helper.readAllStandardOutput(), reply))
        return XlsReader::outcome(*reply, path, sheet, error);
    if (error) {
        const QString file = QFileInfo(path).fileName();
        const QString told = lastLine(helper.readAllStandardError());
        // (For a process that ended by a signal, QProcess gives the signal
        // as its exit code.)
        const int signal = finished && helper.exitStatus() == QProcess::CrashExit ? helper.exitCode() : 0;
        if (done) {
            *error = tr_("The .xls reader gave a damaged reply for the workbook %1.").arg(file);
        } else if (finished && helper.exitStatus() == QProcess::NormalExit) {
            // Its libraries missing, or another reason it could not run.
            *error = tr_("The .xls reader %1 could not run (%2), so the workbook %3 cannot be read.")
                         .arg(XlsReader::helperPath(),
                              told.isEmpty() ? tr_("exit code %1").arg(helper.exitCode()) : told, file);
        } else if (signal > 0 && signal != SIGPROF && signal != SIGXCPU && signal != SIGKILL
                   && !(signal == SIGABRT && told.contains(QLatin1String("bad_alloc")))) {
            // Not stopped by its limits (processor time, or memory that was
            // refused): it broke down.
            *error = tr_("The .xls reader %1 crashed (%2) while reading the workbook %3, which cannot be read.")
                         .arg(XlsReader::helperPath(), QString::fromLocal8Bit(strsignal(signal)), file);
        } else {
            *error = tr_("The .xls reader did not finish reading the workbook %1 within its limits of time "
                         "and memory.")
                         .arg(file);
        }
    }
    return false;
}

} // namespace

bool XlsReader::outcome(const XlsFile::Reply &reply, const QString &path, const QString &sheet, QString *error)
{
    if (reply.ok)
        return true;
    if (error) {
        const QString file = QFileInfo(path).fileName();
        if (!reply.error.trimmed().isEmpty())
            *error = reply.error;
        else if (sheet.isNull())
            *error = tr_("The .xls reader refused the sheet names of the workbook %1 and gave no reason.").arg(file);
        else
            *error = tr_("The .xls reader refused the sheet %1 of the workbook %2 and gave no reason.")
                         .arg(sheet, file);
    }
    return false;
}

int XlsReader::runCount()
{
    return g_runs;
}

QString XlsReader::helperPath()
{
    return AppSettings::programDir() + QStringLiteral("/tombra-xlsreader");
}

bool XlsReader::sheetNames(const QString &path, QStringList *names, QString *error)
{
    XlsFile::Reply reply;
    if (!ask({QStringLiteral("names"), path}, path, QString(), &reply, error))
        return false;
    *names = reply.names;
    return true;
}

bool XlsReader::readSheet(const QString &path, const QString &sheet, TableData *table, QString *error, int rows)
{
    XlsFile::Reply reply;
    QStringList arguments{QStringLiteral("sheet"), path, sheet};
    if (rows >= 0)
        arguments << QString::number(rows);
    if (!ask(arguments, path, sheet.isNull() ? QStringLiteral("") : sheet, &reply, error))
        return false;
    if (table->cells + reply.table.cells > TableData::cellLimit()) {
        if (error)
            *error = TableData::tooManyCellsText();
        return false;
    }
    table->header = reply.table.header;
    table->rows = reply.table.rows;
    table->cells += reply.table.cells;
    return true;
}
