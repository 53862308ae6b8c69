#pragma once

#include <QString>

class QLineEdit;

// User and group names: how a name field shows what is typed, when two
// names are one, and which new names are refused.
//
// A name is stored as it was typed, in capitals where the form makes
// capitals (a name field shows every keystroke in capitals as it comes:
// "ß" as "SS", the ligature "ﬁ" as "FI"). Two names are one name when an
// operator cannot tell them apart as they show: their keys are equal. The
// key is Unicode's confusable skeleton (UTS #39, as ICU's spoof checker
// makes it) of the name as it shows, so a Cyrillic "А" is the Latin "A",
// a "0" the letter "O" and a "1" the capital "I". Every path that stores,
// looks up or compares a name (the users and groups pages, the login, the
// wait after failed logins, a change's check that a name is free) goes
// through key() or same(); a name stored by an earlier version is found by
// what it is.
//
// A new name that shows as something it is not is refused (refusal()):
// one holding a character that turns the direction of the text, one that
// mixes scripts beyond those written together (UTS #39's highly
// restrictive level: Latin with Han and Japanese or Korean), one that
// mixes number systems, and one with a mark doubled over a letter.
namespace UserName {

// What a name field shows for a text: the text in capitals (full case
// mapping, whatever the locale: "ß" becomes "SS", "ı" and "i" become "I").
QString capitals(const QString &text);

// Where the cursor goes in capitals(text) when it stood at `cursor` in
// text: after the capitals of what stood before it, however many
// characters they are.
int cursorInCapitals(const QString &text, int cursor);

// The name as it shows: characters that do not show (Unicode's default
// ignorable code points, such as U+200B ZERO WIDTH SPACE, U+00AD SOFT
// HYPHEN, joiners, variation selectors, and the characters that control
// the direction of text) taken out, then the compatibility composition
// (NFKC: a ligature is its letters, a full-width letter the letter, a
// letter and its combining accent the accented letter), in capitals,
// composed again, with white space trimmed and runs of it as one blank.
// Empty for a name of nothing that shows.
QString shown(const QString &name);

// The confusable skeleton of shown(name): equal for names that show
// alike. Empty for a name of nothing that shows.
QString key(const QString &name);

// Whether two names are one name: their keys are equal.
bool same(const QString &a, const QString &b);

// Whether a character (a code point) is one that does not show: the
// default-ignorable code points of Unicode.
bool isInvisible(uint codePoint);

// Whether a character controls the direction of the text around it
// (Unicode's Bidi_Control: U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069).
bool isDirectionControl(uint codePoint);

// Why a new name may not be stored (translated), empty when it may: it
// holds a direction control, mixes scripts or number systems, or doubles a
// mark. Names already stored are kept as they are.
QString refusal(const QString &name);

// The characters of a name a person cannot see, spelled out
// ("U+202E"), for telling which names they are.
QString spelledOut(const QString &name);

// Keeps a name field in capitals as it is typed, pasted or set, with the
// cursor after what was typed.
void keepInCapitals(QLineEdit *edit);

// Shows a stored name in such a field exactly as it is stored (a name an
// earlier version stored in small letters or with "ß" is shown as it is).
void showStored(QLineEdit *edit, const QString &name);

} // namespace UserName
