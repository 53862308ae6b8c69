#pragma once

// Small things every device stand-in needs: where its state lives, how its
// journal names threads and secrets, and how it writes its files.

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariant>

// Each device library keeps its own copy of the kit, unseen from outside.
#pragma GCC visibility push(hidden)

namespace devicekit {

// A value of the program's settings file ("Device/Folder", ...).
QVariant setting(const QString &key, const QVariant &fallback = QVariant());
// The state folder the settings name: "Device/Folder", default
// "<AppDataLocation>/devices".
QString configuredStateFolder();

// A tag for the calling thread: "main" for the application's thread, else
// "thread-<id>".
QString threadTag();
// The calling thread's id as a number.
unsigned long long threadNumber();

// Masked forms of secrets for journals: "<key:12>", "<pin:6>", "<track1:37>".
QString masked(const QString &kind, int length);
QString masked(const QString &kind, const QString &secret);

// "<stateFolder>/devices.ini": the configuration of every device.
QString devicesIni(const QString &stateFolder);

// Writes a whole file or nothing (QSaveFile); false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes);

// The folder a device keeps its state in: the one its control API set,
// else the fallback (the folder the settings name, or the folder of the
// device it follows). It holds "devices.ini", the configuration of every
// device, and one subfolder per device.
class StateFolder
{
public:
    using Fallback = QString (*)();
    explicit StateFolder(Fallback fallback = configuredStateFolder);

    // An empty path returns to the fallback.
    void set(const QString &path);
    QString path() const;

    QString devicesIni() const;
    // The folder of one device inside it, created on demand.
    QString subfolder(const QString &name) const;

private:
    mutable QMutex m_mutex;
    QString m_override;
    Fallback m_fallback;
};

} // namespace devicekit

#pragma GCC visibility pop
