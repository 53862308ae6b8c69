#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>

// How a card document's text is packed into its file: in the form qCompress
// writes (the text's length, then a zlib stream), made of pieces that are
// each packed on their own (no piece refers back into another), so that
// what a piece takes is known from the piece alone: the text of each
// `<data>` element (a picture's Base64) and the text between them, cut
// every PieceChars characters from the start of each. The room a picture's
// text takes in the file is therefore worked out from its bytes alone, as
// exactly what a save then writes of it; pieces are packed side by side on
// the machine's cores. Any zlib reader (qUncompress, an earlier version)
// reads what pack() writes.
namespace PackedText {

// Characters of a piece at most (a multiple of 4: a whole number of
// Base64 groups, so that the pieces of a picture's text are the texts of
// pieces of its bytes).
constexpr int PieceChars = 1 << 20;
// What the packed form takes besides its pieces: the length (4), zlib's
// header (2), the final block (2) and the checksum (4).
constexpr int Frame = 12;

// The text packed (as qCompress(text, 9) would be read back).
QByteArray pack(const QByteArray &text);
// What pack(text) takes, packing only the pieces not known already.
qint64 packedSize(const QByteArray &text);

// The room the text of a `<data>` element holding these bytes as Base64
// takes in the packed form (its pieces), exactly. Worked out once for the
// same bytes and kept (a picture is judged at each placing and save).
qint64 dataRoom(const QByteArray &bytes);
// Whether dataRoom of the bytes is known without packing anything.
bool dataRoomKnown(const QByteArray &bytes);
// Works out dataRoom of each of the bytes not known yet, aside on the
// machine's cores, while the program waits through the one wait
// (core/Wait.h), which polls `cancelled` (a progress's Cancel). True once
// every one is known; false when the wait ended first (cancelled, or the
// program asked to end): the work ends aside, and what it had worked out
// stays known (it is the same whenever it is found).
// GUI thread only.
bool measure(const QList<QByteArray> &pictures, const std::function<bool()> &cancelled = {});

// Tests: how many pieces were packed since the start (a counting seam).
qint64 piecesPacked();

} // namespace PackedText
