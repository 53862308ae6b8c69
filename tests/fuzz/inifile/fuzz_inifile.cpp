// The reader of settings files named from outside (the settings file,
// keys.ini, Schema.ini beside a data source): any bytes are read whole or
// refused, within the reader's size limit, and what is read is what Qt's
// own INI reader makes of the same bytes, in the same encoding. A file is
// refused for a value in the form of Qt's data stream only where the value
// is one to refuse (IniOracle::refusal), and Qt's reader is never run on
// such a value (IniOracle::agreement). The writer writes the values read as
// Qt's own writer does, and the reader reads them back. The comment lines
// the reader hands on are lines of the input that start with ';'. The
// reader of pending settings files takes any bytes whole or refuses them,
// and what it takes its writer writes to the same changes again.

#include "FuzzApplication.h"

#include "core/IniFile.h"
#include "core/PendingChanges.h"
#include "support/IniOracle.h"
#include "support/TestHarness.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = TestHarness::makeFolder(QStringLiteral("inifile"));
    static const QString path = folder + QStringLiteral("/input.ini");
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    // The two encodings the program reads settings in.
    IniFile::Values read;
    for (const char *codec : {static_cast<const char *>(nullptr), "UTF-8"}) {
        IniFile::Values values;
        QString reason;
        const IniFile::Result result = IniFile::read(path, IniFile::OwnFileOnly, &values, &reason, codec);
        IniFile::Values parsed;
        const bool whole = IniFile::parse(bytes, &parsed, nullptr, codec);
        if (result != (whole ? IniFile::Read : IniFile::Unreadable) || values.keys() != parsed.keys())
            std::abort();
        if (!IniOracle::agreement(bytes, codec, folder, codec ? nullptr : &read).isEmpty())
            std::abort();
    }
    // Each comment is the rest of a line that starts, after blanks, with ';'.
    QList<QByteArray> comments;
    IniFile::Values ignored;
    IniFile::parse(bytes, &ignored, nullptr, nullptr, &comments);
    for (const QByteArray &comment : qAsConst(comments)) {
        if (!bytes.contains(';' + comment) || comment.contains('\n') || comment.contains('\r'))
            std::abort();
    }
    PendingChanges::Changes changes;
    if (PendingChanges::parse(bytes, &changes)) {
        PendingChanges::Changes again;
        if (!PendingChanges::parse(PendingChanges::format(changes), &again) || again.keys() != changes.keys())
            std::abort();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it->stamp.isNull() || IniFile::normalizedKey(it.key()) != it.key() || it->stamp != again[it.key()].stamp
                || it->after != again[it.key()].after || it->after.contains(it->stamp)
                || it->place != again[it.key()].place || it->place > PendingChanges::MaxPlace
                || it->removed != again[it.key()].removed
                || IniOracle::streamed(it->value) != IniOracle::streamed(again[it.key()].value))
                std::abort();
        }
    }
    // Written as Qt's settings write them, byte for byte, and read back.
    IniFile::Values normal;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        const QString key = IniFile::normalizedKey(it.key());
        if (!key.isEmpty() && !normal.contains(key))
            normal.insert(key, read.value(key, it.value()));
    }
    const QByteArray written = IniFile::format(normal);
    if (written != IniOracle::qtWriting(normal, folder))
        std::abort();
    IniFile::Values again;
    if (!IniFile::parse(written, &again)
        || !IniOracle::difference(again, IniOracle::qtReading(written, nullptr, folder)).isEmpty())
        std::abort();
    return 0;
}
