#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// Changes of settings kept for later: a file of their own beside the
// settings file, ".TOMBRA.ini.pending.<owner>" in the private settings
// folder, that holds the changes a program could not write yet. Each
// change is kept under the key's full name with the moment it was made, so
// that whoever takes it in lets the later change of a key win. A file is
// taken in whole or not at all: its last line holds the digest of all
// before it, and one cut short or with changed bytes is refused.
//
// The owner is the program that keeps the file: its process id, the moment
// the process started and the system's boot, so that a file of a program
// that ended is never taken for one of another program that has the same
// process id now.
namespace PendingChanges {

struct Change
{
    bool removed = false; // the key was removed; else set to value
    QVariant value;
    qint64 stamp = 0; // when it was made (AppSettings' change clock), above 0
};
// By the key's full name ("Group/Key", in the form a store keeps it).
using Changes = QMap<QString, Change>;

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
// made. False, with *why, for bytes that are not such changes.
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

// A pending file that cannot be taken, renamed so that it is never read
// again as one and stays for the operator to look at: the new path, or
// empty when it could not be renamed (another program did it first).
QString keepAside(const QString &path);

// The new files of pending writes that were killed on the way
// ("..TOMBRA.ini.pending.<owner>.tombra-" and six letters) are removed,
// those of writes still running left alone. Returns how many.
int removeLeftovers(const QString &settingsFile);

} // namespace PendingChanges
