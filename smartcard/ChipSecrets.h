#pragma once

#include <QString>
#include <QStringList>

// Card keys and PINs that the program keeps in its settings (the saved key
// and PIN lists, the remembered PINs) are stored in protected form for the
// current user (see ProtectedValue); a plain value found under such a key is
// still accepted when read. A protected value that cannot be opened (another
// user's, or a lost key file) reads as the default. When the key file
// cannot be used, a write stores nothing, the earlier value stays, and the
// write gives false with the reason (for the operator) in *reason.
namespace ChipSecrets {

QStringList readList(const QString &group, const QString &key, const QStringList &defaults);
bool writeList(const QString &group, const QString &key, const QStringList &list, QString *reason = nullptr);
QString readText(const QString &group, const QString &key, const QString &defaultValue);
bool writeText(const QString &group, const QString &key, const QString &value, QString *reason = nullptr);

} // namespace ChipSecrets
