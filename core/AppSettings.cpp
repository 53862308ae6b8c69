#include "core/AppSettings.h"

#include "core/IniFile.h"
#include "core/PrivateFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
QMutex s_createMutex;
AppSettings *s_instance = nullptr;
QSettings *s_settings = nullptr;
AppSettings::StoreState s_state;
// A failed write has been told (or was foreseen at start): no second word.
bool s_writeProblemTold = false;
std::atomic<bool> s_syncPending{false};
AppSettings::ProblemHandler s_problemHandler;
QString s_uiFontFamily;
QString s_uiFontPath;
bool s_uiFontLoaded = false;

// A file below a device file can never be made: a store kept there holds its
// changes in memory and writes nothing anywhere.
const char *const kNowhere = "/dev/null/Halvex/TOMBRA.ini";

// The settings folder private to the user, the folders above it made as
// usual.
PrivateFolder::Result makePrivate(const QString &dir)
{
    QDir().mkpath(QFileInfo(dir).absolutePath());
    return PrivateFolder::make(dir);
}

// Where Qt keeps the user-scope INI file of organisation "Halvex" and
// application "TOMBRA".
QString userSettingsFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(base + QStringLiteral("/Halvex/TOMBRA.ini"));
}

// Why the file (or, while it does not exist, its folder) cannot be written:
// the system's reason, a full disk, or a plain statement.
QString whyNotWritable(const QString &folder, const QString &file)
{
    const QString target = QFileInfo::exists(file) ? file : folder;
    // access() reports a read-only file system also to root.
    if (::access(QFile::encodeName(target).constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && disk.f_bavail == 0)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    return QStringLiteral("The settings file cannot be written");
}

// Makes the store, examining its folder and its file first. The file is
// opened by QSettings only once it is known to be a regular file of the
// user's in a folder that only the user can change; otherwise a store that
// writes nowhere takes its place, holding what could be read.
void openStore()
{
    AppSettings::StoreState state;
    state.file = userSettingsFile();
    state.folder = QFileInfo(state.file).absolutePath();
    const PrivateFolder::Result folder = makePrivate(state.folder);
    IniFile::Values values;
    QString unreadable;
    const IniFile::Result read = IniFile::read(state.file, IniFile::OwnFileOnly, &values, &unreadable);
    if (read != IniFile::Read && read != IniFile::Missing) {
        state.refused = true;
        state.unread = true;
        state.problem = unreadable;
    } else if (folder != PrivateFolder::Ready) {
        state.refused = true;
        state.problem = PrivateFolder::reason(folder);
    }
    QSettings *store;
    if (state.refused) {
        store = new QSettings(QString::fromLatin1(kNowhere), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store->setValue(it.key(), it.value());
    } else {
        store = new QSettings(state.file, QSettings::IniFormat);
        const QString target = read == IniFile::Read ? state.file : state.folder;
        if (::access(QFile::encodeName(target).constData(), W_OK) != 0)
            state.problem = QString::fromLocal8Bit(std::strerror(errno));
    }
    QMutexLocker lock(&AppSettings::accessMutex());
    delete s_settings;
    s_settings = store;
    s_state = state;
    s_writeProblemTold = !state.problem.isEmpty();
}

// After a change: the store is written, and checked, soon after on the GUI
// thread; several changes in a row make one write.
void syncSoon()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || s_syncPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            s_syncPending = false;
            AppSettings::sync();
        },
        Qt::QueuedConnection);
}

} // namespace

AppSettings *AppSettings::instance()
{
    QMutexLocker lock(&s_createMutex);
    if (!s_instance) {
        s_instance = new AppSettings;
        openStore();
    }
    return s_instance;
}

void AppSettings::reopen()
{
    instance();
    openStore();
}

AppSettings::StoreState AppSettings::storeState()
{
    instance();
    QMutexLocker lock(&accessMutex());
    StoreState state = s_state;
    if (!state.refused && state.problem.isEmpty() && s_settings->status() == QSettings::AccessError)
        state.problem = whyNotWritable(state.folder, state.file);
    return state;
}

void AppSettings::setWriteProblemHandler(ProblemHandler handler)
{
    QMutexLocker lock(&accessMutex());
    s_problemHandler = std::move(handler);
}

void AppSettings::sync()
{
    StoreState told;
    QSettings *store = settings();
    {
        QMutexLocker lock(&accessMutex());
        store->sync();
        if (store->status() != QSettings::AccessError || s_writeProblemTold)
            return;
        s_writeProblemTold = true;
        s_state.problem = whyNotWritable(s_state.folder, s_state.file);
        told = s_state;
    }
    qWarning().noquote() << "Settings cannot be written to" << told.file << ":" << told.problem;
    ProblemHandler handler;
    {
        QMutexLocker lock(&accessMutex());
        handler = s_problemHandler;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!handler || !app)
        return;
    if (QThread::currentThread() == app->thread())
        handler(told);
    else
        QMetaObject::invokeMethod(app, [handler, told] { handler(told); }, Qt::QueuedConnection);
}

bool AppSettings::makeSettingsDirPrivate()
{
    const StoreState state = storeState();
    // A refused folder stays refused for the run.
    if (state.refused)
        return false;
    return makePrivate(state.folder) == PrivateFolder::Ready;
}

QSettings *AppSettings::settings()
{
    instance();
    return s_settings;
}

QRecursiveMutex &AppSettings::accessMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

QString AppSettings::programDir()
{
    const QString dir = instance()->appDirPath;
    if (!dir.isEmpty())
        return dir;
    return QCoreApplication::applicationDirPath();
}

QString AppSettings::uiFontFamily()
{
    QMutexLocker lock(&s_createMutex);
    const QString path = (s_instance ? s_instance->appDirPath : QString())
                         + QStringLiteral("/fonts/UIFont.ttf");
    if (!s_uiFontLoaded || path != s_uiFontPath) {
        s_uiFontLoaded = true;
        s_uiFontPath = path;
        s_uiFontFamily = QStringLiteral("Arial");
        if (QFile::exists(path)) {
            const int id = QFontDatabase::addApplicationFont(path);
            if (id != -1) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty())
                    s_uiFontFamily = families.first();
            }
        }
    }
    return s_uiFontFamily;
}

QString AppSettings::filePath()
{
    instance();
    QMutexLocker lock(&accessMutex());
    return s_state.file;
}

QString AppSettings::settingsDirPath()
{
    instance();
    QString dir;
    {
        QMutexLocker lock(&accessMutex());
        dir = s_state.folder;
    }
    qDebug().noquote() << "Settings file path:" << dir;
    return dir;
}

QVariant AppSettings::value(const QString &group, const QString &key, const QVariant &defaultValue)
{
    Group g(group);
    return g.value(key, defaultValue);
}

void AppSettings::setValue(const QString &group, const QString &key, const QVariant &value)
{
    Group g(group);
    g.setValue(key, value);
}

bool AppSettings::contains(const QString &group, const QString &key)
{
    Group g(group);
    return g.contains(key);
}

void AppSettings::remove(const QString &group, const QString &key)
{
    Group g(group);
    g.remove(key);
}

bool AppSettings::parseKeyText(const QString &text, quint64 *key)
{
    const QString t = text.trimmed();
    if (t.size() != 16)
        return false;
    // Digits only: no sign, no "0x", no blanks inside.
    for (const QChar c : t) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    bool ok = false;
    const quint64 v = t.toULongLong(&ok, 16);
    if (ok)
        *key = v;
    return ok;
}

namespace {
// One source's value: absent when missing or empty; a list (a value with a
// comma) or anything but 16 hexadecimal digits is unreadable.
AppSettings::KeyState readKeyValue(const QVariant &value, quint64 *key)
{
    if (!value.isValid())
        return AppSettings::KeyAbsent;
    if (value.userType() == QMetaType::QString && value.toString().isEmpty())
        return AppSettings::KeyAbsent;
    if (value.userType() == QMetaType::QStringList || !value.canConvert<QString>())
        return AppSettings::KeyUnreadable;
    return AppSettings::parseKeyText(value.toString(), key) ? AppSettings::KeyValid : AppSettings::KeyUnreadable;
}
} // namespace

namespace {
// The value of "Security/<name>" in keys.ini of the program folder; false
// when keys.ini is there but cannot be read (then nothing of it is used).
bool readDefault(const QString &name, QVariant *value, QString *path)
{
    *path = AppSettings::programDir() + QStringLiteral("/keys.ini");
    IniFile::Values values;
    const IniFile::Result result = IniFile::read(*path, IniFile::AnyRegularFile, &values);
    *value = values.value(QStringLiteral("Security/") + name);
    return result == IniFile::Read || result == IniFile::Missing;
}
} // namespace

AppSettings::KeyState AppSettings::readSecurityKey(const QString &name, quint64 *key, QString *source)
{
    quint64 found = 0;
    KeyState state = readKeyValue(value(QStringLiteral("Security"), name), &found);
    QString from = filePath();
    // Settings that could not be read may hold this key: the default is no
    // stand-in for it.
    if (state == KeyAbsent && storeState().unread)
        state = KeyUnreadable;
    if (state == KeyAbsent) {
        QVariant configured;
        state = readDefault(name, &configured, &from) ? readKeyValue(configured, &found) : KeyUnreadable;
    }
    *key = state == KeyValid ? found : 0;
    if (source)
        *source = from;
    return state;
}

QString AppSettings::securityValue(const QString &name)
{
    const QVariant configured = value(QStringLiteral("Security"), name);
    if (configured.isValid())
        return configured.toString();
    if (storeState().unread)
        return QString();
    QVariant fallback;
    QString path;
    return readDefault(name, &fallback, &path) ? fallback.toString() : QString();
}

quint64 AppSettings::securityKey(const QString &name, bool *ok)
{
    quint64 key = 0;
    const KeyState state = readSecurityKey(name, &key);
    const bool found = state == KeyValid;
    if (state == KeyUnreadable)
        qWarning() << "The key setting" << name << "cannot be read";
    else if (!found)
        qWarning() << "No valid key configured for" << name;
    if (ok)
        *ok = found;
    return key;
}

AppSettings::Snapshot AppSettings::snapshot()
{
    QMutexLocker lock(&accessMutex());
    QSettings *store = settings();
    Snapshot values;
    const QStringList keys = store->allKeys();
    for (const QString &key : keys)
        values.insert(key, store->value(key));
    return values;
}

void AppSettings::restore(const Snapshot &values)
{
    QMutexLocker lock(&accessMutex());
    QSettings *store = settings();
    const QStringList keys = store->allKeys();
    for (const QString &key : keys) {
        if (!values.contains(key))
            store->remove(key);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (store->value(it.key()) != it.value())
            store->setValue(it.key(), it.value());
    }
    syncSoon();
}

AppSettings::Group::Group(const QString &group)
    : m_settings(AppSettings::settings())
{
    accessMutex().lock();
    m_settings->beginGroup(group);
}

AppSettings::Group::~Group()
{
    m_settings->endGroup();
    accessMutex().unlock();
}

QVariant AppSettings::Group::value(const QString &key, const QVariant &defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

void AppSettings::Group::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    syncSoon();
}

bool AppSettings::Group::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void AppSettings::Group::remove(const QString &key)
{
    m_settings->remove(key);
    syncSoon();
}

QStringList AppSettings::Group::childKeys() const
{
    return m_settings->childKeys();
}

QStringList AppSettings::Group::childGroups() const
{
    return m_settings->childGroups();
}
