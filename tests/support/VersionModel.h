#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// An independent model of how a version text reads: dot-separated runs of
// ASCII digits from the start, up to the first character that does not
// continue that form; a run whose number (leading zeros aside) is beyond
// int makes the whole text unreadable. Numbers are compared as digit
// strings, never parsed, so the model cannot overflow itself.
namespace VersionModel {

struct Reading
{
    bool readable = false;
    QVector<int> parts;
};

inline bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

inline Reading read(const QString &text)
{
    static const QString largest = QStringLiteral("2147483647");
    Reading reading;
    int i = 0;
    while (i < text.size() && isDigit(text.at(i))) {
        int end = i;
        while (end < text.size() && isDigit(text.at(end)))
            ++end;
        QString digits = text.mid(i, end - i);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest))
            return Reading();
        reading.parts.append(digits.toInt());
        if (end + 1 < text.size() && text.at(end) == QLatin1Char('.') && isDigit(text.at(end + 1)))
            i = end + 1;
        else
            break;
    }
    reading.readable = !reading.parts.isEmpty();
    return reading;
}

} // namespace VersionModel
