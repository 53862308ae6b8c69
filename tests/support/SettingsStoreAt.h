#pragma once

// Points the settings store (and with it the users database) at
// <base>/Halvex for the helper's lifetime, and back at the test's own
// folder afterwards.

#include "core/AppSettings.h"

#include <QByteArray>
#include <QFile>
#include <QString>

struct SettingsStoreAt
{
    explicit SettingsStoreAt(const QString &base) : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base));
        AppSettings::reopen();
    }
    ~SettingsStoreAt()
    {
        qputenv("XDG_CONFIG_HOME", m_previous);
        AppSettings::reopen();
    }
    SettingsStoreAt(const SettingsStoreAt &) = delete;
    SettingsStoreAt &operator=(const SettingsStoreAt &) = delete;

private:
    const QByteArray m_previous;
};
