// The translation table reader: any bytes give a table whose texts are
// trimmed and hold no line break.

#include "FuzzApplication.h"

#include "core/AppTranslation.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    const QMap<QString, QString> table = AppTranslation::readTable(&buffer);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        for (const QString &text : {it.key(), it.value()}) {
            if (text != text.trimmed() || text.contains(QLatin1Char('\n')))
                std::abort();
        }
    }
    return 0;
}
