#pragma once

#include <QString>

#include <sys/types.h>

struct stat;

// The file an open document holds: the one it was read from or last
// written to, which its next save replaces. Two documents of the program
// never hold one file, and nothing else the program writes replaces a file a
// document holds.
//
// A file is told by what it is, not by how its name is spelled. A name
// holds the file when it leads to the same place (the same folder, after
// links, and the same name: also while no file is there) or to the same
// file: through a symbolic link, a hard link, or a name the file was given
// since it was taken (renamed or moved). The file is kept open while it is
// held (only as a reference, not for reading), so that the system gives its
// identity to no other file meanwhile, even once the file is replaced or
// removed.
//
// Holders live on the GUI thread; whether a name is held can be asked from
// any thread.
class HeldFile
{
public:
    HeldFile() = default;
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // Takes the file at path (just read or written) in place of what was
    // held before.
    void hold(const QString &path);
    // Holds nothing (a document without a file).
    void release();
    bool isHolding() const { return !m_place.isEmpty(); }
    // The place held: the file's path, its folder's links resolved.
    QString place() const { return m_place; }

    enum Match {
        NotHeld,
        SamePlace, // the name leads to the place held
        SameFile,  // another name of the file held (a hard link, a new name)
    };
    // How the name at path names what is held.
    Match match(const QString &path) const;

    // The one rule: whether the file at path is held by a holder other
    // than `asker` (which may be null). The asker's own place is its own
    // whatever else a link makes of it, so a document's save of its file
    // is never refused for another. *reason (when given) tells the operator
    // which, without a final full stop.
    static bool heldByAnother(const QString &path, const HeldFile *asker, QString *reason = nullptr);

    // The place a name leads to: its links followed as a write follows
    // them, its folder made canonical; the same for every spelling of one
    // place, also where no file is.
    static QString placeOf(const QString &path);

private:
    // How a name whose place and file (when there is one) are given names
    // what is held.
    Match matches(const QString &place, const struct stat *file) const;

    QString m_place;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
