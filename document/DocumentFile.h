#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "core/DataCipher.h"
#include "core/DocumentLimits.h"

// Reading card document files. Only a regular file is opened (never a FIFO
// or device, which could block or never end), and only one of at most
// MaxFileSize bytes is read, whole. The bytes are deciphered with the key
// that belongs to the file: the documents compiled into the program
// (":/Template/...") with the key they were made with at build time, every
// other file with the site's document key.
namespace DocumentFile {

// A card document is small; anything larger is refused before it is read.
constexpr qint64 MaxFileSize = DocumentLimits::MaxFileSize;
// The largest text a document file unpacks to; a file that claims more is
// refused before anything is unpacked.
constexpr qint64 MaxTextSize = DataCipher::MaxPlainSize;

// Whether the path names a document compiled into the program.
bool isBuiltIn(const QString &path);

// The suffix of a card document's name, "tmb".
QString suffix();
// Whether the name ends in the document suffix, in any case (card.tmb,
// card.TMB); a name without it (card, card.tmb.bak) is not opened.
bool hasDocumentSuffix(const QString &path);
// Why a path without the document suffix is not opened, in words for the
// operator, without a final full stop.
QString suffixReason();

// At start: removes what saves that were killed midway left beside the
// documents (SafeFile's leftovers of card document names) in the folders the
// program knows documents in: those of the recent files and the folders
// last saved to and opened from. Only this account's files that no running
// write holds go. Returns how many were removed.
int removeKilledSaves();

// Reads the whole file. False when it is no regular file, is larger than
// MaxFileSize or cannot be read whole; *reason (when given) then holds the
// reason in words for the operator, without a final full stop.
bool read(const QString &path, QByteArray *data, QString *reason = nullptr);

// Deciphers the bytes of the document file at path with its key. Empty
// array on failure; *error (when given) receives the DataCipher error.
QByteArray decipher(const QString &path, const QByteArray &data, int *error = nullptr);
// The key of the document file at path (read on the thread that reads the
// settings); false when none is set.
bool fileKey(const QString &path, quint64 *key);
// Deciphers with the key given: deciphering may then run on another thread.
QByteArray decipher(const QByteArray &data, quint64 key, int *error = nullptr);

// Packs a document's text into the bytes of its file, enciphered with the
// site's document key, only when open would take the file again: a text
// longer than MaxTextSize, or a file larger than MaxFileSize, is refused
// before anything is written, and *reason (when given) names the limit,
// without a final full stop.
bool pack(const QByteArray &xml, QByteArray *data, QString *reason = nullptr);
// The same with the document key given (read before, on the thread that
// reads the settings): packing may then run on another thread.
bool pack(const QByteArray &xml, quint64 key, QByteArray *data, QString *reason = nullptr);
// The site's document key; false when none is set.
bool documentKey(quint64 *key);
// Whether a document's text is within MaxTextSize; *reason (when given)
// names the limit when it is not. pack() applies it first.
bool textWithinLimit(const QByteArray &xml, QString *reason = nullptr);
// The size in MiB as the reasons give it ("70.3").
QString mebibytes(qint64 bytes);

// Why a file gave no document for that DataCipher error, in words for the
// operator, without a final full stop. Without a key, a key setting that is
// there but cannot be read is named, with where it is and why.
QString decipherFailure(int error);

} // namespace DocumentFile
