#pragma once

// What Qt's own settings reader makes of INI bytes, as the oracle for the
// program's reader: the bytes go to a file of a name never used before, so
// that no parse Qt keeps for a name (checked by size and time only) stands
// in for them. Qt's reader decodes every "@Variant(...)" value it meets,
// trusting the counts it declares; the program's reader refuses those that
// are not values it writes (IniFile::parse), and so Qt's reader is run only
// on bytes the program's reader reads (see agreement).

#include "core/IniFile.h"

#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QSettings>
#include <QString>

namespace IniOracle {

inline IniFile::Values qtReading(const QByteArray &bytes, const char *codec, const QString &folder)
{
    static int serial = 0;
    const QString path = folder + QStringLiteral("/oracle-%1.ini").arg(++serial);
    IniFile::Values values;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {{QStringLiteral("oracle"), QStringLiteral("cannot write %1").arg(path)}};
    }
    {
        QSettings direct(path, QSettings::IniFormat);
        if (codec)
            direct.setIniCodec(codec);
        const QStringList keys = direct.allKeys();
        for (const QString &key : keys)
            values.insert(key, key.isEmpty() ? QVariant() : direct.value(key));
    }
    QFile::remove(path);
    return values;
}

// The bytes Qt's own settings write for these values (keys in their normal
// form), into a file of a new name.
inline QByteArray qtWriting(const IniFile::Values &values, const QString &folder)
{
    static int serial = 0;
    const QString path = folder + QStringLiteral("/written-%1.ini").arg(++serial);
    {
        QSettings direct(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            direct.setValue(it.key(), it.value());
    }
    // No values, no file.
    QFile file(path);
    const QByteArray bytes = !file.exists() ? QByteArray()
                             : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                               : QByteArray("cannot read");
    file.close();
    QFile::remove(path);
    return bytes;
}

// A value as its stream bytes: equal values compare equal whatever their
// type's own comparison (a NaN) says.
inline QByteArray streamed(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

// Empty when both hold the same keys with the same values, else the first
// difference.
inline QString difference(const IniFile::Values &ours, const IniFile::Values &qt)
{
    if (ours.keys() != qt.keys())
        return QStringLiteral("keys differ: ours %1, Qt's %2")
            .arg(QStringList(ours.keys()).join(QLatin1Char('|')), QStringList(qt.keys()).join(QLatin1Char('|')));
    for (auto it = qt.cbegin(); it != qt.cend(); ++it) {
        if (streamed(ours.value(it.key())) != streamed(it.value()))
            return QStringLiteral("%1: ours %2, Qt's %3")
                .arg(it.key(), ours.value(it.key()).toString(), it.value().toString());
    }
    return QString();
}

// Why a typed value's text ("@Variant(...)", "@DateTime(...)" and such) is
// one the program's reader must refuse, or empty when it must read it: the
// rule judged here on its own, from the bytes, with nothing decoded but
// numbers. A value is read when it is a colour, a size of decimals, a list
// of texts or a list of plain values (numbers, truth values, texts, bytes,
// sizes, colours) in the form Qt's data stream (version 4.0) writes, every
// count and length in it fits in the bytes after it, and it ends where its
// text does.
inline QString refusal(const QString &text)
{
    if (!text.startsWith(QLatin1String("@Variant(")) || !text.endsWith(QLatin1Char(')')))
        return QStringLiteral("not a @Variant value");
    QByteArray bytes;
    for (const QChar c : text.mid(9, text.size() - 10)) {
        if (c.unicode() > 0xFF)
            return QStringLiteral("a character beyond Latin-1");
        bytes += char(c.unicode());
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_0);
    const auto left = [&in, &bytes] { return qint64(bytes.size()) - in.device()->pos(); };
    const auto skip = [&in, &left](qint64 n) { return n <= left() && in.skipRawData(int(n)) == n; };
    // A text or bytes: the length (0xFFFFFFFF: null), then as many bytes;
    // a text in whole 16-bit units.
    const auto counted = [&](bool text) -> QString {
        quint32 length = 0;
        in >> length;
        if (in.status() != QDataStream::Ok)
            return QStringLiteral("a length cut short");
        if (length == 0xFFFFFFFFu)
            return QString();
        if (text && length % 2 != 0)
            return QStringLiteral("a text of an odd length");
        return skip(length) ? QString() : QStringLiteral("a length beyond the bytes");
    };
    const auto plain = [&](quint32 type) -> QString {
        qint8 byte = 0;
        switch (type) {
        case QMetaType::Bool:
            in >> byte;
            return in.status() == QDataStream::Ok && (byte == 0 || byte == 1) ? QString()
                                                                                 : QStringLiteral("no truth value");
        case QMetaType::Int:
        case QMetaType::UInt:
            return skip(4) ? QString() : QStringLiteral("a number cut short");
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QSize:
            return skip(8) ? QString() : QStringLiteral("a number cut short");
        case QMetaType::QSizeF:
            return skip(16) ? QString() : QStringLiteral("a size cut short");
        case QMetaType::QColor:
            in >> byte;
            if (in.status() != QDataStream::Ok || byte < 0 || byte > qint8(QColor::ExtendedRgb))
                return QStringLiteral("no colour model");
            return skip(10) ? QString() : QStringLiteral("a colour cut short");
        case QMetaType::QString:
            return counted(true);
        case QMetaType::QByteArray:
            return counted(false);
        default:
            return QStringLiteral("an item of kind %1").arg(type);
        }
    };
    quint32 type = 0;
    in >> type;
    if (in.status() != QDataStream::Ok)
        return QStringLiteral("no kind");
    QString why;
    if (type == QMetaType::QColor || type == QMetaType::QSizeF) {
        why = plain(type);
    } else if (type == QMetaType::QStringList || type == QMetaType::QVariantList) {
        const bool texts = type == QMetaType::QStringList;
        quint32 count = 0;
        in >> count;
        if (in.status() != QDataStream::Ok)
            return QStringLiteral("a count cut short");
        // An item takes four bytes at least (a text's length; an item's
        // kind), and a value after its kind one more.
        if (qint64(count) * (texts ? 4 : 5) > left())
            return QStringLiteral("a count of %1 items in %2 bytes").arg(count).arg(left());
        for (quint32 i = 0; i < count && why.isEmpty(); ++i) {
            if (texts) {
                why = counted(true);
            } else {
                quint32 itemType = 0;
                in >> itemType;
                why = in.status() == QDataStream::Ok ? plain(itemType) : QStringLiteral("an item's kind cut short");
            }
        }
    } else {
        return QStringLiteral("a value of kind %1").arg(type);
    }
    if (!why.isEmpty())
        return why;
    return left() == 0 ? QString() : QStringLiteral("%1 bytes after the value").arg(left());
}

// The program's reader against Qt's on INI bytes: empty when they agree,
// else the first difference. Each value the program's reader refuses must
// be one to refuse (refusal), and Qt's reader never meets it: an '@' is put
// before its text, which both readers then take as text, until the
// program's reader reads the bytes; then both read what is left. *read
// (when given) receives the program's values of those bytes, *refused how
// many values it refused.
inline QString agreement(const QByteArray &bytes, const char *codec, const QString &folder,
                         IniFile::Values *read = nullptr, int *refused = nullptr)
{
    QByteArray plain = bytes;
    IniFile::Values ours;
    int count = 0;
    for (;;) {
        QString why;
        IniFile::BadValue bad;
        if (IniFile::parse(plain, &ours, &why, codec, nullptr, &bad))
            break;
        const QString judged = refusal(bad.text);
        if (judged.isEmpty())
            return QStringLiteral("%1 refused, but its value is to be read: %2").arg(bad.key, bad.text.left(300));
        if (!ours.isEmpty())
            return QStringLiteral("values given with a refusal");
        if (bad.offset < 0 || bad.offset >= plain.size() || count > bytes.size() || !why.contains(bad.key.left(80))
            || !why.contains(QStringLiteral(" line %1 ").arg(bad.line)))
            return QStringLiteral("refusal of %1 at %2 (line %3): %4")
                .arg(bad.key, QString::number(bad.offset), QString::number(bad.line), why);
        int line = 1;
        for (int i = 0; i < bad.offset; ++i) {
            if (plain.at(i) == '\n' || (plain.at(i) == '\r' && (i + 1 == plain.size() || plain.at(i + 1) != '\n')))
                ++line;
        }
        if (line != bad.line)
            return QStringLiteral("%1 refused on line %2, but its offset %3 is on line %4")
                .arg(bad.key, QString::number(bad.line), QString::number(bad.offset), QString::number(line));
        plain.insert(bad.offset, '@');
        ++count;
    }
    if (read)
        *read = ours;
    if (refused)
        *refused = count;
    return difference(ours, qtReading(plain, codec, folder));
}

} // namespace IniOracle
