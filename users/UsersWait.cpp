#include "users/UsersWait.h"

#include "core/AppTranslation.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QTimer>

#include <memory>

namespace {
std::function<void(QWidget *, int)> s_observer;
std::function<qint64()> s_clock;
int s_waiting = 0;

qint64 now()
{
    if (s_clock)
        return s_clock();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}
} // namespace

void UsersWait::setObserver(std::function<void(QWidget *, int)> observer)
{
    s_observer = std::move(observer);
}

void UsersWait::setClock(std::function<qint64()> clock)
{
    s_clock = std::move(clock);
}

bool UsersWait::waiting()
{
    return s_waiting > 0;
}

bool UsersWait::isBusy(const QSqlError &error)
{
    // SQLITE_BUSY (5) and SQLITE_LOCKED (6), with or without an extended code.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

UsersWait::Result UsersWait::judge(const QSqlError &error)
{
    if (!error.isValid())
        return Done;
    return isBusy(error) ? Busy : Failed;
}

UsersWait::Result UsersWait::exec(const QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    return exec(query, sql, {}, error);
}

UsersWait::Result UsersWait::exec(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    // Nothing is run after a refused prepare: its error is the answer.
    bool ran = query.prepare(sql);
    if (ran) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ran = query.exec();
    }
    if (ran)
        return Done;
    const QSqlError failure = query.lastError();
    if (error)
        *error = failure.text();
    // A refusal without an error of the database's is a broken statement.
    return failure.isValid() ? judge(failure) : Failed;
}

QString UsersWait::noticeText()
{
    return tr_("Another program is changing the users database. Waiting for it to finish...");
}

UsersWait::Result UsersWait::run(QWidget *parent, const std::function<Result()> &attempt, Patience patience)
{
    Result result = attempt();
    if (result != Busy)
        return result;
    ++s_waiting;
    const qint64 start = now();
    std::unique_ptr<QProgressDialog> notice;
    const qint64 limit = patience == Brief ? NoticeAfterMs : WaitMs;
    int busyAttempts = 1;
    while (result == Busy) {
        if (!notice && patience == Patient && now() - start >= NoticeAfterMs) {
            notice.reset(new QProgressDialog(noticeText(), tr_("Cancel"), 0, 0, parent));
            notice->setWindowTitle(tr_("Users database"));
            notice->setWindowModality(Qt::ApplicationModal);
            notice->setMinimumDuration(0);
            notice->setAutoClose(false);
            notice->setAutoReset(false);
            notice->show();
        }
        QEventLoop loop;
        QTimer::singleShot(RetryMs, &loop, &QEventLoop::quit);
        // Until the notice shows, the operator's input waits. A loop that
        // ends otherwise than by its timer (the program is asked to end, by
        // a termination signal) gives the wait up.
        const bool ending = loop.exec(notice ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) != 0;
        if (s_observer)
            s_observer(notice.get(), busyAttempts);
        if (ending || (notice && notice->wasCanceled())) {
            result = Cancelled;
            break;
        }
        result = attempt();
        if (result == Busy) {
            ++busyAttempts;
            if (now() - start >= limit)
                break;
        }
    }
    notice.reset();
    --s_waiting;
    return result;
}
