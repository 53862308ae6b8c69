#pragma once

// Texts that draw every class of code point, for round trips through the
// program's XML files, and what XML 1.0 can hold of them.

#include <QRandomGenerator>
#include <QString>
#include <QVector>

namespace XmlTexts {

// One character of a class: printable ASCII (markup characters too), C0
// controls (tab, line feed and carriage return among them), DEL, NEL, the
// line and paragraph separators, letters of the BMP, private use, BMP
// noncharacters, U+FFFE and U+FFFF, astral characters and astral
// noncharacters as pairs, and halves of a pair on their own.
inline QString drawCharacter(QRandomGenerator &random)
{
    auto pick = [&random](std::initializer_list<uint> codes) {
        return *(codes.begin() + random.bounded(int(codes.size())));
    };
    uint code = 'a';
    switch (random.bounded(12)) {
    case 0:
    case 1:
    case 2:
        code = 0x20 + random.bounded(0x5F);
        break;
    case 3:
        code = pick({'<', '>', '&', '"', '\'', ';', '_', '%', '\\'});
        break;
    case 4:
        code = random.bounded(0x20);
        break;
    case 5:
        code = pick({0x09, 0x0A, 0x0D});
        break;
    case 6:
        code = pick({0x7F, 0x80, 0x85, 0x9F, 0x2028, 0x2029, 0xFEFF, 0x00A0});
        break;
    case 7:
        code = pick({0xE9, 0x416, 0x4E2D, 0x3042, 0xE000, 0xF8FF, 0xFFFD, 0xD7FF});
        break;
    case 8:
        code = pick({0xFFFE, 0xFFFF, 0xFDD0, 0xFDEF});
        break;
    case 9:
        code = pick({0x10000, 0x1F600, 0x10FFFD, 0x1FFFE, 0x1FFFF, 0x10FFFF, 0xE0001});
        break;
    case 10: // half of a pair, alone
        return QString(QChar(ushort(pick({0xD800, 0xDBFF, 0xDC00, 0xDFFF}))));
    default: // a high and a low half the wrong way round: two lone halves
        return QString(QChar(ushort(0xDC00 + random.bounded(0x400)))) + QChar(ushort(0xD800 + random.bounded(0x400)));
    }
    if (code > 0xFFFF) {
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    return QString(QChar(ushort(code)));
}

// A text of 0 to maxLength characters; now and then one of a single class.
inline QString drawText(QRandomGenerator &random, int maxLength = 8)
{
    QString text;
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        text += drawCharacter(random);
    return text;
}

// The code points of text, a half of a pair on its own as itself.
inline QVector<uint> codePoints(const QString &text)
{
    QVector<uint> out;
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
            const ushort next = text.at(i + 1).unicode();
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out << (0x10000 + ((uint(u) - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        out << u;
    }
    return out;
}

// XML 1.0's Char: #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF].
inline bool isXmlChar(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// "U+0001" for the first code point of text that XML cannot hold; empty
// when it holds them all.
inline QString firstUnwritable(const QString &text)
{
    for (const uint c : codePoints(text)) {
        if (!isXmlChar(c))
            return QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper();
    }
    return QString();
}

} // namespace XmlTexts
