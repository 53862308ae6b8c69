#pragma once

#include <QByteArray>
#include <QString>

class QFile;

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

// Who may read a file opened for appending: as the umask allows, or only
// its user (a file that can hold keys, such as the card dump).
enum Privacy { Shared, Private };

// Opens the file at path for appending (created when missing) into file
// (not open yet), which then owns the descriptor. Only a regular file is
// opened: a link in its place, a FIFO, a device or a folder is refused with
// the writers' reason, and the check is made on the opened descriptor
// without waiting on it, so nothing put there in between is written to. A
// private file is created with mode 0600, an existing one of the user's is
// narrowed to it, and another account's is refused. On failure *errorText
// (when given) receives why.
bool openForAppend(const QString &path, QFile *file, Privacy privacy, QString *errorText = nullptr);

} // namespace SafeFile
