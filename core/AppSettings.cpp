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

namespace {
QMutex s_createMutex;
AppSettings *s_instance = nullptr;
QSettings *s_settings = nullptr;
QString s_uiFontFamily;
QString s_uiFontPath;
bool s_uiFontLoaded = false;
} // namespace

AppSettings *AppSettings::instance()
{
    QMutexLocker lock(&s_createMutex);
    if (!s_instance) {
        s_instance = new AppSettings;
        s_settings = new QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   QStringLiteral("Halvex"), QStringLiteral("TOMBRA"));
        lock.unlock();
        makeSettingsDirPrivate();
    }
    return s_instance;
}

bool AppSettings::makeSettingsDirPrivate()
{
    const QString dir = QFileInfo(settings()->fileName()).absolutePath();
    // The folders above are made as usual; the settings folder itself never
    // exists with wider rights.
    QDir().mkpath(QFileInfo(dir).absolutePath());
    return PrivateFolder::make(dir) == PrivateFolder::Ready;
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

static bool parseKey(const QString &text, quint64 *key)
{
    const QString t = text.trimmed();
    if (t.size() != 16)
        return false;
    bool ok = false;
    const quint64 v = t.toULongLong(&ok, 16);
    if (ok)
        *key = v;
    return ok;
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
    bool found = parseKey(value(QStringLiteral("Security"), name).toString(), &key);
    if (!found) {
        QSettings defaults(programDir() + QStringLiteral("/keys.ini"), QSettings::IniFormat);
        found = parseKey(defaults.value(QStringLiteral("Security/") + name).toString(), &key);
    }
    if (!found) {
        qWarning() << "No valid key configured for" << name;
        key = 0;
    }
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
