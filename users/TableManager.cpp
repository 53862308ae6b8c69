#include "users/TableManager.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "users/ManagementGuard.h"
#include "users/UsersChange.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QtDebug>

void TableManager::setTableModel(QSqlTableModel *model,
                                 const QList<std::pair<const char *, const char *>> &captions)
{
    if (!model)
        return;
    m_model = model;
    const QSqlRecord record = model->record();
    for (int c = 0; c < record.count(); ++c) {
        const QString field = record.fieldName(c);
        QString caption = field;
        for (const auto &pair : captions) {
            if (field == QLatin1String(pair.first))
                caption = tr_(pair.second);
        }
        model->setHeaderData(c, Qt::Horizontal, caption, Qt::EditRole);
    }
}

QStringList TableManager::columnNames() const
{
    QStringList names;
    if (!m_model)
        return names;
    const QSqlRecord record = m_model->record();
    for (int c = 0; c < record.count(); ++c)
        names << record.fieldName(c);
    return names;
}

int TableManager::rowCount() const
{
    if (!m_model)
        return 0;
    while (m_model->canFetchMore())
        m_model->fetchMore();
    return m_model->rowCount();
}

int TableManager::findRowBy(const QString &column, const QString &text) const
{
    if (!m_model)
        return -2;
    const int c = m_model->fieldIndex(column);
    if (c < 0)
        return -2;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (m_model->data(m_model->index(row, c)).toString() == text) {
            qDebug() << "Found value" << column << "at row" << row;
            return row;
        }
    }
    return -1;
}

QVariant TableManager::value(int row, const QString &column) const
{
    if (!m_model)
        return QVariant();
    const int c = m_model->fieldIndex(column);
    if (c < 0) {
        qDebug().noquote() << "Header " + column + " not found in model";
        return QVariant();
    }
    const QVariant v = m_model->data(m_model->index(row, c));
    if (!v.isValid())
        qDebug() << "Data in row" << row << "and column" << column << "is not valid";
    return v;
}

int TableManager::saveRow(int row, const char *what, const std::function<void()> &insert,
                          const std::function<void(int)> &update)
{
    if (row == -2) {
        qDebug("%s: rowIndex = -2 ", what);
        return -2;
    }
    if (row == -1) {
        insert();
        return 0;
    }
    update(row);
    return row;
}

void TableManager::putCell(int row, const QString &column, const QVariant &value)
{
    const int c = m_model->fieldIndex(column);
    if (c >= 0)
        m_model->setData(m_model->index(row, c), value, Qt::EditRole);
}

QString TableManager::deleteNamedRow(int row, const QString &column, const char *title,
                                     const char *builtInRefusal, const char *question,
                                     const std::function<bool(const QString &)> &allowed,
                                     const std::function<void(const QString &)> &alongside, QString *failure)
{
    if (failure)
        failure->clear();
    if (!m_model || row < 0 || row >= rowCount())
        return QString();
    const QString name = value(row, column).toString();
    if (name == QLatin1String("ADMINISTRATOR")) {
        UiPrompt::warning(nullptr, tr_(title), tr_(builtInRefusal));
        return QString();
    }
    if (UiPrompt::question(nullptr, tr_(title), QStringLiteral("%1 %2?").arg(tr_(question), name),
                           QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return QString();
    // The guard reads the tables inside the change that writes them.
    UsersChange change(m_model->database());
    if (change.ok() && !allowed(name)) {
        change.cancel();
        UiPrompt::warning(nullptr, tr_(title), ManagementGuard::refusalText());
        return QString();
    }
    // Without the change the row is not removed: the model would delete it
    // at once, outside any transaction.
    if (change.ok()) {
        m_model->removeRow(row);
        change.submitAll(m_model);
        // What goes with the row is written against the table without it.
        if (change.ok() && !m_model->select())
            change.fail(m_model->lastError().text());
        if (change.ok() && alongside)
            alongside(name);
    }
    if (!change.commit()) {
        if (failure)
            *failure = change.errorText().isEmpty() ? m_model->lastError().text() : change.errorText();
        return QString();
    }
    m_model->select();
    return name;
}
