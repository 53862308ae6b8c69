#include "core/AppResources.h"

#include "core/AppSettings.h"
#include "core/FileWriteWarning.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QPixmap>

QString iconPathNormal;
QString iconPathActive;

void registerProgramResources()
{
    Q_INIT_RESOURCE(tombra);
}

namespace {
// Referencing the resource bundle here makes the linker keep it, so it is
// registered by static initialisation in every program that links the code.
struct ResourceRegistration
{
    ResourceRegistration() { registerProgramResources(); }
} s_resourceRegistration;
} // namespace

bool loadStyleSheet()
{
    const QString relative = QStringLiteral("./styles/tombra_styles.qss");
    // Opened only when it is a regular file, without waiting on it; anything
    // else in its place is told.
    QFile file;
    if (!openProgramData(AppSettings::programDir() + QStringLiteral("/styles/tombra_styles.qss"), &file)) {
        qDebug().noquote() << QStringLiteral("Can't load style sheet\uFF1A") << relative;
        return false;
    }
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    qApp->setStyleSheet(QString::fromLatin1(bytes));
    file.close();
    return true;
}

void initIconPaths(const QString &)
{
    iconPathNormal = QStringLiteral(":/icons/");
    iconPathActive = QStringLiteral(":/icons/");
}

QIcon loadIcon(const QString &fileName)
{
    QIcon icon;
    icon.addPixmap(QPixmap(iconPathNormal + fileName), QIcon::Normal, QIcon::Off);
    const QPixmap active(iconPathActive + fileName);
    icon.addPixmap(active, QIcon::Active, QIcon::Off);
    icon.addPixmap(active, QIcon::Normal, QIcon::On);
    icon.addPixmap(active, QIcon::Active, QIcon::On);
    return icon;
}
