/*
 * Implements the shared table helpers. The model-side readers work through the kept QSqlTableModel
 * and fetch every row before a scan. The two static readers query the database inside a
 * UsersChange and never touch the model. Until setTableModel has been given a model, each
 * model-side reader returns empty, zero, invalid or -2.
 */
#include "users/TableManager.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "users/ManagementGuard.h"
#include "users/UserName.h"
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
        // Every pair is checked, so a field listed twice gets the last caption listed for it.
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
    // A QSqlTableModel reads its rows in batches, and rowCount alone would count only the batches
    // read so far. A scan over that count would silently miss the rest of the table.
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
    // An exact match returns at once, even after an alike row was seen. For text "ANNA", rows
    // "АNNA" (Cyrillic first letter) at 0 and "ANNA" at 2 give 2; without row 2 they give 0.
    const int rows = rowCount();
    // The name as stored; else the first that shows alike.
    int alike = -1;
    for (int row = 0; row < rows; ++row) {
        const QString stored = m_model->data(m_model->index(row, c)).toString();
        if (stored == text)
            return row;
        if (alike < 0 && UserName::same(stored, text))
            alike = row;
    }
    // -1 when no row was exact or alike.
    return alike;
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
    // An invalid cell is only logged and returned as it is, so callers get an invalid QVariant.
    if (!v.isValid())
        qDebug() << "Data in row" << row << "and column" << column << "is not valid";
    return v;
}

QVariantMap TableManager::rowValues(int row) const
{
    QVariantMap values;
    // The bound is the model's own rowCount, without fetching more, so a row past what the model
    // has read so far gives an empty map.
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return values;
    const QSqlRecord record = m_model->record(row);
    for (int c = 0; c < record.count(); ++c)
        values.insert(record.fieldName(c), record.value(c));
    return values;
}

QVariantMap TableManager::storedRow(UsersChange &change, const QString &table, const QString &column,
                                    const QString &name)
{
    // The table and column names are the program's own, never operator text.
    return change.readRow(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, column), {name});
}

QString TableManager::storedAlike(UsersChange &change, const QString &table, const QString &column,
                                  const QString &name)
{
    // Reads the whole column inside the change and returns the first stored name, in result order,
    // that is the same name, spelled exactly as stored.
    for (const QVariantList &row : change.read(QStringLiteral("SELECT %2 FROM %1").arg(table, column))) {
        const QString stored = row.value(0).toString();
        if (UserName::same(stored, name))
            return stored;
    }
    return QString();
}

