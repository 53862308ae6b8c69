#pragma once

// Names typed into the name fields key by key, as a keyboard and an input
// method give them, and what the users database holds of them.

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QVector>

namespace NameKeys {

// One key of a keyboard (a character, a pair of UTF-16 units, a combining
// mark) or, marked with a leading U+0001, a word an input method commits;
// U+0002 alone is the Home key.
using Keys = QStringList;

inline const QString &commit()
{
    static const QString mark = QStringLiteral("\u0001");
    return mark;
}

inline const QString &home()
{
    static const QString mark = QStringLiteral("\u0002");
    return mark;
}

// The keys of a text, one for each character.
inline Keys keysOf(const QString &text)
{
    Keys keys;
    const QVector<uint> codes = text.toUcs4();
    for (const uint code : codes)
        keys << QString::fromUcs4(&code, 1);
    return keys;
}

// Types the keys into the field one by one.
inline void typeKeys(QLineEdit *edit, const Keys &keys)
{
    for (const QString &key : keys) {
        if (key == home()) {
            QTest::keyClick(edit, Qt::Key_Home);
        } else if (key.startsWith(commit())) {
            QInputMethodEvent event;
            event.setCommitString(key.mid(1));
            QApplication::sendEvent(edit, &event);
        } else {
            QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, key, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, key, Qt::NoModifier);
        }
    }
}

// What the keys give as text, in the order the field holds it: a key after
// Home goes before what was there.
inline QString typedText(const Keys &keys)
{
    QString text;
    int cursor = 0;
    for (const QString &key : keys) {
        if (key == home()) {
            cursor = 0;
            continue;
        }
        const QString piece = key.startsWith(commit()) ? key.mid(1) : key;
        text.insert(cursor, piece);
        cursor += piece.size();
    }
    return text;
}

// The code points of a text, for messages.
inline QString codes(const QString &text)
{
    QStringList out;
    for (const uint code : text.toUcs4())
        out << QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
    return out.join(QLatin1Char(' '));
}

inline QStringList storedNames(const QSqlDatabase &db, const QString &table, const QString &column)
{
    QStringList names;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT %1 FROM %2").arg(column, table))) {
        while (q.next())
            names << q.value(0).toString();
    }
    return names;
}

} // namespace NameKeys
