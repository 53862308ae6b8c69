#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

// The oracle of the chip-list readers: the sector, block, page and row
// numbers an input writes as whole base-10 numbers. An entry read from the
// input must name numbers from this set; a number that did not parse must
// never turn into another one (0, or a value wrapped to 32 bits), which
// would aim a write at sector 0 or page 0.
inline QSet<qint64> chipNumbersWritten(const QByteArray &xml)
{
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,18}")));
    QSet<qint64> numbers;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            const QStringRef name = attribute.name();
            if (name != QLatin1String("SectorID") && name != QLatin1String("BlockID")
                && name != QLatin1String("PageNum"))
                continue;
            const QString text = attribute.value().toString();
            if (whole.match(text).hasMatch())
                numbers.insert(text.toLongLong());
        }
    }
    return numbers;
}
