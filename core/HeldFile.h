#pragma once

#include <QString>

struct stat;

// The file an open document holds: the one it was read from or last
// written to, which its next save replaces. Two documents of the program
// never hold one file, and nothing else the program writes replaces a file a
// document holds.
//
// What is held is the document's place (its name, the folder's links
// resolved) and the file that is there now, whatever wrote it: a name holds
// the file when it leads to the same place (also while no file is there), or
// to the file at the held place through a symbolic link or a hard link. A
// file another program moved away from the held place is no longer the
// document's: its next save writes the place, not that file, so the file's
// new name is free.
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
    // While the holder's document is being saved to path, that place is
    // held too, so that no other save or write takes it meanwhile; an empty
    // path ends it. hold() keeps it.
    void reserve(const QString &path);
    bool isHolding() const { return !m_place.isEmpty(); }
    // The place held: the file's path, its folder's links resolved.
    QString place() const { return m_place; }

    enum Match {
        NotHeld,
        SamePlace, // the name leads to the place held
        SameFile,  // another name of the file at the place held (a hard link)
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

    // Puts the holder on the list of holders while it holds a place, and
    // takes it off once it holds none. Called with the list's lock held.
    void listed();

    QString m_place;
    QString m_reserved;
};
