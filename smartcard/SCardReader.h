#pragma once

#include "smartcard/ChipSettings.h"
#include "smartcard/ChipWritePlan.h"
#include "smartcard/WriteListRecords.h"

#include <QBitArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>

class QFile;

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

    // Write a chip job: the list with the record's values put in becomes a
    // write plan (ChipWritePlan) for the card in the station, and either the
    // whole plan is written or nothing is. A plan refused before the first
    // write gives WrongData (100) for a list that cannot be written as it
    // stands (refusal() names the entry and the reason), CardTypeError for a
    // card of another kind, AuthenticationError for a key the card refuses,
    // WriteError for a write the card's access conditions or lock bits
    // would refuse; Mifare sectors are opened with their keys and their
    // access conditions read before anything is written. A failure the card
    // reports while writing (the card taken away) ends the run as a reader
    // error, with the entries before it written; refusal() then tells which
    // were written and which not, and why. count, when given, receives the
    // number of blocks, pages or rows written.
    int writeM1Blocks(const QList<BlockValue> &list, const QMap<QString, QVariant> &record,
                      int *count = nullptr);
    int writeNtagPages(const QList<NtagPageValue> &list, const QMap<QString, QVariant> &record,
                       int *count = nullptr);
    // cardType 0 SLE4442, 1 SLE4428. With nothing to write no PIN is
    // presented. Otherwise reads which bytes the card protects (a row
    // touching one is refused, WriteError, naming the byte), then the PIN
    // attempts left and, with more than
    // one, presents the PIN once, then writes the rows and sets the new PIN
    // last. With one or none left nothing is presented (OnePinAttemptLeft,
    // NoPinAttemptLeft).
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

    // Why the last chip job failed, for the operator. Refused before the
    // first write: the entry and the reason. Stopped after its writes began
    // (stoppedWhileWriting()): the entry the card did not take with the
    // reader's reason, then the entries written and those not written, as
    //   "Page 20: the write failed: the card refused the write (reader
    //   status -65)." / "Written: Page 5." / "Not written: Page 20; Page 24."
    // (one a line, entries joined by "; "). Empty when the job did not fail
    // or its code says all (no card, a card of another kind).
    QString refusal() const { return m_refusal; }
    // The last chip job stopped after its writes began: the card may hold
    // part of it.
    bool stoppedWhileWriting() const { return m_stoppedWhileWriting; }
    // What a status of the reader library means, in words ("the card
    // refused the write").
    static QString statusReason(int status);

    // "M1S50Data.dat" in the program folder (or the user's data folder).
    static QString dumpFilePath();
    // The names of the contactless type codes.
    static QString contactlessCardName(int value);

    // Block address of a Mifare Classic sector and block (sectors 0-31 have
    // 4 blocks, 32-39 have 16), held to 0-255.
    static int blockAddress(int sector, int block);
    // A Mifare Classic sector trailer's block address.
    static bool isTrailerAddress(int address);
    // Pages of the NTAG/Ultralight types, 4 for an unknown one.
    static int ntagPageCount(int ntagCardType);
    // The NTAG/Ultralight type of a tag of this many pages; -1 for none.
    static int ntagTypeOfSize(int pages);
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
    // The size of the tag in the field, in pages, when its capability container, the roll-over of its memory and its
    // end agree; 0 for a tag of none of the known sizes, -1 when they do not
    // agree. A read that fails gives ReadError and the page it was for, a
    // failed selection its error; either has closed the connection.
    int tagSize(int *pages, int *unreadPage);
    // A read of the tag that failed before anything was written: the
    // refusal names the page, and the result is ReadError.
    int readFault(int page);
    // Opens a Mifare sector of the plan with its key and fits the plan to
    // its access conditions (refusing it where they keep a write from
    // coming out as listed); a reader failure has closed the connection.
    int checkSector(ChipWritePlan *plan, const ChipWritePlan::Sector &sector);
    // Takes a refused plan's reason and gives its code.
    int refused(const ChipWritePlan &plan);
    // A chip job starts: nothing written, refused or counted yet.
    void startJob(int *count);
    // The writes of a fitted plan begin, in this order (told by their
    // entries), then `last` when given (an SLE's new PIN).
    void beginWriting(const QList<ChipWritePlan::Write> &writes, const QString &last = QString());
    // After one write of a plan: counts it, or closes the connection when
    // it failed and tells what was written and what was not
    // (stopWriting, naming the step: "the write failed" when empty); gives
    // the write's result.
    int wrote(int result, int *count, const QString &step = QString());
    // The writing stopped at `entry` (the write or the sector being
    // opened) because `step` failed with the library status of the last
    // call: closes the connection, writes the account into the refusal and
    // gives `result`.
    int stopWriting(int result, const QString &entry, const QString &step);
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
    // The bytes of the contact card (type 8 SLE4442, 9 SLE4428) that are
    // protected, as the card answers: the SLE4442's protection memory, the
    // SLE4428's protection bits of the rows the plan writes.
    int readProtection(int type, const ChipWritePlan &plan, QBitArray *protectedBytes);
    QString handleText() const;
    // One debug-log line: by the settings of the operation when they were
    // given, else by the setting at this moment.
    void log(const QString &message) const;
    int32_t hDev = 0;
    bool m_fixedSettings = false;
    ChipSettings m_settings;
    // Pages of the tag being written that hold its password and PACK.
    QVector<int> m_secretPages;
    QString m_refusal;
    bool m_stoppedWhileWriting = false;
    // The writes of the plan being written, by their entries' names in the
    // order the card takes them, and how many it has taken.
    QStringList m_writeOrder;
    int m_writesTaken = 0;
    // The library's status of the last write, authentication or PIN call.
    int m_lastStatus = 0;
    // The UID of the card selected last (empty when the selection failed).
    QString m_selectedUid;
};
