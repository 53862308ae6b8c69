#include "core/PackedText.h"

#include "core/Wait.h"

#include <QHash>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QVector>
#include <QWaitCondition>
#include <QtConcurrent>

#include <atomic>
#include <functional>
#include <memory>

#include <zlib.h>

namespace PackedText {

namespace {

// Runs work(0) ... work(count - 1) on the machine's cores and returns when
// all are done. The calling thread works through the pieces too, and
// helpers of a pool of its own only join in where a thread is free: the
// pieces never wait for a thread, so packing from inside another pool's
// task (a save packs aside), or with every thread busy, still ends.
void forEachPiece(int count, const std::function<void(int)> &work)
{
    static QThreadPool *const helpers = [] {
        auto *pool = new QThreadPool;
        pool->setExpiryTimeout(5000);
        return pool;
    }();
    struct Shared
    {
        std::function<void(int)> work;
        int count = 0;
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        QMutex lock;
        QWaitCondition finished;
    };
    auto shared = std::make_shared<Shared>();
    shared->work = work;
    shared->count = count;
    auto run = [](const std::shared_ptr<Shared> &state) {
        for (int i = state->next++; i < state->count; i = state->next++) {
            state->work(i);
            if (++state->done == state->count) {
                const QMutexLocker locked(&state->lock);
                state->finished.wakeAll();
            }
        }
    };
    for (int helper = 1; helper < count && helper < QThread::idealThreadCount(); ++helper) {
        if (!helpers->tryStart([shared, run] { run(shared); }))
            break;
    }
    run(shared);
    QMutexLocker locked(&shared->lock);
    while (shared->done.load() < count)
        shared->finished.wait(&shared->lock);
}

std::atomic<qint64> s_piecesPacked{0};

// A piece packed on its own: raw deflate at level 9, ended by a full flush
// (byte-aligned, and nothing after it refers back into it).
QByteArray packPiece(const char *data, int size)
{
    s_piecesPacked.fetch_add(1);
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // A full flush adds an empty stored block (at most 6 bytes with the
    // bits before it) to what deflateBound allows.
    QByteArray out(int(deflateBound(&stream, uLong(size)) + 16), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    int result = deflate(&stream, Z_FULL_FLUSH);
    while (result == Z_OK && stream.avail_out == 0) {
        const int done = out.size();
        out.resize(done * 2);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + done);
        stream.avail_out = uInt(out.size() - done);
        result = deflate(&stream, Z_FULL_FLUSH);
    }
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return result == Z_OK || result == Z_BUF_ERROR ? out : QByteArray();
}

struct Piece
{
    int from = 0;
    int size = 0;
    // What a pass over the pieces made of it.
    QByteArray packed;
    qint64 room = 0;
};

// The pieces of a text: the text of each `<data>` element and the text
// between them, cut every PieceChars characters from the start of each.
QVector<Piece> piecesOf(const QByteArray &text)
{
    QVector<Piece> pieces;
    auto cut = [&pieces](int from, int to) {
        for (int at = from; at < to; at += PieceChars)
            pieces.append({at, qMin(PieceChars, to - at), QByteArray(), 0});
    };
    static const QByteArray open = QByteArrayLiteral("<data>");
    static const QByteArray close = QByteArrayLiteral("</data>");
    int at = 0;
    for (;;) {
        const int start = text.indexOf(open, at);
        if (start < 0)
            break;
        const int from = start + open.size();
        const int end = text.indexOf(close, from);
        if (end < 0)
            break;
        cut(at, from);
        cut(from, end);
        at = end;
    }
    cut(at, text.size());
    return pieces;
}

// A piece's own key: its size and two hashes of it.
struct PieceKey
{
    quint64 hash = 0;
    qint64 size = 0;
    bool operator==(const PieceKey &other) const { return hash == other.hash && size == other.size; }
};

uint qHash(const PieceKey &key, uint seed = 0)
{
    return ::qHash(key.hash, seed) ^ ::qHash(key.size, seed);
}

PieceKey keyOf(const char *data, int size)
{
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    return {(quint64(::qHash(bytes, 0x5bd1e995u)) << 32) | ::qHash(bytes, 0x2f6b1c37u), size};
}

// What is known: the packed size of pieces of text, and the room of the
// `<data>` text of bytes. Bounded: cleared when it grows past its size.
struct Known
{
    QMutex guard;
    QHash<PieceKey, qint64> pieces;
    QHash<PieceKey, qint64> rooms;
};

Known &known()
{
    static Known k;
    return k;
}

void rememberPiece(const PieceKey &key, qint64 packed)
{
    const QMutexLocker locked(&known().guard);
    if (known().pieces.size() >= 65536)
        known().pieces.clear();
    known().pieces.insert(key, packed);
}

qint64 pieceSize(const char *data, int size)
{
    const PieceKey key = keyOf(data, size);
    {
        const QMutexLocker locked(&known().guard);
        const auto found = known().pieces.constFind(key);
        if (found != known().pieces.constEnd())
            return found.value();
    }
    const qint64 packed = packPiece(data, size).size();
    rememberPiece(key, packed);
    return packed;
}

// Bytes of a picture in each piece of its text.
constexpr int kPieceBytes = PieceChars / 4 * 3;

qint64 measureRoom(const QByteArray &bytes)
{
    QVector<Piece> pieces;
    for (int at = 0; at < bytes.size(); at += kPieceBytes)
        pieces.append({at, qMin(kPieceBytes, bytes.size() - at), QByteArray(), 0});
    forEachPiece(pieces.size(), [&bytes, &pieces](int index) {
        Piece &piece = pieces[index];
        const QByteArray text = QByteArray::fromRawData(bytes.constData() + piece.from, piece.size).toBase64();
        piece.room = packPiece(text.constData(), text.size()).size();
        // Known as a piece of any text too (a document's, measured whole).
        rememberPiece(keyOf(text.constData(), text.size()), piece.room);
    });
    qint64 room = 0;
    for (const Piece &piece : qAsConst(pieces))
        room += piece.room;
    return room;
}

} // namespace

QByteArray pack(const QByteArray &text)
{
    // As qCompress gives an empty text: its length alone.
    if (text.isEmpty())
        return QByteArray(4, '\0');
    QVector<Piece> pieces = piecesOf(text);
    forEachPiece(pieces.size(), [&text, &pieces](int index) {
        Piece &piece = pieces[index];
        piece.packed = packPiece(text.constData() + piece.from, piece.size);
    });
    qint64 total = Frame;
    for (const Piece &piece : qAsConst(pieces)) {
        if (piece.packed.isEmpty())
            return QByteArray();
        total += piece.packed.size();
    }
    QByteArray out;
    out.reserve(int(total));
    const quint32 length = quint32(text.size());
    out.append(char(length >> 24));
    out.append(char(length >> 16));
    out.append(char(length >> 8));
    out.append(char(length));
    // zlib's header for level 9 and the largest window.
    out.append(char(0x78));
    out.append(char(0xda));
    for (Piece &piece : pieces) {
        out.append(piece.packed);
        piece.packed.clear();
    }
    // The last block: empty, fixed codes, marked final.
    out.append(char(0x03));
    out.append(char(0x00));
    uLong check = adler32(0L, Z_NULL, 0);
    for (qint64 at = 0; at < text.size(); at += 1 << 30)
        check = adler32(check, reinterpret_cast<const Bytef *>(text.constData() + at),
                        uInt(qMin<qint64>(1 << 30, text.size() - at)));
    out.append(char(check >> 24));
    out.append(char(check >> 16));
    out.append(char(check >> 8));
    out.append(char(check));
    return out;
}

qint64 packedSize(const QByteArray &text)
{
    if (text.isEmpty())
        return 4;
    QVector<Piece> pieces = piecesOf(text);
    forEachPiece(pieces.size(), [&text, &pieces](int index) {
        Piece &piece = pieces[index];
        piece.room = pieceSize(text.constData() + piece.from, piece.size);
    });
    qint64 total = Frame;
    for (const Piece &piece : qAsConst(pieces))
        total += piece.room;
    return total;
}

bool dataRoomKnown(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    const PieceKey key = keyOf(bytes.constData(), bytes.size());
    const QMutexLocker locked(&known().guard);
    return known().rooms.contains(key);
}

qint64 dataRoom(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return 0;
    const PieceKey key = keyOf(bytes.constData(), bytes.size());
    {
        const QMutexLocker locked(&known().guard);
        const auto found = known().rooms.constFind(key);
        if (found != known().rooms.constEnd())
            return found.value();
    }
    const qint64 room = measureRoom(bytes);
    const QMutexLocker locked(&known().guard);
    if (known().rooms.size() >= 1024)
        known().rooms.clear();
    known().rooms.insert(key, room);
    return room;
}

bool measure(const QList<QByteArray> &pictures, const std::function<bool()> &cancelled)
{
    QList<QByteArray> unknown;
    for (const QByteArray &bytes : pictures) {
        if (!dataRoomKnown(bytes))
            unknown.append(bytes);
    }
    if (unknown.isEmpty())
        return true;
    // Measured aside; a wait given up leaves the work to end there (what it
    // finds is kept, as it is the same whenever it is found).
    struct Work
    {
        std::atomic<bool> done{false};
        std::atomic<bool> stop{false};
    };
    const auto work = std::make_shared<Work>();
    QtConcurrent::run([unknown, work] {
        for (const QByteArray &bytes : unknown) {
            if (work->stop.load())
                break;
            dataRoom(bytes);
        }
        work->done.store(true);
        Wait::wake();
    });
    Wait::Steps steps;
    steps.over = [work] { return work->done.load(); };
    steps.cancelled = cancelled;
    steps.pollMs = 20;
    const bool done = Wait::run(steps) == Wait::Done;
    work->stop.store(true);
    return done;
}

qint64 piecesPacked()
{
    return s_piecesPacked.load();
}

} // namespace PackedText
