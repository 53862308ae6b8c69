#include "DeviceKit.h"
#include "DeviceJournal.h"

#include "core/IniFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

namespace devicekit {

QVariant setting(const QString &key, const QVariant &fallback)
{
    // The program's settings file, read by the program's own reader: only
    // a regular file of this account (no link), opened without waiting on
    // it (a FIFO there holds no device), and whole or not at all (a value
    // that claims more than it holds is never decoded).
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/Halvex/TOMBRA.ini");
    IniFile::Values values;
    // The file is read on every call. Any outcome but Read gives the fallback.
    if (IniFile::read(path, IniFile::OwnFileOnly, &values) != IniFile::Read)
        return fallback;
    return values.value(IniFile::normalizedKey(key), fallback);
}

QString configuredStateFolder()
{
    return setting(QStringLiteral("Device/Folder"),
                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/devices"))
        .toString();
}

QString threadTag()
{
    QThread *current = QThread::currentThread();
    if (QCoreApplication::instance() && current == QCoreApplication::instance()->thread())
        return QStringLiteral("main");
    // The tag is the address of the QThread object in hex. It differs from threadNumber, which
    // gives the native thread id.
    return QStringLiteral("thread-%1").arg(reinterpret_cast<quintptr>(current), 0, 16);
}

unsigned long long threadNumber()
{
    return static_cast<unsigned long long>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QString masked(const QString &kind, int length)
{
    // For example, masked("pin", 6) gives "<pin:6>".
    return QStringLiteral("<%1:%2>").arg(kind).arg(length);
}

QString masked(const QString &kind, const QString &secret)
{
    return masked(kind, secret.size());
}

QString devicesIni(const QString &stateFolder)
{
    return stateFolder + QStringLiteral("/devices.ini");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // QSaveFile writes to a temporary file and replaces path only on commit. A failed write makes
    // commit return false and leaves the old file in place.
    return file.commit();
}

void appendJournalLine(const QString &folder, const QString &line)
{
    QFile file(folder + QStringLiteral("/journal.log"));
    // The file is opened once for each line. When it cannot be opened, the line is dropped without
    // notice.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << ' ' << line << '\n';
}

// ---------------------------------------------------------------------------

StateFolder::StateFolder(Fallback fallback)
    : m_fallback(fallback)
{
}

void StateFolder::set(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_override = path;
}

QString StateFolder::path() const
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_override.isEmpty())
            return m_override;
    }
    // The fallback runs after the lock is released, so a slow settings read does not hold up
    // set().
    return m_fallback();
}

QString StateFolder::devicesIni() const
{
    return devicekit::devicesIni(path());
}

QString StateFolder::subfolder(const QString &name) const
{
    const QString folder = path() + QLatin1Char('/') + name;
    // The result of mkpath is not checked, so the path is returned even when the folder could not
    // be made.
    QDir().mkpath(folder);
    return folder;
}

} // namespace devicekit
