#pragma once

#include <QString>

class QFile;

// Opening a file named from outside (a document, a picture, a data source)
// for reading, only when it is a regular file. The file is opened without
// blocking, so that a FIFO without a writer cannot hold the caller, and its
// type is taken from the open descriptor itself, so that nothing can be put
// in its place between the check and the reading. Depends on Qt Core only:
// the .xls helper process builds it in as well.
namespace RegularFile {

enum Result { Opened, NotRegular, OpenFailed };

// Whether a symbolic link in the file's place is followed (a link to a
// regular file then opens it) or refused as NotRegular: for files that hold
// secrets, and for a file that is read in order to be replaced.
enum Links { FollowLinks, RefuseLinks };

// Opens path read-only into file (not open yet), which then owns the
// descriptor; the descriptor blocks again for reading. Anything else than
// Opened leaves file closed; on OpenFailed *systemError (when given)
// receives the system's reason ("No such file or directory").
Result open(const QString &path, QFile *file, QString *systemError = nullptr, Links links = FollowLinks);

// What open() would give, without keeping the file open.
Result check(const QString &path, QString *systemError = nullptr, Links links = FollowLinks);

} // namespace RegularFile
