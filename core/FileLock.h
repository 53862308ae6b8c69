#pragma once

#include <QString>

// The advisory locks (flock) under which programs running at once read,
// merge and replace a file they share, so that no program's write is lost
// under another's. Waiting for another program's lock is bounded: a
// program that holds it for long (a stuck one) makes the wait fail, never
// hang. A lock that cannot be had is never taken for "no lock is possible
// here": whoever asked for it is refused, with the reason, and writes
// nothing.
namespace FileLock {

enum Result {
    Held,     // the lock is held
    Busy,     // another program held it for the whole wait
    Unusable, // it cannot be taken (see the reason)
};

// Takes the exclusive lock of an open descriptor (not owned), waiting up
// to waitMs for another program to let it go (0: no wait). After Busy the
// descriptor is closed, not locked again: the lock that comes too late is
// let go through the open file it shares.
Result lockExclusive(int fd, int waitMs, QString *reason = nullptr);

// What every lock below holds: the descriptor it is taken on, closed (and
// the lock with it let go) when the object goes, and how taking it ended.
class HeldLock
{
public:
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    Result result() const { return m_result; }
    bool held() const { return m_result == Held; }
    // Why it is not held, in words for the operator (English).
    QString reason() const { return m_reason; }

protected:
    HeldLock() = default;
    ~HeldLock();

    int m_fd = -1;
    Result m_result = Unusable;
    QString m_reason;
};

// The exclusive lock of a folder itself (its own descriptor, opened for
// reading): any account that may read the folder can take it, and no file
// of one account stands in for it. A folder this account may write but not
// read cannot be locked so: Unusable, with that reason. Held from the
// constructor until the object goes.
class FolderLock : public HeldLock
{
public:
    FolderLock(const QString &folder, int waitMs);
};

// The exclusive lock of a lock file: a regular file of this account, made
// with mode 0600 where none is there, never opened through a link. Held
// from the constructor until the object goes. Whatever keeps it from being
// held makes it Unusable, with the refusal saying which case it is: no
// write goes on without it.
class LockFile : public HeldLock
{
public:
    enum Refusal {
        NotRefused,        // held, or Busy
        NotOwnRegularFile, // a link, a FIFO, a folder or another account's file is in its place
        MayNotOpen,        // a lock file of this account that it may not open (its mode)
        SystemRefused,     // none can be made there, or the system refused to open or lock it
    };

    // reason() is the system's (SystemRefused), or "Another program holds
    // the file locked" (Busy).
    LockFile(const QString &path, int waitMs);

    Refusal refusal() const { return m_refusal; }

private:
    void refuse(Refusal why, int error = 0);

    Refusal m_refusal = NotRefused;
};

} // namespace FileLock
