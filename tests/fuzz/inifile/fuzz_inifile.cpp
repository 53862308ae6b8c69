// The reader of settings files named from outside (the settings file,
// keys.ini, Schema.ini beside a data source): any bytes are read whole or
// refused, within the reader's size limit, and what is read is what Qt's
// own INI reader makes of the same bytes, in the same encoding.

#include "FuzzApplication.h"

#include "core/IniFile.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QSettings>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = TestHarness::makeFolder(QStringLiteral("inifile")) + QStringLiteral("/input.ini");
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    // The two encodings the program reads settings in.
    for (const char *codec : {static_cast<const char *>(nullptr), "UTF-8"}) {
        IniFile::Values values;
        QString reason;
        const IniFile::Result result = IniFile::read(path, IniFile::OwnFileOnly, &values, &reason, codec);
        if (result != IniFile::Read)
            std::abort();
        QSettings direct(path, QSettings::IniFormat);
        if (codec)
            direct.setIniCodec(codec);
        const QStringList keys = direct.allKeys();
        if (keys.size() != values.size())
            std::abort();
        for (const QString &key : keys) {
            if (!values.contains(key) || values.value(key) != direct.value(key))
                std::abort();
        }
    }
    return 0;
}
