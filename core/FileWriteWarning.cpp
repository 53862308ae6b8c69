#include "core/FileWriteWarning.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

void showWarning(const QString &path, const QString &errorText, bool queued)
{
    const QString title = AppTranslation::translate(QStringLiteral("Save File"));
    const QString text = QStringLiteral("%1 %2:\n%3.")
                             .arg(AppTranslation::translate(QStringLiteral("Cannot write file")), path,
                                  errorText);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!queued && QThread::currentThread() == app->thread()) {
        UiPrompt::warning(nullptr, title, text);
        return;
    }
    QMetaObject::invokeMethod(
        app, [title, text] { UiPrompt::warning(nullptr, title, text); }, Qt::QueuedConnection);
}

} // namespace

void warnCannotWriteFile(const QString &path, const QString &errorText)
{
    showWarning(path, errorText, false);
}

void postCannotWriteFileWarning(const QString &path, const QString &errorText)
{
    showWarning(path, errorText, true);
}
