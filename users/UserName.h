#pragma once

#include <QString>

class QLineEdit;

// User and group names: how a name field shows what is typed, and when two
// names are one.
//
// A name is stored as it was typed, in capitals where the form makes
// capitals (a name field shows every keystroke in capitals as it comes:
// "ß" as "SS", the ligature "ﬁ" as "FI"). Two names are one name when they
// show alike: their keys are equal. Every path that stores, looks up or
// compares a name (the users and groups pages, the login, the wait after
// failed logins, a change's check that a name is free) goes through key()
// or same(); a name stored by an earlier version is found by what it is.
namespace UserName {

// What a name field shows for a text: the text in capitals (full case
// mapping, whatever the locale: "ß" becomes "SS", "ı" and "i" become "I").
QString capitals(const QString &text);

// Where the cursor goes in capitals(text) when it stood at `cursor` in
// text: after the capitals of what stood before it, however many
// characters they are.
int cursorInCapitals(const QString &text, int cursor);

// The name as it shows: characters that do not show (format characters and
// every other default-ignorable one, such as U+200B ZERO WIDTH SPACE,
// U+00AD SOFT HYPHEN, joiners, variation selectors) taken out, then the
// compatibility composition (NFKC: a ligature is its letters, a full-width
// letter the letter, a letter and its combining accent the accented
// letter), in capitals, composed again, with white space trimmed and runs
// of it as one blank. Empty for a name of nothing that shows.
QString key(const QString &name);

// Whether two names are one name: their keys are equal.
bool same(const QString &a, const QString &b);

// Whether a character (a code point) is one that does not show: the
// default-ignorable code points of Unicode.
bool isInvisible(uint codePoint);

// Keeps a name field in capitals as it is typed, pasted or set, with the
// cursor after what was typed.
void keepInCapitals(QLineEdit *edit);

} // namespace UserName
