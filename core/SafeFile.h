#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writing a whole file so that a failed or interrupted write leaves the old
// file as it was.
namespace SafeFile {

// Writes the bytes beside the file and puts them in its place only when all
// of them are on disk. A file that may be written in a folder that may not
// is written in place instead (then a failure part-way leaves it cut short).
// On failure *errorText (when given) receives the system's reason, also for
// a write that stopped part-way ("No space left on device").
// A target that exists and is not a regular file (a FIFO, a device, a
// folder; a link is followed) is refused before anything is opened.
bool write(const QString &path, const QByteArray &data, QString *errorText = nullptr);

// Whether a file may be written at path: it is missing or a regular file.
// Otherwise *errorText (when given) receives the translated reason. Every
// writer of a path the user chose asks this before opening it, so that a
// write never waits on a pipe or lands in a device.
bool isWritableTarget(const QString &path, QString *errorText = nullptr);

// Where the file system has no unnamed temporary files (vfat, a network
// share), write() puts the bytes into a file named as the target with a dot
// and six letters ("card.tmb.aBcDeF") and renames it at the end; a write
// that is killed on the way leaves that file behind. This removes such
// leftovers beside path: files of exactly that name form, regular files
// (a link is never followed and never removed), owned by this user, not
// held by a write still running, whose first bytes (at most 16) `isOurs`
// accepts. Returns how many were removed.
int removeLeftovers(const QString &path, const std::function<bool(const QByteArray &start)> &isOurs);

} // namespace SafeFile
