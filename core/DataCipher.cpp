/*
 * Builds and reads the container laid out in the header. encrypt() may pack the payload, puts a
 * CRC or SHA-1 of the stored payload after one random byte, chains the block with the key and
 * prepends the version and the flag digit. decrypt() undoes these steps in reverse and checks
 * integrity before unpacking. Each call leaves its outcome in m_error, which the Base64, password
 * and document wrappers read to turn any failure into an empty result.
 */
#include "core/DataCipher.h"

#include "core/AppSettings.h"
#include "core/PackedText.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QRandomGenerator>

namespace {

constexpr int ChecksumSize = 2;
constexpr int DigestSize = 20;

enum Flag { FlagCompressed = 0x01, FlagChecksum = 0x02, FlagHash = 0x04 };

QByteArray checksumBytes(const QByteArray &payload)
{
    // QDataStream writes the 16-bit value big-endian, which gives exactly ChecksumSize bytes.
    const quint16 crc = qChecksum(payload.constData(), uint(payload.size()), Qt::ChecksumIso3309);
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << crc;
    return out;
}

QByteArray digestBytes(const QByteArray &payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
}

// qUncompress gives an empty array for corrupt data as well as for an empty
// original; only a stored length of 0 stands for the latter. The stored
// length is outside input: it is checked before qUncompress allocates it.
int uncompressPayload(const QByteArray &payload, QByteArray *out)
{
    out->clear();
    if (payload.size() < 4)
        return DataCipher::ErrorIntegrityFailed;
    const uchar *d = reinterpret_cast<const uchar *>(payload.constData());
    // qCompress puts the original length first as four big-endian bytes: 00 00 01 00 stands for
    // 256.
    const quint32 stored = (quint32(d[0]) << 24) | (quint32(d[1]) << 16) | (quint32(d[2]) << 8) | d[3];
    // Deflate never shrinks data by more than about 1032 to 1.
    const qint64 reachable = qint64(payload.size() - 4) * 1032 + 64;
    // Tested before reachability, so a huge claim reports ErrorTooLarge even when it is also out
    // of reach.
    if (stored > quint32(DataCipher::MaxPlainSize))
        return DataCipher::ErrorTooLarge;
    // A length past deflate's reach was never written by a packer: damage.
    if (qint64(stored) > reachable)
        return DataCipher::ErrorIntegrityFailed;
    *out = qUncompress(payload);
    // An empty result is accepted only when the stored length says the original was empty.
    if (!out->isEmpty() || stored == 0)
        return DataCipher::ErrorNoError;
    return DataCipher::ErrorIntegrityFailed;
}

// A key of the settings, or none when it is not configured.
bool configuredKey(const QString &name, quint32 *low, quint32 *high)
{
    bool ok = false;
    const quint64 key = AppSettings::securityKey(name, &ok);
    *low = quint32(key & 0xffffffffu);
    *high = quint32(key >> 32);
    return ok;
}

} // namespace

DataCipher::DataCipher() = default;

DataCipher::DataCipher(quint64 key)
{
    setKey(key);
}

void DataCipher::setKey(quint64 key)
{
    m_key64 = key;
    makeKeyBytes();
}

quint64 DataCipher::joinKey(quint32 low, quint32 high)
{
    return (quint64(high) << 32) | quint64(low);
}

void DataCipher::makeKeyBytes()
{
    m_keyBytes.resize(8);
    // Little-endian order: byte 0 is the key's lowest 8 bits, so key 0x0102 gives 02 01 00 00 00
    // 00 00 00.
    for (int i = 0; i < 8; ++i)
        m_keyBytes[i] = char((m_key64 >> (8 * i)) & 0xff);
}

void DataCipher::chain(QByteArray &block, bool encipher) const
{
    char previous = 0;
    for (int i = 0; i < block.size(); ++i) {
        const char in = block.at(i);
        // Example with key bytes 05, 00 and input 41 41: c0 = 41^05^00 = 44, c1 = 41^00^44 = 05;
        // deciphering gives 44^05 = 41, then 05^00^44 = 41.
        const char out = char(in ^ m_keyBytes.at(i % 8) ^ previous);
        block[i] = out;
        // Both directions chain on the ciphertext byte: the output when enciphering, the input
        // when deciphering.
        previous = encipher ? out : in;
    }
}

QByteArray DataCipher::encrypt(const QByteArray &plain)
{
    if (!hasKey()) {
        qWarning("No key set.");
        m_error = ErrorNoKeySet;
        return QByteArray();
    }

    int flags = 0;
    QByteArray payload = plain;
    // Packed by pieces, so that what a picture's text takes is known before
    // anything is packed (core/PackedText.h); read back as qCompress's form.
    if (m_compression == CompressionAlways) {
        payload = PackedText::pack(plain);
        flags |= FlagCompressed;
    } else if (m_compression == CompressionAuto) {
        const QByteArray compressed = PackedText::pack(plain);
        // Under Auto, input that packing does not shrink stays unpacked, and without the flag
        // decrypt() never tries to unpack it.
        if (compressed.size() < plain.size()) {
            payload = compressed;
            flags |= FlagCompressed;
        }
    }

    QByteArray integrity;
    if (m_integrity == ProtectionChecksum) {
        flags |= FlagChecksum;
        // The integrity value covers the payload as stored (packed or not), so decrypt() can check
        // it before unpacking.
        integrity = checksumBytes(payload);
    } else if (m_integrity == ProtectionHash) {
        flags |= FlagHash;
        integrity = digestBytes(payload);
    }

    QByteArray block;
    block.reserve(1 + integrity.size() + payload.size());
    // The random byte starts the chain, so every later ciphertext byte depends on it and the same
    // input gives one of 256 different blocks.
    block.append(char(QRandomGenerator::global()->generate() & 0xff));
    block.append(integrity);
    block.append(payload);
    chain(block, true);

    QByteArray result;
    result.reserve(2 + block.size());
    result.append(Version);
    // Flags 0 to 7 become the digits '0' to '7'; packed with a digest is 1 + 4 = 5, written as
    // '5'.
    result.append(char('0' + flags));
    result.append(block);
    m_error = ErrorNoError;
    return result;
}

QByteArray DataCipher::encrypt(const QString &text)
{
    return encrypt(text.toUtf8());
}

QString DataCipher::encryptToBase64(const QString &text)
{
    return encryptToBase64(text.toUtf8());
}

QString DataCipher::encryptToBase64(const QByteArray &plain)
{
    const QByteArray container = encrypt(plain);
    if (container.isEmpty())
        return QString();
    return QString::fromLatin1(container.toBase64());
}

QByteArray DataCipher::decrypt(const QByteArray &container)
{
    if (!hasKey()) {
        qWarning("No key set.");
        m_error = ErrorNoKeySet;
        return QByteArray();
    }
    // Three bytes are the least a container holds: version, flag digit and the random byte.
    if (container.size() < 3) {
        // Too short to hold a block: not a container.
        m_error = ErrorUnknownVersion;
        return QByteArray();
    }
    if (container.at(0) != Version) {
        qWarning("Invalid version or not a cyphertext.");
        m_error = ErrorUnknownVersion;
        return QByteArray();
    }

    // Read as unsigned so a high byte cannot turn negative; '5' gives 5, while '8' or a letter
    // falls outside 0 to 7 and is refused.
    const int flags = int(uchar(container.at(1))) - '0';
    if (flags < 0 || flags > (FlagCompressed | FlagChecksum | FlagHash)) {
        qWarning("Invalid version or not a cyphertext.");
        m_error = ErrorUnknownVersion;
        return QByteArray();
    }
    // A container that must carry a checksum or digest and has none is
    // refused before anything of it is used.
    if (m_requireIntegrity && !(flags & (FlagChecksum | FlagHash))) {
        m_error = ErrorIntegrityFailed;
        return QByteArray();
    }
    QByteArray block = container.mid(2);
    chain(block, false);
    // The random byte is dropped only after dechaining, because the second byte's plaintext
    // depends on it.
    block.remove(0, 1);

    // When both integrity bits are set, only the checksum is checked; encrypt() never sets both.
    if (flags & FlagChecksum) {
        if (block.size() < ChecksumSize) {
            m_error = ErrorIntegrityFailed;
            return QByteArray();
        }
        const QByteArray stored = block.left(ChecksumSize);
        block.remove(0, ChecksumSize);
        if (checksumBytes(block) != stored) {
            m_error = ErrorIntegrityFailed;
            return QByteArray();
        }
    } else if (flags & FlagHash) {
        if (block.size() < DigestSize) {
            m_error = ErrorIntegrityFailed;
            return QByteArray();
        }
        const QByteArray stored = block.left(DigestSize);
        block.remove(0, DigestSize);
        if (digestBytes(block) != stored) {
            m_error = ErrorIntegrityFailed;
            return QByteArray();
        }
    }

    if (flags & FlagCompressed) {
        QByteArray plain;
        const int error = uncompressPayload(block, &plain);
        if (error != ErrorNoError) {
            m_error = error;
            return QByteArray();
        }
        block = plain;
    }

    m_error = ErrorNoError;
    return block;
}

QByteArray DataCipher::decrypt(const QString &base64)
{
    return decrypt(QByteArray::fromBase64(base64.toLatin1()));
}

QString DataCipher::decryptToText(const QString &base64)
{
    return QString::fromUtf8(decrypt(base64));
}

QString DataCipher::decryptToText(const QByteArray &container)
{
    return QString::fromUtf8(decrypt(container));
}

QString DataCipher::passwdCryption(const QString &text, bool encipher)
{
    quint32 low = 0;
    quint32 high = 0;
    if (configuredKey(QStringLiteral("PasswordKey"), &low, &high)) {
        setKey(joinKey(low, high));
    } else {
        // Never fall back to a made-up key: without one nothing is enciphered.
        m_key64 = 0;
        // With no key bytes hasKey() is false, so the call below fails with ErrorNoKeySet and an
        // empty string comes back.
        m_keyBytes.clear();
    }

    const QString result = encipher ? encryptToBase64(text) : decryptToText(text);
    if (m_error != ErrorNoError) {
        qDebug("passwdCryption() fail: %d", m_error);
        return QString();
    }
    return result;
}

QByteArray DataCipher::cryptDocument(const QByteArray &data, bool encipher, int *error)
{
    // Without a configured key the cipher has none, and refuses.
    DataCipher cipher;
    quint32 low = 0;
    quint32 high = 0;
    if (configuredKey(QStringLiteral("DocumentKey"), &low, &high))
        cipher.setKey(joinKey(low, high));
    return cipher.cryptAsDocument(data, encipher, error);
}

QByteArray DataCipher::cryptDocumentWithKey(const QByteArray &data, bool encipher, quint64 key, int *error)
{
    DataCipher cipher(key);
    return cipher.cryptAsDocument(data, encipher, error);
}

QByteArray DataCipher::cryptAsDocument(const QByteArray &data, bool encipher, int *error)
{
    QByteArray result;
    if (encipher) {
        // Each static caller passes a fresh cipher, so these modes change no other cipher's
        // settings.
        setCompressionMode(CompressionAlways);
        setIntegrityMode(ProtectionHash);
        result = encrypt(data);
    } else {
        // Documents are always written with a digest.
        setRequireIntegrity(true);
        // A container whose flag digit is '0' or '1' (no checksum or digest) is refused before it
        // is dechained.
        result = decrypt(data);
    }
    if (error)
        *error = m_error;
    // On any error the result is dropped, so a caller never receives partial data.
    if (m_error != ErrorNoError)
        return QByteArray();
    return result;
}
