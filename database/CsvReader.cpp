#include "database/CsvReader.h"

#include "database/SchemaIni.h"

#include <QTextCodec>

QString CsvReader::decode(const QByteArray &bytes, const QString &characterSet)
{
    QByteArray codecName = SchemaIni::codecName(characterSet);
    int skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        codecName = "UTF-8";
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        codecName = "UTF-16LE";
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        codecName = "UTF-16BE";
        skip = 2;
    }
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    if (!codec)
        codec = QTextCodec::codecForName("windows-1252");
    return codec->toUnicode(bytes.constData() + skip, bytes.size() - skip);
}

TableData CsvReader::read(const QByteArray &bytes, QChar delimiter, bool header, const QString &characterSet)
{
    const QString text = decode(bytes, characterSet);
    TableData table;
    QVector<QVariant> record;
    QString field;
    bool quoted = false;   // inside a quoted field
    bool wasQuoted = false;
    bool recordStarted = false;
    bool firstRecord = true;

    const qint64 limit = TableData::cellLimit();
    const auto endField = [&] {
        if (++table.cells > limit) {
            table.overLimit = true;
            return;
        }
        record.append(field.isEmpty() ? QVariant() : QVariant(field));
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        if (!recordStarted)
            return;
        endField();
        if (table.overLimit)
            return;
        if (firstRecord && header) {
            for (const QVariant &name : qAsConst(record))
                table.header << name.toString();
        } else {
            table.rows.append(record);
        }
        firstRecord = false;
        record.clear();
        recordStarted = false;
    };

    const int size = text.size();
    for (int i = 0; i < size && !table.overLimit; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
            continue;
        }
        recordStarted = true;
        if (c == delimiter) {
            endField();
        } else if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else {
            field += c;
        }
    }
    endRecord();
    if (table.overLimit) {
        table.header.clear();
        table.rows.clear();
    }
    return table;
}
