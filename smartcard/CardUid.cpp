/*
 * Turns the hexadecimal UID text from the card reader into the forms an item shows and the dump
 * file holds. formatCardUid reverses the byte pairs with reverseHexBytes for the inverted
 * encodings before any decimal conversion, and formatHexDump walks the text two characters at a
 * time. The functions share no state.
 */
#include "smartcard/CardUid.h"

#include <algorithm>

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString reverseHexBytes(const QString &hex)
{
    QString out;
    out.reserve(hex.size());
    // Walks back from the last pair: "04A1B2" takes pos 4, 2 and 0 and gives "B2A104".
    for (int pos = hex.size() - 2; pos >= 0; pos -= 2)
        out += hex.midRef(pos, 2);
    return out;
}

QString formatCardUid(const QString &uid, int mode)
{
    QString text = uid;
    if (mode == 2 || mode == 4)
        text = reverseHexBytes(text);
    if (mode > 2) {
        // Only plain hexadecimal digits, at most 16 of them (an unsigned
        // 64-bit number); no sign, blank or "0x" prefix.
        bool ok = !text.isEmpty() && text.size() <= 16
                  && std::all_of(text.cbegin(), text.cend(), isHexDigit);
        if (ok) {
            // At most 16 hexadecimal digits always fit a qulonglong; for example "FF" gives "255".
            const qulonglong value = text.toULongLong(&ok, 16);
            if (ok)
                return QString::number(value);
        }
    }
    return text;
}

QString formatHexDump(const QString &hex, int bytesPerLine)
{
    QString out;
    int inLine = 0;
    int line = 0;
    for (int pos = 0; pos < hex.size(); pos += 2) {
        if (bytesPerLine > 0 && inLine == 0) {
            out += QStringLiteral("%1: ").arg(line, line >= 256 ? 3 : 2, 16, QLatin1Char('0')).toUpper();
            ++line;
        }
        out += hex.midRef(pos, 2);
        if (bytesPerLine > 0 && ++inLine == bytesPerLine) {
            out += QLatin1Char('\n');
            inLine = 0;
        } else {
            out += QLatin1Char(' ');
        }
    }
    return out;
}
