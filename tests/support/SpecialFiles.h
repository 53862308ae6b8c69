#pragma once

#include "core/AppSettings.h"
#include "core/DataCipher.h"
#include "document/DocumentFile.h"
#include "FifoGuard.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Files that are no card documents though they are named like one: a FIFO,
// a sparse file above the size cap, and a readable document above the cap
// (makeFifo and FifoGuard come from FifoGuard.h).
namespace SpecialFiles {

// A file of `size` zero bytes that takes no room on disk.
inline bool makeSparse(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

// A card document in the document file form, stored uncompressed and padded
// with an XML comment so that the file is larger than the cap: readable
// by anything that reads it whole.
inline bool makeOversizedDocument(const QString &path)
{
    QByteArray xml = "<view width=\"1012\" height=\"648\" DocDpiX=\"300\"><!--";
    xml.append(QByteArray(int(DocumentFile::MaxFileSize), ' '));
    xml.append("--><Scene side=\"1\"/><Scene side=\"2\"/></view>");
    DataCipher cipher(AppSettings::securityKey(QStringLiteral("DocumentKey")));
    cipher.setCompressionMode(DataCipher::CompressionNever);
    cipher.setIntegrityMode(DataCipher::ProtectionHash);
    const QByteArray container = cipher.encrypt(xml);
    QFile file(path);
    return cipher.lastError() == DataCipher::ErrorNoError && container.size() > DocumentFile::MaxFileSize
        && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(container) == container.size();
}

} // namespace SpecialFiles
