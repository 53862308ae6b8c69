#pragma once

#include "smartcard/WriteListRecords.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>

class QFile;

// The reader settings an operation uses, read once on the caller's thread
// (the print run takes them on the GUI thread and hands them to its worker).
struct ChipSettings
{
    int port = 0;            // SmartCard/Port: 0 USB, n serial port COMn
    QString debugLogPath;    // the debug log file while Application/WriteDebugLog is on, else empty

    static ChipSettings current();
};

// One connection to the card reader of the printer's encoding station, held
// for one operation: an operation opens the reader, works and has closed it
// again when it returns, on success and on every failure. Objects are made
// on the stack of the thread that runs the operation and never shared.
//
// Every operation returns a result code (callers use its low 16 bits as a
// signed number; the error box shows 0x31000 plus that number).
class SCardReader
{
public:
    enum Result {
        Ok = 0,
        OpenPortError = -32,
        ResetError = 25,
        CardTypeError = -1,
        NoCardError = 1,        // no card; a PIN shorter than the card needs
        SelectError = 8,
        AuthenticationError = 4,
        ReadError = -64,
        WriteError = -65,
        WrongData = 100,
        // The contact card has no PIN attempt left, or only one: no PIN
        // was presented.
        NoPinAttemptLeft = 0x70,
        OnePinAttemptLeft = 0x71
    };

    // Pages 0-1 of a tag hold its serial number.
    static constexpr int FirstWritablePage = 2;

    // Operations read the reader settings when they start.
    SCardReader();
    // Operations use the given settings.
    explicit SCardReader(const ChipSettings &settings);
    ~SCardReader();
    SCardReader(const SCardReader &) = delete;
    SCardReader &operator=(const SCardReader &) = delete;

    // 0 selects the USB reader (library port 100), 1-99 serial port COMn
    // (n - 1), anything else is passed as its low 16 bits.
    int OpenScardReaderPort(int port);
    void CloseScardReaderPort();
    bool isOpen() const { return hDev != 0; }

    // Selects the contactless card and gives its UID as hexadecimal text
    // (empty when none was read).
    int readCardUid(int port, QString &uid);

    // Writes the entries marked for writing, in list order: fixed data or
    // the record's column. Mifare entries authenticate their sector first.
    // The whole list is checked before anything is written, so a refused
    // list leaves the card as it was: a list that would write data that is
    // not hexadecimal, block 0, a sector trailer whose access bytes do not
    // match their complements, tag pages 0-1, or outside the largest card
    // of its kind is refused with WrongData before the reader is opened;
    // one that would write outside the card in the field (its type as the
    // reader reports it, for a tag the size its capability container
    // names) is refused with WrongData before anything is written. A card
    // of another kind gives CardTypeError. A failure the card reports ends
    // the run. count, when given, receives the number of blocks, pages or
    // rows written.
    int writeM1Blocks(const QList<BlockValue> &list, const QMap<QString, QVariant> &record,
                      int *count = nullptr);
    int writeNtagPages(const QList<NtagPageValue> &list, const QMap<QString, QVariant> &record,
                       int *count = nullptr);
    // cardType 0 SLE4442, 1 SLE4428. Checks the rows as above (a row below
    // -1, a new PIN shorter than the card's, data that does not fit: WrongData
    // before the reader is opened), reads the PIN attempts left and, with
    // more than one, presents the PIN once, then writes the rows; row -1
    // sets a new PIN. With one or none left nothing is presented
    // (OnePinAttemptLeft, NoPinAttemptLeft).
    int write4442Data(int cardType, const QString &pin, const QList<NtagPageValue> &rows,
                      const QMap<QString, QVariant> &record, int *count = nullptr);

    // Card dumps: the whole chip of the card in the station as one
    // hexadecimal text, and a readable copy appended to the dump file. A
    // Mifare or NTAG dump in which a read failed gives an empty text and
    // the first failure (4 or -64); the SLE dump gives the library's status
    // of its read. A dump file that cannot be opened warns and gives -1.
    // The NTAG and SLE dumps store the type they found in the settings.
    int dumpM1Card(int port, QString &text);
    int dumpNtagCard(int port, QString &text);
    int dump4442Card(int port, QString &text);
    // "M1S50Data.dat" in the program folder (or the user's data folder).
    static QString dumpFilePath();
    // The names of the contactless type codes.
    static QString contactlessCardName(int value);

    // Block address of a Mifare Classic sector and block (sectors 0-31 have
    // 4 blocks, 32-39 have 16), held to 0-255.
    static int blockAddress(int sector, int block);
    // A trailer (valid access bytes) after which no key can change the
    // sector's access bits again: the sector's keys and conditions stay for
    // good.
    static bool trailerLocksSector(const QString &data);
    // A tag page write that locks part of a tag of `pages` pages for good:
    // lock bytes in page 2, the dynamic lock bytes, CFG1 with CFGLCK, or
    // any bit of page 3 (one-time programmable).
    static bool ntagPageLocks(int page, const QString &data, int pages);
    // A Mifare Classic sector trailer's block address.
    static bool isTrailerAddress(int address);
    // Hexadecimal data that, written as a sector trailer (cut or padded to
    // 32 digits), carries access bytes that match their complements.
    static bool isValidTrailer(const QString &data);
    // The text an entry writes: the record's column (empty when missing) or
    // its fixed data.
    static QString entryData(int source, const QString &data, const QString &dbColumn,
                             const QMap<QString, QVariant> &record);
    // Pages of the NTAG/Ultralight types, 4 for an unknown one.
    static int ntagPageCount(int ntagCardType);
    // Pages of the NTAG whose capability container (page 3 as hexadecimal
    // text) this is; 0 when it names none.
    static int ntagPagesOfContainer(const QString &container);
    // The card names of the contact type check.
    static QString contactCardName(int value);

private:
    ChipSettings settings() const;
    int openContactless(int port, QString *uid);
    // The end of a step of opening the card: Ok after a call that succeeded;
    // after a failed one the port is closed and `error` given.
    int stepResult(int status, int error);
    int reset();
    int configCard(char type);
    int selectCard(int mode, QString *uid);
    int setCrcMode(int tx, int rx);
    int authenticate(int keyMode, int sector, const QString &key);
    int writeBlock(int address, const QString &data);
    int writePage(int page, const QString &data);
    // The size of the tag in the field, in pages, and the pages that hold
    // its password; a failure (ReadError, or WrongData when the highest page
    // the list writes does not exist) has closed the connection.
    int tagPages(int highest, int *pages);
    int checkContactCard(int expected);
    int rfCardType();
    // Opens, selects, checks the kind (a tag, or Mifare Classic), opens the
    // dump file and writes its UID line; a failure has closed everything.
    int beginContactlessDump(int port, bool tag, QFile *file, int *type);
    int readBlock(int address, QString *data);
    int readPage(int page, QString *data);
    // The PIN attempts the contact card of the type has left; negative
    // when the reader could not tell.
    int pinAttemptsLeft(int type);
    int sc_verifypin_hex(int type, const QString &pin);
    int sc_changepin_hex(int type, const QString &pin);
    int presentPin(int type, const QString &pin, bool change);
    int sc_write_hex_IC(int type, short offset, const QString &data);
    QString handleText() const;
    // One debug-log line: by the settings of the operation when they were
    // given, else by the setting at this moment.
    void log(const QString &message) const;
    // The write run shared by the writers, on an open connection: for each
    // entry marked for writing, prepare (a sector authentication), then its
    // data, then write; the first failure closes and is returned.
    template <typename Entry, typename Prepare, typename Write>
    int writeEntries(const QList<Entry> &list, const QMap<QString, QVariant> &record, int *count, Prepare prepare,
                     Write write);

    int32_t hDev = 0;
    bool m_fixedSettings = false;
    ChipSettings m_settings;
    // Pages of the tag being written that hold its password and PACK.
    QVector<int> m_secretPages;
};
