#pragma once

// The program as an operator sees it in German: the shipped German table in
// a program folder of the test's and the program's style sheet on the
// application, for as long as the object lives.

#include "TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"

#include <QApplication>
#include <QFile>

struct ShippedGerman
{
    explicit ShippedGerman(const QString &folderName) : m_previousDir(AppSettings::instance()->appDirPath)
    {
        const QString program = TestHarness::makeFolder(folderName);
        QFile shipped(QStringLiteral(TOMBRA_SOURCE_DIR "/resources/translations/de_de.dat"));
        QFile style(QStringLiteral(TOMBRA_SOURCE_DIR "/resources/styles/tombra_styles.qss"));
        ready = shipped.open(QIODevice::ReadOnly) && style.open(QIODevice::ReadOnly)
                && TestHarness::writeFile(program + QStringLiteral("/translations/de_de.dat"), shipped.readAll());
        AppSettings::instance()->appDirPath = program;
        AppTranslation::instance()->load(QStringLiteral("de_de"));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
    }
    ~ShippedGerman()
    {
        qApp->setStyleSheet(QString());
        AppTranslation::instance()->load(QStringLiteral("en_us"));
        AppSettings::instance()->appDirPath = m_previousDir;
    }
    ShippedGerman(const ShippedGerman &) = delete;
    ShippedGerman &operator=(const ShippedGerman &) = delete;

    bool ready = false;

private:
    QString m_previousDir;
};
