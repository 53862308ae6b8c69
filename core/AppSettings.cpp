#include "core/AppSettings.h"

#include "core/PrivateFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex s_createMutex;
AppSettings *s_instance = nullptr;
QSettings *s_settings = nullptr;
AppSettings::StoreState s_state;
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

// Makes the user-scope store, examines its folder and, when the folder is
// refused, puts a store in its place that writes nowhere.
void openStore()
{
    auto *store = new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvex"),
                                QStringLiteral("TOMBRA"));
    const QString fileName = store->fileName();
    AppSettings::StoreState state;
    state.folder = QFileInfo(fileName).absolutePath();
    const PrivateFolder::Result result = makePrivate(state.folder);
    if (result != PrivateFolder::Ready) {
        state.refused = true;
        state.problem = PrivateFolder::reason(result);
        auto *memory = new QSettings(QString::fromLatin1(kNowhere), QSettings::IniFormat);
        // What is there is read only from a regular file of the user's.
        struct stat st;
        if (::lstat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::getuid()) {
            const QStringList keys = store->allKeys();
            for (const QString &key : keys)
                memory->setValue(key, store->value(key));
        }
        delete store;
        store = memory;
    } else {
        // access() reports a read-only file system also to root.
        const QString target = QFileInfo::exists(fileName) ? fileName : state.folder;
        if (::access(QFile::encodeName(target).constData(), W_OK) != 0)
            state.problem = qt_error_string(errno);
    }
    QMutexLocker lock(&AppSettings::accessMutex());
    delete s_settings;
    s_settings = store;
    s_state = state;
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
        state.problem = QStringLiteral("The settings file cannot be written");
    return state;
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

QString AppSettings::settingsDirPath()
{
    const QString dir = QFileInfo(settings()->fileName()).path();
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

AppSettings::KeyState AppSettings::readSecurityKey(const QString &name, quint64 *key, QString *source)
{
    quint64 found = 0;
    KeyState state = readKeyValue(value(QStringLiteral("Security"), name), &found);
    QString from = settings()->fileName();
    if (state == KeyAbsent) {
        from = programDir() + QStringLiteral("/keys.ini");
        QSettings defaults(from, QSettings::IniFormat);
        state = readKeyValue(defaults.value(QStringLiteral("Security/") + name), &found);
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
    QSettings defaults(programDir() + QStringLiteral("/keys.ini"), QSettings::IniFormat);
    return defaults.value(QStringLiteral("Security/") + name).toString();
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
}

bool AppSettings::Group::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void AppSettings::Group::remove(const QString &key)
{
    m_settings->remove(key);
}

QStringList AppSettings::Group::childKeys() const
{
    return m_settings->childKeys();
}

QStringList AppSettings::Group::childGroups() const
{
    return m_settings->childGroups();
}
