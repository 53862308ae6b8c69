#include "database/SqlIdentifier.h"

#include <QSqlDriver>

QString quoteSqlIdentifier(const QString &name, QChar open, QChar close)
{
    QString body = name;
    body.replace(close, QString(2, close));
    return open + body + close;
}

QString quoteSqlIdentifier(const QSqlDriver *driver, const QString &name)
{
    QChar open = QLatin1Char('"');
    QChar close = QLatin1Char('"');
    if (driver) {
        // The driver shows its quote characters on a plain name; its own
        // escaping is not used on the name itself, because some drivers pass
        // a name through unchanged when it already starts and ends with a
        // quote character.
        const QString probe = driver->escapeIdentifier(QStringLiteral("a"), QSqlDriver::TableName);
        if (probe.size() == 3 && probe.at(1) == QLatin1Char('a')) {
            open = probe.at(0);
            close = probe.at(2);
        }
    }
    return quoteSqlIdentifier(name, open, close);
}
