#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class HeldFile;
class QFile;

// Writing a whole file so that a failed or interrupted write leaves the old
// file as it was.
namespace SafeFile {

// Why a write was refused before anything of it was kept, where writing
// the document elsewhere may succeed.
enum Refusal {
    NotRefused,      // written, or failed for another reason (a full disk)
    NoNewFile,       // the folder takes no new file
    FileNotWritable, // the account may not replace the file that is there
    HeldElsewhere,   // a document of another window holds the file (HeldFile)
};

// Writes the bytes to a new file beside the file (a link is followed: its
// target is replaced) and renames it over the file once all of them are on
// disk, so that a failed or interrupted write leaves the old file whole.
// The file is never written over in place: where no new file can be made
// beside it (a folder the account may not write, a read-only mount) the
// write fails, nothing is written, and *refusal (when given) is NoNewFile.
// As the toolkit's own safe save, an existing file the account may not
// write (read-only to it) is not replaced, although the folder would let
// the rename through; and the new file keeps the old one's owner, group
// and permissions: where the account cannot give it that owner and group
// (another account's file), the write is refused too. Both are
// FileNotWritable, told by a translated reason. On failure *errorText
// (when given) receives the reason, the system's for a write that stopped
// part-way ("No space left on device", "File too large"). A target that
// exists and is not a regular file (a FIFO, a device, a folder) is refused
// before anything is opened. The new file is held locked until it has
// its name, so that no clean-up of another program takes it. After a
// write, what earlier writes of the file left behind when they were killed
// goes (removeLeftovers). A file that a document holds (HeldFile) is
// replaced only by that document's own save, which names itself as
// `writer`: any other write of it is refused, HeldElsewhere, before
// anything is written.
bool write(const QString &path, const QByteArray &data, QString *errorText = nullptr, Refusal *refusal = nullptr,
           const HeldFile *writer = nullptr);

// As write(), for a path that is not followed: a target that exists and
// is not a regular file, a link included, is refused before anything is
// written; the rename replaces the name itself, so a link put in its place
// meanwhile is replaced and its target never written. A file a document
// holds is refused as by write(). A mode (permission bits, 0600) gives the
// new file exactly that mode, whatever the old file's or the umask's; -1
// keeps the old file's, or the umask's for a new file.
bool replace(const QString &path, const QByteArray &data, QString *errorText = nullptr,
             Refusal *refusal = nullptr, int mode = -1);

// Whether replace() may write at path, by its rule: nothing is there, or a
// regular file; a link (to a file, or to nothing) is not, nor anything
// else; and the account may replace what is there (a file it may write, of
// its own, in a folder that takes a new file). Otherwise *errorText (when
// given) receives the translated reason, as the write would give it. A
// writer that asks before a question ("replace it?") asks this first.
bool isReplaceableTarget(const QString &path, QString *errorText = nullptr);

// Whether a file may be written at path: it is missing or a regular file.
// Otherwise *errorText (when given) receives the translated reason. Every
// writer of a path the user chose asks this before opening it, so that a
// write never waits on a pipe or lands in a device.
bool isWritableTarget(const QString &path, QString *errorText = nullptr);

// The new file of a write is named with the program's own mark, hidden:
// a write of card.tmb makes ".card.tmb.tombra-" and six letters or digits,
// a name no one else chooses. A write that is killed on the way leaves that
// file behind; this removes such leftovers beside path: files of exactly
// that name form, regular files (a link is never followed and never
// removed), owned by this user, not held by a write still running. A file
// of any other name (card.tmb.backup, a copy the operator made) is never
// touched. Returns how many were removed.
int removeLeftovers(const QString &path);

// The same for every file of the folder whose name `ofFile` accepts (the
// file's own name, as written beside it without the dot and the mark): the
// leftovers of killed writes of files that may not be there any more.
int removeLeftoversIn(const QString &folder, const std::function<bool(const QString &fileName)> &ofFile);

// A new file beside path, named as write() names its new files and held as
// they are (so that no clean-up takes it while it is filled), made with
// the given mode, for a writer that fills it by its name (a database that
// is made whole before anyone opens it). Once whole it is put in place,
// never over a file that is there by then; otherwise it goes with the
// object. A program killed on the way leaves it for removeLeftovers().
class NewFile
{
public:
    NewFile(const QString &path, int mode);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    bool isMade() const { return m_fd >= 0; }
    // Where it is while it is filled.
    QString name() const { return m_name; }
    // Why it could not be made or put in place.
    QString errorText() const { return m_error; }

    enum Placing {
        Placed,       // it has the name, on disk
        TargetExists, // something else had the name by then: this file is gone
        PlaceFailed,  // errorText() says why; this file is gone
    };
    // Puts it in place (on disk first) under the name it was made for.
    Placing place();

private:
    QString m_target;
    QString m_name;
    QString m_error;
    int m_fd = -1;
    bool m_placed = false;
};

// Test seam: called after each piece of the bytes that write() puts on
// disk, with how many are written so far and how many there are in all, and
// once more when the new file is whole and closed, just before the rename,
// so that a test can stop a save at a chosen point. Empty: nothing is
// called.
void setWriteObserver(std::function<void(qint64 done, qint64 total)> observer);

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
// (when given) receives why. The file is unbuffered: what a write reports
// done has reached the file, and a failed write leaves nothing pending.
bool openForAppend(const QString &path, QFile *file, Privacy privacy, QString *errorText = nullptr);

} // namespace SafeFile
