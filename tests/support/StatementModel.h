#pragma once

#include "VersionModel.h"

#include <QByteArray>
#include <QList>
#include <QVector>

// An independent model of what an update package's statement may be: three
// lines, each ended by a line feed, nothing before or after them:
// "TOMBRA update package", "version " and dot-separated runs of ASCII digits
// (each within int, as VersionModel reads them, and nothing else on the
// line), "sha512 " and 128 lower-case hexadecimal digits. Read byte by byte,
// without a pattern.
namespace StatementModel {

struct Reading
{
    bool readable = false;
    QVector<int> version;
    QByteArray sha512; // 64 bytes
};

inline bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

inline Reading read(const QByteArray &text)
{
    Reading none;
    if (!text.endsWith('\n'))
        return none;
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() != 3 || lines.at(0) != "TOMBRA update package")
        return none;
    const QByteArray versionLine = lines.at(1);
    const QByteArray digestLine = lines.at(2);
    if (!versionLine.startsWith("version ") || !digestLine.startsWith("sha512 "))
        return none;
    const QByteArray version = versionLine.mid(8);
    // Only digits and single dots between them, a digit at each end.
    if (version.isEmpty() || version.startsWith('.') || version.endsWith('.') || version.contains(".."))
        return none;
    for (const char c : version) {
        if (c != '.' && !(c >= '0' && c <= '9'))
            return none;
    }
    const VersionModel::Reading parts = VersionModel::read(QString::fromLatin1(version));
    // Every run read: as many parts as there are runs.
    if (!parts.readable || parts.parts.size() != version.count('.') + 1)
        return none;
    const QByteArray hex = digestLine.mid(7);
    if (hex.size() != 128)
        return none;
    for (const char c : hex) {
        if (!isLowerHex(c))
            return none;
    }
    Reading reading;
    reading.readable = true;
    reading.version = parts.parts;
    reading.sha512 = QByteArray::fromHex(hex);
    return reading;
}

} // namespace StatementModel
