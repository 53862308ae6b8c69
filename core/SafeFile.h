#pragma once

#include <QByteArray>
#include <QString>

// Writing a whole file so that a failed or interrupted write leaves the old
// file as it was.
namespace SafeFile {

// Writes the bytes beside the file and puts them in its place only when all
// of them are on disk. On failure *errorText (when given) receives the
// system's reason.
bool write(const QString &path, const QByteArray &data, QString *errorText = nullptr);

} // namespace SafeFile
