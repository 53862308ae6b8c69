#pragma once

#include <QByteArray>
#include <QString>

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

// Writes the bytes to a new file beside path and renames it over path once
// all of them are on disk, so that a reader sees the old file or the new one
// and never a part. A target that exists and is not a regular file, a link
// included, is refused before anything is written; the rename replaces the
// name itself, so a link put in its place meanwhile is replaced and its
// target never written. The new file keeps the old one's permissions (a new
// one gets the usual ones). There is no writing in place: in a folder that
// may not be written the write fails with the system's reason.
bool replace(const QString &path, const QByteArray &data, QString *errorText = nullptr);

// Whether a file may be written at path: it is missing or a regular file.
// Otherwise *errorText (when given) receives the translated reason. Every
// writer of a path the user chose asks this before opening it, so that a
// write never waits on a pipe or lands in a device.
bool isWritableTarget(const QString &path, QString *errorText = nullptr);

} // namespace SafeFile
