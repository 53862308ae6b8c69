#pragma once

// Documents drawn from the project's fixture of every kind of item: for the
// checks that read, edit and save documents of groups nested and turned.

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>

// The item elements of the fixture: every kind, turned and mirrored, one a
// line.
inline QStringList itemElements()
{
    QFile fixture(TOMBRA_TEST_DATA "/document/turned_every_kind.xml");
    if (!fixture.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    const QStringList lines = QString::fromUtf8(fixture.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString element = line.trimmed();
        if (!element.startsWith(QLatin1Char('<')) || element.startsWith(QLatin1String("</"))
            || element.startsWith(QLatin1String("<?")) || element.startsWith(QLatin1String("<!"))
            || element.startsWith(QLatin1String("<group")) || element.startsWith(QLatin1String("<Scene"))
            || element.startsWith(QLatin1String("<view")))
            continue;
        out << element;
    }
    return out;
}

// Draws a document at dpi: items of every kind on both sides, directly and in
// groups nested up to three deep; groups at x/y "0" and at other places,
// turned and not.
class DocumentDraw
{
public:
    explicit DocumentDraw(quint32 seed) : m_random(seed), m_items(itemElements()) {}

    QByteArray document(double dpi)
    {
        const QString d = QString::number(dpi);
        QString xml = QStringLiteral("<view width=\"1012\" height=\"648\" DocDpiX=\"%1\" DocDpiY=\"%1\" Layout=\"1\" "
                                     "CardType=\"0\">")
                          .arg(d);
        for (int side : {2, 1}) {
            xml += QStringLiteral("<Scene side=\"%1\">").arg(side);
            for (int n = 0; n < 5; ++n)
                xml += entry(int(m_random.bounded(4)));
            xml += QLatin1String("</Scene>");
        }
        xml += QLatin1String("</view>");
        return xml.toUtf8();
    }

    bool usable() const { return !m_items.isEmpty(); }

private:
    QString pick(const QStringList &from) { return from.at(int(m_random.bounded(from.size()))); }

    QString place()
    {
        // A place this program writes (six digits), a whole one, or none at all.
        switch (m_random.bounded(4)) {
        case 0: return QStringLiteral("0");
        case 1: return QString::number(int(m_random.bounded(2000)) - 300);
        case 2: return QString::number(m_random.bounded(2000.0) - 300, 'g', 6);
        default: return pick({"474.999", "1650", "824.999", "-0.001"});
        }
    }

    // A size or place in tenths of a millimetre: whole, with up to four
    // decimals, or next to a whole one by the last digit a save writes.
    QString length(double from, double to)
    {
        const double whole = std::floor(from + m_random.bounded(to - from));
        switch (m_random.bounded(4)) {
        case 0: return QString::number(whole);
        case 1: return QString::number(whole + m_random.bounded(10000) / 10000.0, 'g', 6);
        case 2: return QString::number(whole - 0.0001, 'g', 6);
        default: return QString::number(whole + 0.0001, 'g', 6);
        }
    }

    // The element with its size and place drawn anew, now and then (its
    // points, for a shape of them, stay: the size then stands apart from
    // them, as in documents other programs write).
    QString sized(QString element)
    {
        if (m_random.bounded(3) == 0)
            return element;
        for (const char *name : {"width", "height", "Left", "Top"}) {
            const bool size = name[0] == 'w' || name[0] == 'h';
            const QRegularExpression attribute(QStringLiteral(" %1=\"[^\"]*\"").arg(QLatin1String(name)));
            element.replace(attribute, QStringLiteral(" %1=\"%2\"")
                                           .arg(QLatin1String(name), size ? length(5, 400) : length(0, 600)));
        }
        return element;
    }

    QString entry(int depth)
    {
        if (depth == 0)
            return sized(pick(m_items));
        QString group = QStringLiteral("<group x=\"%1\" y=\"%2\" rotate=\"%3\">")
                            .arg(place(), place(), pick({"0", "0", "30", "-45", "90"}));
        const int members = 1 + int(m_random.bounded(3));
        for (int n = 0; n < members; ++n)
            group += entry(n == 0 ? depth - 1 : int(m_random.bounded(depth)));
        return group + QLatin1String("</group>");
    }

    QRandomGenerator m_random;
    QStringList m_items;
};
