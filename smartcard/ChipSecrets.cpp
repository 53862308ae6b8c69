/*
 * Reads and writes card keys and PINs kept in the settings. storedText fetches a value and opens
 * it when ProtectedValue marks it as protected. Writes go through storeProtected, which stores
 * nothing when protection fails and then asks keyFileProblem for a reason. A list is kept as one
 * comma-joined text.
 */
#include "smartcard/ChipSecrets.h"

#include "core/AppSettings.h"
#include "core/ProtectedValue.h"

#include <QFileInfo>
#include <QVariant>
#include <QtDebug>

namespace {

// The stored value as text: opened when protected, as it stands when plain.
bool storedText(const QString &group, const QString &key, QVariant *plainValue, QString *opened)
{
    const QVariant stored = AppSettings::value(group, key);
    // A key with no stored value reads as the caller's default, the same as a protected value that
    // cannot be opened.
    if (!stored.isValid())
        return false;
    // Only a string can be opened. Any other stored type, or a string without the protected form,
    // goes back untouched through plainValue.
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
    // plain is valid only when the stored value was not protected; otherwise opened holds the
    // text.
    if (plain.isValid())
        return plain.toStringList();
    // An empty opened text gives an empty list rather than one empty item; "A,B" gives two items.
    return opened.isEmpty() ? QStringList() : opened.split(QLatin1Char(','));
}

namespace {

// Why the user's key file cannot be used.
QString keyFileProblem()
{
    const QString path = ProtectedValue::keyFilePath();
    const QFileInfo info(path);
    // The checks run in this order: missing, a link or not a regular file, open to other users,
    // unreadable. When none of them applies, the reason stays general.
    if (!info.exists())
        return QStringLiteral("The key file %1 cannot be created.").arg(path);
    if (info.isSymLink() || !info.isFile())
        return QStringLiteral("The key file %1 is not a regular file.").arg(path);
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                              | QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        return QStringLiteral("The key file %1 can be used by other users.").arg(path);
    if (!info.isReadable())
        return QStringLiteral("The key file %1 cannot be read.").arg(path);
    return QStringLiteral("The key file %1 cannot be used.").arg(path);
}

// Stores the protected form; without a usable key file nothing is stored
// and the earlier value stays (an empty value would read as no keys).
bool storeProtected(const QString &group, const QString &key, const QString &plain, QString *reason)
{
    const QString sealed = ProtectedValue::protect(plain);
    // An empty protected form is taken as failure.
    if (sealed.isEmpty()) {
        qWarning("%s/%s was not saved: the user's key file cannot be used.", qPrintable(group), qPrintable(key));
        if (reason)
            *reason = keyFileProblem();
        return false;
    }
    AppSettings::setValue(group, key, sealed);
    return true;
}

} // namespace

bool ChipSecrets::writeList(const QString &group, const QString &key, const QStringList &list, QString *reason)
{
    return storeProtected(group, key, list.join(QLatin1Char(',')), reason);
}

QString ChipSecrets::readText(const QString &group, const QString &key, const QString &defaultValue)
{
    QVariant plain;
    QString opened;
    if (!storedText(group, key, &plain, &opened))
        return defaultValue;
    return plain.isValid() ? plain.toString() : opened;
}

bool ChipSecrets::writeText(const QString &group, const QString &key, const QString &value, QString *reason)
{
    return storeProtected(group, key, value, reason);
}
