#include "smartcard/ChipSecrets.h"

#include "core/AppSettings.h"
#include "core/ProtectedValue.h"

#include <QVariant>
#include <QtDebug>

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

namespace {

// Stores the protected form; without a usable key file nothing is stored
// and the earlier value stays (an empty value would read as no keys).
void storeProtected(const QString &group, const QString &key, const QString &plain)
{
    const QString sealed = ProtectedValue::protect(plain);
    if (sealed.isEmpty()) {
        qWarning("%s/%s was not saved: the user's key file cannot be used.", qPrintable(group), qPrintable(key));
        return;
    }
    AppSettings::setValue(group, key, sealed);
}

} // namespace

void ChipSecrets::writeList(const QString &group, const QString &key, const QStringList &list)
{
    storeProtected(group, key, list.join(QLatin1Char(',')));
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
    storeProtected(group, key, value);
}
