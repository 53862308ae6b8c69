#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// Changes of settings kept for later: a file of their own beside the
// settings file, ".TOMBRA.ini.pending.<owner>" in the private settings
// folder, that holds the changes a program could not write yet. Each
// change is kept under the key's full name with its stamp, its place among
// the writes of the settings file and the changes of the key it was made
// after, so that whoever takes it in lets the later change of a key win
// (madeAfter). A file is
// taken in whole or not at all: its last line holds the digest of all
// before it, and one cut short or with changed bytes is refused.
//
// The owner is the program that keeps the file: its process id, the moment
// the process started and the system's boot, so that a file of a program
// that ended is never taken for one of another program that has the same
// process id now.
namespace PendingChanges {

// Which change of a key it is, and when it was made: the moment the clock
// of the program that made it showed then (nanoseconds since the epoch,
// above 0), and a number that program drew for it, which tells it from
// every other change (0 in what earlier versions kept: a moment alone).
struct Stamp
{
    qint64 at = 0;
    quint64 mark = 0;

    bool isNull() const { return at <= 0; }
    bool operator==(const Stamp &other) const { return at == other.at && mark == other.mark; }
    bool operator!=(const Stamp &other) const { return !(*this == other); }
    // "<at>", or "<at>:<mark>" with the mark in 16 hexadecimal digits.
    QByteArray text() const;
    // False for any other text.
    static bool fromText(const QByteArray &text, Stamp *stamp);
};

// The writes a settings file counts to at most (a count beyond it is read
// as none), and so the highest place of a change.
constexpr quint64 MaxWrites = quint64(1) << 60;
constexpr quint64 MaxPlace = 2 * MaxWrites + 1;

// A new stamp of this program's: the moment given, and a number drawn.
Stamp newStamp(qint64 now);

struct Change
{
    bool removed = false; // the key was removed; else set to value
    QVariant value;
    Stamp stamp;
    // The changes of the key its program knew of when it made it (the
    // key's change in the settings file as it last read it, changes kept
    // for later it found at its start or beside the settings file when it
    // made this one): it was made after each of them, whatever the clocks
    // say.
    QList<Stamp> after;
    // Where it stands among the writes of the settings file, which the
    // file counts and every program sees alike: 2n + 1 for a change kept
    // for later after its program had seen the file's n-th write (reading
    // the file then), so made before the write after it; 2n for one the
    // n-th write wrote as soon as it was made. 0 where that is not known
    // (what an earlier version kept or wrote).
    quint64 place = 0;
};
// By the key's full name ("Group/Key", in the form a store keeps it).
using Changes = QMap<QString, Change>;

// Whether `change` was made after `other`, a change of the same key, as
// far as can be told, whatever the clocks say where anything else tells:
//  - after it when its program knew of it, before it when that one's
//    program knew of this one;
//  - else by their places, when both have one: the later place wins; of
//    one place, a change is never made after one written in the settings
//    file (`otherWritten`), which was written after it was kept;
//  - else by the clocks, where a moment beyond `now` (the clock of the
//    program that judges) counts before every moment the clock has
//    reached; two changes of one moment are `onTie`.
// A change is made after no change (a null stamp: a key the file holds no
// stamp of), and not after itself.
bool madeAfter(const Change &change, const Change &other, bool otherWritten, qint64 now, bool onTie);

// The stamps of the changes of each key kept in the pending files beside
// the settings file other than this program's (of programs that run and
// of programs that ended), by key. A file that cannot be read whole tells
// nothing. Asked with every change of a setting: the folder is listed and
// the files are read again only when something named like a pending file
// was made, changed, renamed or removed there since (the system tells
// that of the file systems of this machine; on one shared over the
// network, which cannot tell another machine's changes, the folder is
// listed each time).
QMap<QString, QList<Stamp>> keptBeside(const QString &settingsFile);
// Tests: how many times keptBeside listed a folder.
int besideListings();

// The bytes of a pending file holding the changes.
QByteArray format(const Changes &changes);
// The changes of such bytes, in whole: false, with *why (English, for the
// operator), for bytes that are not a whole pending file.
bool parse(const QByteArray &bytes, Changes *changes, QString *why = nullptr);

// The changes of a pending file of the earlier form, named by the owner's
// process id alone: the settings it set ("Set/<key>") and removed
// ("Removed/<key>" = true), with no moments and no digest; that program took
// them in over whatever the settings file held. Each change is given the
// moment the file was last written (keptAt), after which none of them was
// made. A file that holds nothing at all (that version left one behind when
// its changes were undone) holds no changes and is taken as such. False,
// with *why, for bytes that are not such changes.
bool parseEarlierForm(const QByteArray &bytes, qint64 keptAt, Changes *changes, QString *why = nullptr);

// When the file was last written (nanoseconds since the epoch), 0 when
// that cannot be told.
qint64 modifiedAt(const QString &path);

// The pending file of this program for the settings file.
QString fileOf(const QString &settingsFile);

// A pending file beside the settings file and whether its owner still runs.
struct Found
{
    QString path;
    bool ownerRuns = false;
    bool earlierForm = false; // named by process id alone (see parseEarlierForm)
};
// The pending files beside the settings file (not this program's own).
QList<Found> filesBeside(const QString &settingsFile);

// Reads a pending file found beside the settings file (a regular file of
// this account, not a link, as IniFile::readBytes reads) and its changes in
// its form (parse, parseEarlierForm), in whole: Whole with *changes; Gone
// when there is no such file (another start took it meanwhile); NotWhole,
// with *why, for anything else.
enum class FileRead { Whole, Gone, NotWhole };
FileRead readFile(const Found &pending, Changes *changes, QString *why = nullptr);

// A pending file that cannot be taken, renamed so that it is never read
// again as one and stays for the operator to look at: the new path, or
// empty when it could not be renamed (another program did it first).
QString keepAside(const QString &path);

// The new files of pending writes that were killed on the way
// ("..TOMBRA.ini.pending.<owner>.tombra-" and six letters) are removed,
// those of writes still running left alone. Returns how many.
int removeLeftovers(const QString &settingsFile);

} // namespace PendingChanges
