#include "database/XlsReader.h"

#include "core/AppSettings.h"
#include "database/XlsFile.h"

#include <QProcess>

namespace {

// Longest wait for the helper, which its own limit of processor time stops
// long before on any machine that is not overloaded.
constexpr int kTimeoutMs = 30000;

bool ask(const QStringList &arguments, XlsFile::Reply *reply, QString *error)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.start(XlsReader::helperPath(), arguments, QIODevice::ReadOnly);
    bool done = helper.waitForStarted(kTimeoutMs) && helper.waitForFinished(kTimeoutMs);
    if (!done) {
        helper.kill();
        helper.waitForFinished(1000);
    }
    done = done && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0
           && XlsFile::decode(helper.readAllStandardOutput(), reply);
    if (!done) {
        if (error)
            *error = QStringLiteral("The workbook cannot be read.");
        return false;
    }
    if (!reply->ok && error)
        *error = reply->error;
    return reply->ok;
}

} // namespace

QString XlsReader::helperPath()
{
    return AppSettings::programDir() + QStringLiteral("/tombra-xlsreader");
}

bool XlsReader::sheetNames(const QString &path, QStringList *names, QString *error)
{
    XlsFile::Reply reply;
    if (!ask({QStringLiteral("names"), path}, &reply, error))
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
    if (!ask(arguments, &reply, error))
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
