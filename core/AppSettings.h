#pragma once

#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <functional>

// The one settings store of the program: the per-user INI file
// "Halvex/TOMBRA.ini". Its values are kept in one shared QSettings object
// that holds them in memory only: the file is read by our own reader (from
// the bytes read through a checked descriptor) and written by our own
// writer (a new file renamed into its place), never by the toolkit by name.
//
// The print worker reads settings too, so every access that enters a group
// goes through AppSettings::Group (or the value/setValue helpers), which
// serialise grouped access with one lock.
class AppSettings
{
public:
    static AppSettings *instance();
    static QSettings *settings();

    // Folder of the executable, stored by start-up. Files of the program folder
    // are opened through it by absolute path.
    QString appDirPath;

    // The program folder: appDirPath once start-up stored it, else the
    // executable's folder.
    static QString programDir();

    // UI font family: "/fonts/UIFont.ttf" of the program folder when it loads,
    // else "Arial". The font is added to the font database once.
    static QString uiFontFamily();

    // The settings file ("Halvex/TOMBRA.ini" in the user's configuration
    // folder, $XDG_CONFIG_HOME) and its folder, also when the store does not
    // use them (see storeState).
    static QString filePath();
    static QString settingsDirPath();
    // The settings folder (which also holds the users database) is private
    // to the user: created with mode 0700, or narrowed to it when it exists
    // and belongs to the user. Done when the store is first made. False when
    // the folder cannot be made, is a link or not a folder, is another
    // account's, or cannot be narrowed.
    static bool makeSettingsDirPrivate();

    // Whether the settings can be kept, found when the store is made.
    //
    // The settings file is read only when it is a regular file of the
    // user's, not a link, checked without waiting on it before anything
    // reads it. A settings file that is there but cannot be read so (a FIFO,
    // a link, another account's file, a file the system will not let us
    // read) leaves the settings unknown, whether a login is required among
    // them: the program must not start on them (unread).
    //
    // A settings folder that is refused (see makeSettingsDirPrivate) is never
    // written: its settings are read once (from a regular file of the user's)
    // and changes are kept for this run only, and the users database in it is
    // not opened. A folder or file the system does not let us write keeps
    // changes for the run the same way; so does a write that fails later (a
    // full disk, a file put in the settings file's place), told by sync.
    // A pending file of a program that ended (see sync) that could not be
    // taken in at start: cut short, with changed bytes, or not a regular
    // file of the user's. None of its changes is taken; it is renamed so
    // that it is never read again, and kept for the operator.
    struct SetAside
    {
        QString file;   // the pending file
        QString keptAs; // where it is kept now
        QString reason; // why it was not taken (English: the caller translates)
    };

    struct StoreState
    {
        bool refused = false;     // nothing is written to the settings file
        bool unread = false;      // a settings file is there but could not be read
        bool writeFailed = false; // the last write failed (a full disk); it is tried again
        bool fileRefused = false; // the file is no longer a regular file of the user's
        QString folder;           // the settings folder
        QString file;             // the settings file
        QString problem;          // why settings cannot be kept or read; empty when they can
        QString pendingFile;      // where this program keeps the changes not written yet; empty: none
        QList<SetAside> setAside; // pending files found at start that could not be taken
    };
    static StoreState storeState();
    // Makes the store again from the current environment ($XDG_CONFIG_HOME)
    // and examines it as at start. The program makes its store once; tests
    // use this to point it at a prepared folder.
    static void reopen();

    // Writes the changes made since the last write to the file now, into
    // what the file holds by then (changes made there by others stay; a file
    // that is gone gets every setting of the store), by writing a whole
    // new file beside it, renamed into its place, so that nothing is ever
    // written through a link or into a special file. Each change is stamped
    // with the moment it was made, knows the changes of its key its program
    // had seen then, and has its place among the file's writes (which the
    // file counts); the file keeps the stamp and place of each key's last
    // change (in comment lines after the values): a change goes in only
    // over a change of its key made before it (one it had seen, one of an
    // earlier place, else an older one as far as the clocks tell), else the
    // store takes the file's later one.
    //
    // While writes fail or wait for another program's lock, the changes not
    // written yet are kept, each under its full key with its stamp, in a
    // pending file of this program beside the settings file (made with the
    // settings file's mode; see PendingChanges), rewritten with each
    // change. A start takes in the pending files of programs that ended,
    // each in whole or not at all (one that cannot be taken is kept aside
    // and told: storeState().setAside), and of each key the latest change
    // unless the file holds a later one; it removes what killed writes of
    // pending files left behind. The file is first read
    // as at start: when it is no longer a regular file of the user's (a
    // FIFO, a link, another account's file) nothing is read from it or
    // written there. A write that fails keeps the changes, and the next one
    // tries again. When a write fails after one that succeeded (or after a
    // start that foresaw none failing), the reason is kept in storeState()
    // and the write-problem handler is called, on the GUI thread. Every
    // change made through this class is followed by such a write soon
    // after, from the GUI thread's event loop.
    static void sync();
    // Whether changes of settings are not in the file yet: a write failed,
    // or waits for another program's lock. Never for a refused folder,
    // whose changes are not written at all, nor for changes left unwritten
    // (leaveUnwritten) until the next change.
    static bool hasUnwrittenChanges();
    // Writes the changes that are not in the file yet, waiting for another
    // program's lock a few seconds at most while the event loop runs
    // without user input: the window keeps painting and takes no command
    // meanwhile. True when nothing is left unwritten; else false, with the
    // reason in storeState(). It tells nothing (the caller asks the
    // operator what to do); the writes after changes wait for it.
    static bool writeWaiting();
    // Whether changes this run made are among them: not only changes that
    // earlier runs kept for later and the start took in.
    static bool hasOwnUnwrittenChanges();
    // Writes the changes not in the file yet now, without waiting for
    // another program's lock (a box that waits on the operator tries it
    // meanwhile); true when nothing is left unwritten. It tells nothing.
    static bool writeNow();
    // The operator leaves this run's changes unwritten (the program ends
    // without them): they are dropped, and hasUnwrittenChanges() is false
    // until the next change. What earlier runs kept for later and the start
    // took in stays kept, in the files of those runs as they were, for the
    // next start (or the next write of this run).
    static void leaveUnwritten();
    // Who tells the operator of such a failure (the shell sets it).
    using ProblemHandler = std::function<void(const StoreState &state)>;
    static void setWriteProblemHandler(ProblemHandler handler);

    // Grouped access, serialised against other threads.
    static QVariant value(const QString &group, const QString &key,
                         const QVariant &defaultValue = QVariant());
    static void setValue(const QString &group, const QString &key, const QVariant &value);
    static bool contains(const QString &group, const QString &key);
    static void remove(const QString &group, const QString &key);

    // A 64-bit key kept as 16 hexadecimal digits (no "0x") under
    // "Security/<name>", with its default from keys.ini in the program folder.
    // An empty value counts as absent. A value that is present but not such a
    // key is Unreadable and never falls back to the default: no key is used.
    enum KeyState { KeyValid, KeyAbsent, KeyUnreadable };
    // *source (when given) receives the file the value came from (the
    // settings file or keys.ini); *fileProblem (when given) receives why
    // that file could not be read (a FIFO, a folder, a link to a device),
    // and stays empty when the file was read and its value is no key.
    static KeyState readSecurityKey(const QString &name, quint64 *key, QString *source = nullptr,
                                    QString *fileProblem = nullptr);
    // Returns 0 and sets *ok false when no valid key is configured.
    static quint64 securityKey(const QString &name, bool *ok = nullptr);
    // Exactly 16 hexadecimal digits, surrounding blanks allowed.
    static bool parseKeyText(const QString &text, quint64 *key);
    // Any other secret of "Security/<name>" (the built-in accounts' initial
    // passwords), with its default from keys.ini; empty when neither has it.
    static QString securityValue(const QString &name);

    // Tests: the clock that stamps changes (nanoseconds since the epoch;
    // the system's real-time clock when empty). A change is stamped with the
    // moment the clock shows; it is made after every change of its key the
    // program has seen, whatever the clocks say.
    static void setClock(std::function<qint64()> clock);

    // Every key of the store with its value. Restoring one puts the store
    // back as it was: keys added since are removed, changed ones reset.
    using Snapshot = QMap<QString, QVariant>;
    static Snapshot snapshot();
    static void restore(const Snapshot &values);

    // Holds the settings lock for the guard's lifetime and reaches the keys
    // of the named group (the store itself never enters a group, so every
    // key it keeps or hands on is a full key).
    class Group
    {
    public:
        explicit Group(const QString &group);
        ~Group();
        Group(const Group &) = delete;
        Group &operator=(const Group &) = delete;

        QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
        void setValue(const QString &key, const QVariant &value);
        bool contains(const QString &key) const;
        void remove(const QString &key);
        QStringList childKeys() const;
        QStringList childGroups() const;

    private:
        QString fullKey(const QString &key) const;

        QSettings *m_settings;
        const QString m_prefix;
    };

    static QRecursiveMutex &accessMutex();

private:
    AppSettings() = default;
};
