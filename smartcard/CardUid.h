#pragma once

#include <QString>

// Text forms of a chip's UID as read from the card reader (hexadecimal text).

// Reverses the order of the byte pairs of a hexadecimal text: the last two
// characters first, then the two before them, while two remain. A text of odd
// length loses its first character.
QString reverseHexBytes(const QString &hex);

// The UID as a text item shows it, by the item's UID encoding:
//   0 and below, 1 (Manchester code): as read;
//   2 (Manchester code, inverted): byte order reversed;
//   3 (ABA), 4 (ABA, inverted) and higher: the hexadecimal number (byte order
//   reversed first for 4) in decimal; a text that is not a hexadecimal number
//   of at most 16 digits stays as it is.
QString formatCardUid(const QString &uid, int mode);

// A hexadecimal text laid out for the dump file, two characters a byte (a
// last single character counts as one). With bytesPerLine 0 or less every
// pair is followed by a blank. Otherwise each line starts with its number
// from 0 in upper-case hexadecimal ("00: ", three digits from line 256 on)
// and holds bytesPerLine pairs separated by blanks; the last pair of a full
// line is followed by "\n", any other by a blank.
QString formatHexDump(const QString &hex, int bytesPerLine);
