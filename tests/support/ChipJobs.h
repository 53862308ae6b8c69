#pragma once

// Generated chip jobs for the write plan's oracle: a virtual card in the
// station, a write list for it (Mifare blocks, tag pages or SLE rows) and a
// record that its bound entries take their values from. The generator draws
// from a source of numbers (a fixed seed in the suite, the fuzzer's bytes in
// the fuzz mode) and covers what lists meet: entry orders, sectors and
// trailers with every access condition, keys of every length and alphabet,
// data of every length, bound columns with generated values and missing
// columns, tags and cards of another type than the list was made for,
// locked pages and sectors, tags whose capability container or memory
// misleads about their size, SLE rows, PINs, attempts and row 0.
//
// run() writes a job on the reader stand-in and compares the card with
// ChipCardModel: either the job is refused and the card is as it was, or it
// is written and the card is what the model says. A job whose reader fault
// came is refused with the card as it was.

#include "platform/dcrf32/VirtualCard.h"
#include "smartcard/WriteListRecords.h"

#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>

struct ChipJob
{
    enum Kind { Mifare, Tag, Contact };
    Kind kind = Mifare;
    VirtualCard card;
    QList<BlockValue> blocks;      // Mifare
    QList<NtagPageValue> pages;    // tag pages or SLE rows
    int contactType = 0;           // SLE: 0 SLE4442, 1 SLE4428 (as the list says)
    QString pin;                   // SLE: the PIN presented
    QMap<QString, QVariant> record;
    // A reader fault while the writer reads the card before writing (a
    // tag's size and lock pages, a sector's trailer, an SLE's protection
    // and PIN attempts): the nth call of that name fails with the code, set
    // through the control API or the stand-in's failure file. No call: none.
    QString faultCall;
    int faultNth = 1;
    int faultCode = 0;
    bool faultSticky = false;
    bool faultByFile = false;

    // The job as text, for a failure message.
    QString describe() const;
};

// A source of numbers for the generator.
class ChipDraw
{
public:
    virtual ~ChipDraw() = default;
    virtual quint32 next() = 0;
    // 0 to n - 1.
    int below(int n);
    bool chance(int percent) { return below(100) < percent; }
};

class SeededDraw : public ChipDraw
{
public:
    explicit SeededDraw(quint32 seed) : m_random(seed) {}
    quint32 next() override { return m_random.generate(); }

private:
    QRandomGenerator m_random;
};

// The fuzzer's bytes, four at a time; zeros once they run out.
class BytesDraw : public ChipDraw
{
public:
    BytesDraw(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    quint32 next() override;

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

namespace ChipJobs {

ChipJob generate(ChipDraw &draw);

struct Result
{
    bool written = false;   // the writer returned 0
    int code = 0;
    int writes = 0;         // blocks, pages and rows written
    bool faulted = false;   // the job's reader fault came
    QString failure;        // empty when the card is as the model says
};

// Places the job's card in both stations of the reader stand-in, writes the
// job with SCardReader and compares the card with ChipCardModel.
Result run(const ChipJob &job);

// Faults while writing. The job, written once without a fault, gives the
// writes in the order the card takes them (the reader's journal). Then, for
// each of them, and for each sector a Mifare job opens to write, the job is
// written again on its card as it was with that call failing (a card taken
// away, a write or key refused, a status the reader does not explain). The
// writer must stop, tell that it stopped while writing, name the entry that
// failed with the reader's status and reason, then exactly the entries
// written before it and those not written; the card must hold exactly the
// writes before it.
struct WriteFaults
{
    int positions = 0;   // faults tried (none: the job writes nothing)
    QString failure;     // empty when each was told as it happened
};
WriteFaults runWithWriteFaults(const ChipJob &job, ChipDraw &draw);

} // namespace ChipJobs
