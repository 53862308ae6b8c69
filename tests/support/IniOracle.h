#pragma once

// What Qt's own settings reader makes of INI bytes, as the oracle for the
// program's reader: the bytes go to a file of a name never used before, so
// that no parse Qt keeps for a name (checked by size and time only) stands
// in for them.

#include "core/IniFile.h"

#include <QDataStream>
#include <QFile>
#include <QSettings>
#include <QString>

namespace IniOracle {

inline IniFile::Values qtReading(const QByteArray &bytes, const char *codec, const QString &folder)
{
    static int serial = 0;
    const QString path = folder + QStringLiteral("/oracle-%1.ini").arg(++serial);
    IniFile::Values values;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {{QStringLiteral("oracle"), QStringLiteral("cannot write %1").arg(path)}};
    }
    {
        QSettings direct(path, QSettings::IniFormat);
        if (codec)
            direct.setIniCodec(codec);
        const QStringList keys = direct.allKeys();
        for (const QString &key : keys)
            values.insert(key, key.isEmpty() ? QVariant() : direct.value(key));
    }
    QFile::remove(path);
    return values;
}

// The bytes Qt's own settings write for these values (keys in their normal
// form), into a file of a new name.
inline QByteArray qtWriting(const IniFile::Values &values, const QString &folder)
{
    static int serial = 0;
    const QString path = folder + QStringLiteral("/written-%1.ini").arg(++serial);
    {
        QSettings direct(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            direct.setValue(it.key(), it.value());
    }
    // No values, no file.
    QFile file(path);
    const QByteArray bytes = !file.exists() ? QByteArray()
                             : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                               : QByteArray("cannot read");
    file.close();
    QFile::remove(path);
    return bytes;
}

// A value as its stream bytes: equal values compare equal whatever their
// type's own comparison (a NaN) says.
inline QByteArray streamed(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

// Empty when both hold the same keys with the same values, else the first
// difference.
inline QString difference(const IniFile::Values &ours, const IniFile::Values &qt)
{
    if (ours.keys() != qt.keys())
        return QStringLiteral("keys differ: ours %1, Qt's %2")
            .arg(QStringList(ours.keys()).join(QLatin1Char('|')), QStringList(qt.keys()).join(QLatin1Char('|')));
    for (auto it = qt.cbegin(); it != qt.cend(); ++it) {
        if (streamed(ours.value(it.key())) != streamed(it.value()))
            return QStringLiteral("%1: ours %2, Qt's %3")
                .arg(it.key(), ours.value(it.key()).toString(), it.value().toString());
    }
    return QString();
}

} // namespace IniOracle
