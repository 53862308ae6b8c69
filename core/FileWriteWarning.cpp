#include "core/FileWriteWarning.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void warnCannotWriteFile(const QString &path, const QString &errorText)
{
    const QString title = AppTranslation::translate(QStringLiteral("Save File"));
    const QString text = QStringLiteral("%1 %2:\n%3.")
                             .arg(AppTranslation::translate(QStringLiteral("Cannot write file")), path,
                                  errorText);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        UiPrompt::warning(nullptr, title, text);
        return;
    }
    QMetaObject::invokeMethod(
        app, [title, text] { UiPrompt::warning(nullptr, title, text); }, Qt::QueuedConnection);
}
