#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The byte cipher and container of enciphered documents and stored passwords.
//
// Container: the version byte 0x09, the flags as a digit ('0' + flags: bit 0
// payload compressed, bit 1 CRC-16 checksum present, bit 2 SHA-1 digest
// present), then the enciphered block. The block is one random byte, the
// integrity value (2 bytes of qChecksum, big-endian, or 20 bytes of SHA-1,
// both over the stored payload) and the payload (the input, or its qCompress
// form). Flags beyond these three bits are no container; a compressed payload
// is unpacked only when its stored length is at most MaxPlainSize and within
// what deflate can reach from its size. Every byte is enciphered with a chained XOR of the eight key bytes:
// c[i] = p[i] ^ k[i % 8] ^ c[i - 1], with c[-1] = 0.
//
// A plain value class; one thread at a time.
class DataCipher
{
public:
    enum CompressionMode {
        CompressionAuto = 0, // compress when that makes the data shorter
        CompressionAlways = 1,
        CompressionNever = 2
    };

    enum IntegrityMode {
        ProtectionNone = 0,
        ProtectionChecksum = 1, // CRC-16
        ProtectionHash = 2      // SHA-1
    };

    enum Error {
        ErrorNoError = 0,
        ErrorNoKeySet = 1,
        ErrorUnknownVersion = 2, // unknown version, or no container at all
        ErrorIntegrityFailed = 3, // checksum, digest or compressed payload wrong (a stored
                                  // length past what deflate reaches from its size included)
        ErrorTooLarge = 4         // the payload claims more than MaxPlainSize
    };

    // The largest payload a container may unpack to (256 MiB).
    static constexpr int MaxPlainSize = 256 * 1024 * 1024;

    static constexpr char Version = 0x09;

    DataCipher();
    explicit DataCipher(quint64 key);

    // Any value, 0 included, is a valid key.
    void setKey(quint64 key);
    quint64 key() const { return m_key64; }
    bool hasKey() const { return !m_keyBytes.isEmpty(); }

    // The 64-bit key from its two 32-bit halves.
    static quint64 joinKey(quint32 low, quint32 high);

    void setCompressionMode(int mode) { m_compression = mode; }
    int compressionMode() const { return m_compression; }
    void setIntegrityMode(int mode) { m_integrity = mode; }
    int integrityMode() const { return m_integrity; }
    // Deciphering refuses (error 3) a container without checksum or digest.
    void setRequireIntegrity(bool on) { m_requireIntegrity = on; }

    // Code of the last encrypt or decrypt (Error).
    int lastError() const { return m_error; }

    QByteArray encrypt(const QByteArray &plain);
    QByteArray encrypt(const QString &text);
    QString encryptToBase64(const QString &text);
    QString encryptToBase64(const QByteArray &plain);

    QByteArray decrypt(const QByteArray &container);
    QByteArray decrypt(const QString &base64);
    QString decryptToText(const QString &base64);
    QString decryptToText(const QByteArray &container);

    // Stored passwords: enciphers the text to Base64 or deciphers it back with
    // the password key. Empty text on any failure.
    QString passwdCryption(const QString &text, bool encipher);

    // The document transform of files, conversion and preview: document key,
    // always compressed, SHA-1 digest. Empty array on any failure; *error
    // (when given) receives the Error code.
    static QByteArray cryptDocument(const QByteArray &data, bool encipher, int *error = nullptr);
    // The same transform with the given key in place of the site's (the
    // documents compiled into the program keep the key they were made with).
    static QByteArray cryptDocumentWithKey(const QByteArray &data, bool encipher, quint64 key,
                                           int *error = nullptr);

private:
    // The document transform with this cipher's key.
    QByteArray cryptAsDocument(const QByteArray &data, bool encipher, int *error);
    void makeKeyBytes();
    void chain(QByteArray &block, bool encipher) const;

    quint64 m_key64 = 0;
    QByteArray m_keyBytes;
    int m_compression = CompressionAuto;
    int m_integrity = ProtectionChecksum;
    int m_error = ErrorNoError;
    bool m_requireIntegrity = false;
};
