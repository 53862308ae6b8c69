#include "smartcard/ChipSecrets.h"

#include "core/AppSettings.h"
#include "core/ProtectedValue.h"

#include <QVariant>

namespace {

// The stored value as text: opened when protected, as it stands when plain.
bool storedText(const QString &group, const QString &key, QVariant *plainValue, QString *opened)
{
    const QVariant stored = AppSettings::value(group, key);
    if (!stored.isValid())
        return false;
    if (stored.type() == QVariant::String && ProtectedValue::isProtected(stored.toString())) {
        bool ok = false;
        *opened = ProtectedValue::unprotectText(stored.toString(), &ok);
        return ok;
    }
    *plainValue = stored;
    return true;
}

} // namespace

QStringList ChipSecrets::readList(const QString &group, const QString &key, const QStringList &defaults)
{
    QVariant plain;
    QString opened;
    if (!storedText(group, key, &plain, &opened))
        return defaults;
    if (plain.isValid())
        return plain.toStringList();
    return opened.isEmpty() ? QStringList() : opened.split(QLatin1Char(','));
}

void ChipSecrets::writeList(const QString &group, const QString &key, const QStringList &list)
{
    AppSettings::setValue(group, key, ProtectedValue::protect(list.join(QLatin1Char(','))));
}

QString ChipSecrets::readText(const QString &group, const QString &key, const QString &defaultValue)
{
    QVariant plain;
    QString opened;
    if (!storedText(group, key, &plain, &opened))
        return defaultValue;
    return plain.isValid() ? plain.toString() : opened;
}

void ChipSecrets::writeText(const QString &group, const QString &key, const QString &value)
{
    AppSettings::setValue(group, key, ProtectedValue::protect(value));
}
