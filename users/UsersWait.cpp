#include "users/UsersWait.h"

#include "core/AppTranslation.h"
#include "core/Wait.h"

#include <QElapsedTimer>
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
    std::unique_ptr<QProgressDialog> notice;
    int busyAttempts = 1;
    Wait::Steps steps;
    steps.clock = [] { return now(); };
    steps.giveUpAfterMs = patience == Brief ? NoticeAfterMs : WaitMs;
    steps.pollMs = RetryMs;
    if (patience == Patient) {
        steps.tellAfterMs = NoticeAfterMs;
        steps.tell = [&notice, parent] {
            notice.reset(new QProgressDialog(noticeText(), tr_("Cancel"), 0, 0, parent));
            notice->setWindowTitle(tr_("Users database"));
            notice->setWindowModality(Qt::ApplicationModal);
            notice->setMinimumDuration(0);
            notice->setAutoClose(false);
            notice->setAutoReset(false);
            Wait::markNotice(notice.get());
            notice->show();
        };
    }
    // The first poll comes before any round of events: the attempt made
    // above is its answer. Each later one is after a round: the operator
    // may have cancelled meanwhile.
    bool first = true;
    bool cancelled = false;
    steps.over = [&] {
        if (first) {
            first = false;
            return false;
        }
        if (s_observer)
            s_observer(notice.get(), busyAttempts);
        if (notice && notice->wasCanceled()) {
            cancelled = true;
            return true;
        }
        result = attempt();
        if (result == Busy)
            ++busyAttempts;
        return result != Busy;
    };
    // Given up: still Busy. The program asked to end ends it as cancelled.
    if (Wait::run(steps) == Wait::Cancelled || cancelled)
        result = Cancelled;
    notice.reset();
    --s_waiting;
    return result;
}
