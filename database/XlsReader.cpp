#include "database/XlsReader.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/Wait.h"
#include "core/UiPrompt.h"
#include "database/RowProgress.h"
#include "database/SourceFile.h"
#include "database/WaitNotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstring>

namespace {

int g_runs = 0;
WaitNotice::Setting g_waits;
int g_scopes = 0;
// Files that did not answer within the open scopes: why, by file as it
// stood.
QHash<QString, QString> g_unanswered;

QString unansweredKey(const QString &path)
{
    const SourceFile::Stamp stamp = SourceFile::stampOf(path);
    return QStringLiteral("%1\n%2:%3 %4 %5 %6")
        .arg(QFileInfo(path).absoluteFilePath())
        .arg(stamp.device)
        .arg(stamp.inode)
        .arg(stamp.size)
        .arg(stamp.modifiedNs)
        .arg(stamp.changedNs);
}

// The last line the helper wrote to its standard error, in part.
QString lastLine(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed().left(300));
}

QString damagedReplyText(const QString &file)
{
    return tr_("The .xls reader gave a damaged reply for the workbook %1.").arg(file);
}

// How a run of the helper ended: Cancelled is the wait for a helper that
// said nothing, Stopped the reading of one that answers.
enum class Ended { Running, Finished, NotStarted, Refused, Cancelled, GaveUp, Stopped };

// One run of the helper, its answer taken in as it comes.
class HelperRun
{
public:
    HelperRun(const QStringList &arguments, const QString &path, XlsFile::ReplyReader *reader,
              RowProgress *progress)
        : m_path(path)
        , m_reader(reader)
        , m_progress(progress)
    {
        m_helper.setProcessChannelMode(QProcess::SeparateChannels);
        m_helper.setStandardInputFile(QProcess::nullDevice());
        m_helper.start(XlsReader::helperPath(), arguments, QIODevice::ReadOnly);
        ++g_runs;
    }
    ~HelperRun()
    {
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.kill();
            m_helper.waitForFinished(5000);
        }
    }
    HelperRun(const HelperRun &) = delete;
    HelperRun &operator=(const HelperRun &) = delete;

    Ended wait()
    {
        m_quiet.start();
        if (!QCoreApplication::instance())
            return waitBlocking();
        // Whether the helper runs is known at once (its start is no wait).
        if (!m_helper.waitForStarted(30000) && m_helper.error() == QProcess::FailedToStart)
            m_ended = Ended::NotStarted;
        // The window goes on drawing; the operator's input waits, and goes
        // to the notice once it is told. The helper's answer is read as it
        // comes (polled: a wait handles no socket).
        Wait::Steps steps;
        steps.pollMs = 10;
        steps.over = [this] {
            if (m_ended != Ended::Running)
                return true;
            if (m_helper.state() != QProcess::NotRunning)
                m_helper.waitForReadyRead(0);
            take();
            if (m_ended == Ended::Running && m_helper.state() == QProcess::NotRunning)
                finish(Ended::Finished);
            if (m_ended != Ended::Running)
                return true;
            const qint64 quiet = m_quiet.elapsed();
            if (quiet >= XlsReader::waits().giveUpAfterMs) {
                finish(Ended::GaveUp);
            } else if (XlsReader::waits().tellAfterMs >= 0 && quiet >= XlsReader::waits().tellAfterMs && !m_told
                       && !m_notice && qobject_cast<QApplication *>(QCoreApplication::instance())) {
                m_told = true;
                tell();
            }
            return m_ended != Ended::Running;
        };
        steps.cancelled = [this] { return m_notice && m_notice->cancelled(); };
        if (Wait::run(steps) == Wait::Cancelled && m_ended == Ended::Running)
            m_ended = Ended::Cancelled;
        if (m_notice)
            m_notice->close();
        m_notice.reset();
        if (m_ended == Ended::Finished)
            take();
        return m_ended;
    }

    QProcess &helper() { return m_helper; }

private:
    void finish(Ended how)
    {
        if (m_ended == Ended::Running)
            m_ended = how;
        close();
    }
    // Closes the notice, if it is shown.
    void close()
    {
        if (m_notice)
            m_notice->close();
    }

    // Takes in what the helper wrote: a helper that answers is no longer
    // told as one that waits.
    void take()
    {
        // (A step of the progress handles events, which may bring more of
        // the answer: that is taken after it.)
        if (m_stepping)
            return;
        for (;;) {
            const QByteArray bytes = m_helper.readAllStandardOutput();
            if (bytes.isEmpty())
                return;
            m_quiet.restart();
            if ((m_ended == Ended::Running || m_ended == Ended::Finished)
                && !m_reader->feed(bytes.constData(), bytes.size())) {
                m_ended = Ended::Refused;
                close();
                return;
            }
            if (m_notice)
                close();
            if (!m_progress || m_ended != Ended::Running)
                return;
            m_stepping = true;
            const bool goOn = m_progress->step(m_reader->frames(), -1);
            m_stepping = false;
            if (!goOn) {
                finish(Ended::Stopped);
                return;
            }
        }
    }

    // Tells the operator that the helper waits on its file, and offers to
    // stop waiting.
    void tell()
    {
        m_notice = std::make_unique<WaitNotice>(
            tr_("Reading the workbook"),
            tr_("The workbook %1 has not answered for %2 seconds: it may lie on a share or a drive that does not "
                "answer. The program waits for it for up to %3 seconds.")
                .arg(QFileInfo(m_path).fileName())
                .arg((XlsReader::waits().tellAfterMs + 999) / 1000)
                .arg((XlsReader::waits().giveUpAfterMs + 999) / 1000));
        m_notice->show();
        if (m_notice->cancelled())
            finish(Ended::Cancelled);
    }

    // Without an event loop: waits in steps, the same limit in force.
    Ended waitBlocking()
    {
        if (!m_helper.waitForStarted(30000))
            return Ended::NotStarted;
        while (m_ended == Ended::Running) {
            if (m_helper.waitForReadyRead(100))
                take();
            if (m_ended != Ended::Running)
                break;
            if (m_helper.state() == QProcess::NotRunning)
                m_ended = Ended::Finished;
            else if (Wait::ending())
                m_ended = Ended::Cancelled;
            else if (m_quiet.elapsed() >= XlsReader::waits().giveUpAfterMs)
                m_ended = Ended::GaveUp;
        }
        if (m_ended == Ended::Finished)
            take();
        return m_ended;
    }

    QProcess m_helper;
    QString m_path;
    XlsFile::ReplyReader *m_reader;
    RowProgress *m_progress;
    bool m_stepping = false;
    QElapsedTimer m_quiet; // since the helper last said something
    Ended m_ended = Ended::Running;
    std::unique_ptr<WaitNotice> m_notice;
    bool m_told = false;
};

// Asks the helper about the workbook at path (for sheet's cells, or for the
// sheet names when sheet is null), its answer going to reader.
bool ask(const QStringList &arguments, const QString &path, const QString &sheet, XlsFile::ReplyReader *reader,
         QString *error, bool *unanswered, RowProgress *progress = nullptr)
{
    if (unanswered)
        *unanswered = false;
    const QString file = QFileInfo(path).fileName();
    const QString key = g_scopes > 0 ? unansweredKey(path) : QString();
    const auto told = g_unanswered.constFind(key);
    if (g_scopes > 0 && told != g_unanswered.constEnd()) {
        if (error)
            *error = told.value();
        if (unanswered)
            *unanswered = true;
        return false;
    }
    HelperRun run(arguments, path, reader, progress);
    const Ended ended = run.wait();
    QProcess &helper = run.helper();
    QString why;
    switch (ended) {
    case Ended::NotStarted:
        why = tr_("The .xls reader %1 could not be started (%2), so the workbook %3 cannot be read.")
                  .arg(XlsReader::helperPath(), helper.errorString(), file);
        break;
    case Ended::Cancelled:
    case Ended::GaveUp:
        why = ended == Ended::Cancelled
                  ? tr_("The wait for the workbook %1 was cancelled: it did not answer.").arg(file)
                  : tr_("The workbook %1 did not answer for %2 seconds: it may lie on a share or a drive that "
                        "does not answer.")
                        .arg(file)
                        .arg((XlsReader::waits().giveUpAfterMs + 999) / 1000);
        if (g_scopes > 0)
            g_unanswered.insert(key, why);
        if (unanswered)
            *unanswered = true;
        break;
    case Ended::Refused:
        why = reader->damaged() ? damagedReplyText(file) : reader->reason();
        break;
    case Ended::Stopped:
        break; // no reason: the operator stopped it
    case Ended::Running:
    case Ended::Finished: {
        const bool done = helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
        if (done && reader->ended()) {
            XlsFile::Reply reply;
            reply.ok = reader->ok();
            reply.error = reader->reason();
            return XlsReader::outcome(reply, path, sheet, error);
        }
        const QString stderrLine = lastLine(helper.readAllStandardError());
        // (For a process that ended by a signal, QProcess gives the signal
        // as its exit code.)
        const int signal = helper.exitStatus() == QProcess::CrashExit ? helper.exitCode() : 0;
        if (done) {
            why = damagedReplyText(file);
        } else if (helper.exitStatus() == QProcess::NormalExit) {
            // Its libraries missing, or another reason it could not run.
            why = tr_("The .xls reader %1 could not run (%2), so the workbook %3 cannot be read.")
                      .arg(XlsReader::helperPath(),
                           stderrLine.isEmpty() ? tr_("exit code %1").arg(helper.exitCode()) : stderrLine, file);
        } else if (signal == SIGABRT && stderrLine.contains(QLatin1String("bad_alloc"))) {
            why = tr_("The workbook %1 needs more than the %2 MB of memory the .xls reader may use.")
                      .arg(file)
                      .arg(XlsFile::HelperMemory >> 20);
        } else {
            why = tr_("The .xls reader %1 crashed (%2) while reading the workbook %3, which cannot be read.")
                      .arg(XlsReader::helperPath(),
                           signal > 0 ? QString::fromLocal8Bit(strsignal(signal)) : helper.errorString(), file);
        }
        break;
    }
    }
    if (error)
        *error = why;
    return false;
}

} // namespace

XlsReader::AnswerScope::AnswerScope()
{
    ++g_scopes;
}

XlsReader::AnswerScope::~AnswerScope()
{
    if (--g_scopes == 0)
        g_unanswered.clear();
}

XlsReader::Waits XlsReader::waits()
{
    return g_waits.get();
}

void XlsReader::setWaits(const Waits &waits)
{
    g_waits.set(waits);
}

void XlsReader::resetWaits()
{
    g_waits.reset();
}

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

bool XlsReader::sheetNames(const QString &path, QStringList *names, QString *error, bool *unanswered)
{
    QStringList read;
    TableData none;
    XlsFile::ReplyReader reader(&none, &read);
    if (!ask({QStringLiteral("names"), path}, path, QString(), &reader, error, unanswered))
        return false;
    if (read.isEmpty()) {
        // Every workbook has a sheet: an answer without one is no answer.
        if (error)
            *error = damagedReplyText(QFileInfo(path).fileName());
        return false;
    }
    *names = read;
    return true;
}

bool XlsReader::readSheet(const QString &path, const QString &sheet, TableData *table, QString *error, int rows,
                          TableData::RowSink *sink, bool *unanswered, RowProgress *progress)
{
    QStringList arguments{QStringLiteral("sheet"), path, sheet};
    if (rows >= 0)
        arguments << QString::number(rows);
    // Rows are held here only without a sink, and only kept when the whole
    // sheet was read.
    TableData read;
    read.cells = table->cells;
    XlsFile::ReplyReader reader(&read, nullptr, sink);
    if (!ask(arguments, path, sheet.isNull() ? QStringLiteral("") : sheet, &reader, error, unanswered, progress))
        return false;
    table->header = read.header;
    table->rows = read.rows;
    table->cells = read.cells;
    return true;
}
