#pragma once

// Entries of the chip write lists as tests build them: ticked for writing,
// holding fixed data or, given a column, the record's value of that column.

#include "smartcard/WriteListRecords.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QChar>
#include <QList>
#include <QPair>
#include <QRegularExpression>

namespace ChipEntries {

// A Mifare block (key A FFFFFFFFFFFF).
inline BlockValue m1Block(int sector, int block, const QString &data, const QString &column = QString())
{
    BlockValue b;
    b.isWrite = true;
    b.sector = sector;
    b.block = block;
    b.data = data;
    if (!column.isEmpty()) {
        b.source = 1;
        b.dbColumn = column;
    }
    return b;
}

// An NTAG page, or an SLE4442/4428 row (-1 the new-PIN row).
inline NtagPageValue chipPage(int number, const QString &data, const QString &column = QString())
{
    NtagPageValue p;
    p.isWrite = true;
    p.pageNum = number;
    p.data = data;
    if (!column.isEmpty()) {
        p.source = 1;
        p.dbColumn = column;
    }
    return p;
}


// The text of a write list or a card document in which every chip list
// element holds the attributes its writer always writes: each one a start
// tag lacks is added at its default (an entry not written, a block of
// zeros, key A FFFFFFFFFFFF, no column; card type 0, PIN FFFFFF), but for
// those named in `without`. Tests write only the attributes their case is
// about.
inline QByteArray complete(const QByteArray &xml, const QByteArrayList &without = {})
{
    using Defaults = QList<QPair<QByteArray, QByteArray>>;
    static const QList<QPair<QByteArray, Defaults>> elements{
        {"M1Block", {{"SectorID", "1"}, {"BlockID", "0"}, {"KeyType", "0"}, {"Key", "FFFFFFFFFFFF"},
                     {"SourceType", "0"}, {"IsWrite", "0"}, {"data", QByteArray(32, '0')}, {"dbColumn", ""}}},
        {"NTagPageData", {{"PageNum", "4"}, {"SourceType", "0"}, {"IsWrite", "0"}, {"data", "00000000"}, {"dbColumn", ""}}},
        {"M1Sectors", {{"M1Type", "0"}}},
        {"NtagPages", {{"NtagCardType", "0"}}},
        {"Pages4442", {{"CardType4442", "0"}, {"Key4442", "FFFFFF"}}},
    };
    QByteArray out;
    int at = 0;
    while (at < xml.size()) {
        const int open = xml.indexOf('<', at);
        if (open < 0)
            break;
        // The tag's end, past quoted values.
        int end = open + 1;
        char quote = 0;
        for (; end < xml.size(); ++end) {
            const char c = xml.at(end);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= xml.size())
            break;
        QByteArray tag = xml.mid(open, end - open);   // without '>'
        for (const auto &element : elements) {
            const QByteArray name = "<" + element.first;
            if (!tag.startsWith(name) || (tag.size() > name.size() && !QChar(tag.at(name.size())).isSpace()
                                          && tag.at(name.size()) != '/'))
                continue;
            const bool empty = tag.endsWith('/');
            if (empty)
                tag.chop(1);
            for (const auto &attr : element.second) {
                if (without.contains(attr.first))
                    continue;
                const QRegularExpression present(QStringLiteral("\\s%1\\s*=").arg(QString::fromLatin1(attr.first)));
                if (!present.match(QString::fromUtf8(tag)).hasMatch())
                    tag += " " + attr.first + "=\"" + attr.second + "\"";
            }
            if (empty)
                tag += '/';
            break;
        }
        out += xml.mid(at, open - at) + tag + '>';
        at = end + 1;
    }
    out += xml.mid(at);
    return out;
}

} // namespace ChipEntries
