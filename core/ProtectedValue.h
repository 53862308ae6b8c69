#pragma once

#include <QByteArray>
#include <QString>

// Secrets that the program keeps in its settings for the current user (a
// remembered login password, card keys, PINs) are stored in protected form:
// enciphered and authenticated (libsodium secretbox) with a random key that
// lives in a file only the user can read, "protection.key" in the user's data
// folder (mode 0600, created on first use).
//
// The stored text is "pv1:" followed by the Base64 of nonce and box, so it can
// be told apart from older plain or enciphered values, which callers still
// accept when they read them.
//
// Thread-safe: every call reads the key file afresh and keeps no state.
class ProtectedValue
{
public:
    static QString protect(const QByteArray &plain);
    static QString protect(const QString &plainText) { return protect(plainText.toUtf8()); }

    // The text is in the protected form (whether or not it can be opened).
    static bool isProtected(const QString &stored);

    // Opens a protected text. False for another form, for a text changed or
    // written under another key, or when the key file is missing or unsafe;
    // *plain is then left empty.
    static bool unprotect(const QString &stored, QByteArray *plain);
    // The same, as UTF-8 text; empty on failure.
    static QString unprotectText(const QString &stored, bool *ok = nullptr);

    // Where the key is kept.
    static QString keyFilePath();

    static constexpr const char *Prefix = "pv1:";

private:
    // The key, created when create is true and there is none yet. Empty when
    // the file cannot be made, read, or is not private to the user.
    static QByteArray loadKey(bool create);
};
