#include "users/UsersChange.h"

#include "core/AppTranslation.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QtDebug>

namespace {
UsersChange *s_current = nullptr;
std::function<bool(const QString &)> s_faultInjector;
} // namespace

void UsersChange::setFaultInjector(std::function<bool(const QString &table)> injector)
{
    s_faultInjector = std::move(injector);
}

UsersChange::UsersChange(const QSqlDatabase &db) : m_db(db)
{
    if (s_current) {
        m_outer = s_current;
        return;
    }
    s_current = this;
    // Without a transaction nothing is written: the writes could not be
    // undone together. The write lock is taken now, not at the first write,
    // so that what the change reads first is still so when it writes.
    if (!m_db.isOpen()) {
        m_failed = true;
        m_error = tr_("The users database is not open");
        return;
    }
    QSqlQuery begin(m_db);
    m_open = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!m_open) {
        m_failed = true;
        m_error = begin.lastError().text();
    }
}

UsersChange::~UsersChange()
{
    if (m_outer)
        return;
    if (!m_finished)
        rollBack();
}

UsersChange *UsersChange::root()
{
    return m_outer ? m_outer : this;
}

const UsersChange *UsersChange::root() const
{
    return m_outer ? m_outer : this;
}

bool UsersChange::ok() const
{
    return !root()->m_failed;
}

QString UsersChange::errorText() const
{
    return root()->m_error;
}

void UsersChange::fail(const QString &reason)
{
    UsersChange *r = root();
    if (!r->m_failed) {
        r->m_failed = true;
        r->m_error = reason;
    }
}

void UsersChange::cancel()
{
    if (m_outer) {
        fail(QString());
        return;
    }
    if (!m_finished) {
        m_failed = true;
        rollBack();
    }
}

bool UsersChange::submitAll(QSqlTableModel *model)
{
    return write(model, true);
}

bool UsersChange::submitRow(QSqlTableModel *model)
{
    return write(model, false);
}

bool UsersChange::write(QSqlTableModel *model, bool all)
{
    UsersChange *r = root();
    if (!r->m_models.contains(model))
        r->m_models.append(model);
    if (r->m_failed)
        return false;
    if (s_faultInjector && s_faultInjector(model->tableName())) {
        fail(QStringLiteral("A write to %1 was refused").arg(model->tableName()));
        return false;
    }
    if (all ? model->submitAll() : model->submit())
        return true;
    fail(model->lastError().text());
    return false;
}

bool UsersChange::commit()
{
    if (m_outer)
        return ok();
    if (m_finished)
        return !m_failed;
    if (!m_failed) {
        if (m_db.commit()) {
            m_finished = true;
            m_open = false;
            s_current = nullptr;
            return true;
        }
        m_failed = true;
        m_error = m_db.lastError().text();
        qWarning().noquote() << "The users database could not commit a change:" << m_error;
    }
    rollBack();
    return false;
}

void UsersChange::rollBack()
{
    m_finished = true;
    s_current = nullptr;
    if (m_open && !m_db.rollback())
        qWarning().noquote() << "The users database could not roll back a change:" << m_db.lastError().text();
    m_open = false;
    // The models hold what was written (or meant to be): they show the
    // tables as they are again.
    for (const QPointer<QSqlTableModel> &model : qAsConst(m_models)) {
        if (model) {
            model->revertAll();
            model->select();
        }
    }
}
