#include "core/SafeFile.h"

#include <QSaveFile>

namespace SafeFile {

bool write(const QString &path, const QByteArray &data, QString *errorText)
{
    QSaveFile file(path);
    auto fail = [&](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A write that fails while the buffer is flushed inside commit() goes
    // unnoticed there: flush first, and drop the new file on any failure.
    if (file.write(data) != data.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        file.commit();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace SafeFile
