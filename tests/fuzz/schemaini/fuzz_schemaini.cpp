// The Schema.ini reader and writer. The first bytes choose the data file's
// name and the values written (from lists, or taken from the input); the
// rest is the Schema.ini. Whatever it holds, the write keeps every other
// byte of it, reads back the values written and changes nothing when it is
// made again, or it is refused for a reason that allows it (see
// SchemaIniText::checkWrite).

#include "FuzzApplication.h"

#include "support/SchemaIniText.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

// Takes a length byte and that many bytes as text (UTF-8, else Latin-1).
QString takeText(const uint8_t *&data, size_t &size)
{
    if (size < 1)
        return QString();
    const size_t length = qMin<size_t>(data[0], size - 1);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(length));
    data += 1 + length;
    size -= 1 + length;
    return SchemaIniText::decoded(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t choice = data[0];
    const uint8_t values = data[1];
    data += 2;
    size -= 2;
    const QStringList names = SchemaIniText::generatedNames();
    const QString name = (choice & 0x0F) < names.size() ? names.at(choice & 0x0F) : takeText(data, size);
    const QStringList formats{QStringLiteral("CSVDelimited"), QStringLiteral("TabDelimited"),
                              QStringLiteral("Delimited(;)"), QStringLiteral("Delimited(é)")};
    const QStringList characterSets{QString(), QStringLiteral("65001"), QStringLiteral("OEM"), QStringLiteral("1200")};
    SchemaIniText::Values written;
    written.format = (values & 0x04) ? takeText(data, size) : formats.at(values & 0x03);
    written.header = values & 0x08;
    written.characterSet = (values & 0x40) ? takeText(data, size) : characterSets.at((values >> 4) & 0x03);
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));

    bool found = false;
    SchemaIni::parse(text, name, &found);
    const QString broken = SchemaIniText::checkWrite(text, name, written);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "Schema.ini write broke the rule: %s\n", qPrintable(broken));
        std::abort();
    }
    return 0;
}
