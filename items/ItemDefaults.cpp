#include "items/ItemDefaults.h"

#include "core/AppSettings.h"
#include "core/SettingsGeneration.h"

#include <QHash>
#include <QMutexLocker>
#include <QStringBuilder>
#include <QStringList>

#include <functional>

namespace {

const QString kGroup = QStringLiteral("Item/Default/");

// The defaults as read, by "<type name>/<subgroup>/<key>", and the settings'
// change count they were read at. Reached with the settings' access mutex
// held (the print worker makes items too).
QHash<QString, QVariant> s_defaults;
quint64 s_readAt = 0;
bool s_read = false;
int s_readings = 0;

QString keyOf(const QString &typeName, const QString &subgroup, const QString &key)
{
    return typeName % QLatin1Char('/') % subgroup % QLatin1Char('/') % key;
}

// The kept defaults, read again when the settings changed since.
const QHash<QString, QVariant> &current()
{
    const quint64 count = SettingsGeneration::current();
    if (s_read && s_readAt == count)
        return s_defaults;
    s_defaults.clear();
    // Every key below the group, at any depth ("<type name>/<subgroup>/<key>").
    const std::function<void(const QString &)> readBelow = [&readBelow](const QString &below) {
        QStringList groups;
        {
            const AppSettings::Group group(kGroup + below);
            const QStringList keys = group.childKeys();
            for (const QString &key : keys)
                s_defaults.insert(below + key, group.value(key));
            groups = group.childGroups();
        }
        for (const QString &name : qAsConst(groups))
            readBelow(below + name + QLatin1Char('/'));
    };
    readBelow(QString());
    s_read = true;
    s_readAt = count;
    ++s_readings;
    return s_defaults;
}

} // namespace

QVariant ItemDefaults::value(const QString &typeName, const QString &subgroup, const QString &key,
                             const QVariant &fallback)
{
    AppSettings::instance();
    QMutexLocker lock(&AppSettings::accessMutex());
    return current().value(keyOf(typeName, subgroup, key), fallback);
}

void ItemDefaults::setValue(const QString &typeName, const QString &subgroup, const QString &key,
                            const QVariant &value)
{
    AppSettings::instance();
    QMutexLocker lock(&AppSettings::accessMutex());
    // Kept up to date in place when nothing else changed the settings since
    // they were read.
    const bool wasCurrent = s_read && s_readAt == SettingsGeneration::current();
    AppSettings::setValue(kGroup + typeName + QLatin1Char('/') + subgroup, key, value);
    if (!wasCurrent)
        return;
    // What the store keeps, as a later reading would find it.
    s_defaults.insert(keyOf(typeName, subgroup, key),
                      AppSettings::value(kGroup + typeName + QLatin1Char('/') + subgroup, key));
    s_readAt = SettingsGeneration::current();
}

int ItemDefaults::readings()
{
    QMutexLocker lock(&AppSettings::accessMutex());
    return s_readings;
}
