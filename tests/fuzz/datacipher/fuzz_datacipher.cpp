// The enciphered container: any bytes, read as a container (raw, as Base64,
// and as a document file), give a result or an error code and nothing
// else; and any bytes enciphered in any mode decipher to themselves.

#include "FuzzApplication.h"

#include "core/AppSettings.h"
#include "core/DataCipher.h"

#include <cstdint>
#include <cstdlib>

namespace {
// The key of the seed corpus.
constexpr quint64 kKey = 0x0F1E2D3C4B5A6978ULL;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    // The document key of keys.ini, kept in the settings so that each
    // document read does not open keys.ini again.
    bool ok = false;
    const quint64 documentKey = AppSettings::securityKey(QStringLiteral("DocumentKey"), &ok);
    if (ok) {
        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("DocumentKey"),
                              QStringLiteral("%1").arg(documentKey, 16, 16, QLatin1Char('0')));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    DataCipher reader(kKey);
    const QByteArray plain = reader.decrypt(bytes);
    if (reader.lastError() != DataCipher::ErrorNoError && !plain.isEmpty())
        std::abort();
    reader.decryptToText(QString::fromLatin1(bytes));
    int error = DataCipher::ErrorNoError;
    const QByteArray document = DataCipher::cryptDocument(bytes, false, &error);
    if (error != DataCipher::ErrorNoError && !document.isEmpty())
        std::abort();

    // One mode for each input, taken from its length: each compression
    // allocates zlib's window, too slow to do nine times for each input.
    const int mode = int(size % 9);
    DataCipher writer(kKey);
    writer.setCompressionMode(mode / 3);
    writer.setIntegrityMode(mode % 3);
    const QByteArray container = writer.encrypt(bytes);
    DataCipher back(kKey);
    if (back.decrypt(container) != bytes || back.lastError() != DataCipher::ErrorNoError)
        std::abort();
    return 0;
}
