// Card dumps of the reader connection.

#include "smartcard/SCardReader.h"

#include "core/AppSettings.h"
#include "core/FileWriteWarning.h"
#include "core/ProgramFiles.h"
#include "core/SafeFile.h"
#include "smartcard/CardUid.h"
#include "smartcard/ReaderDebugLog.h"

#include "platform/dcrf32/dcrf32.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

namespace {

const QString kDashes = QStringLiteral("--------------------------------");
const QString kFactoryKey = QStringLiteral("FFFFFFFFFFFF");

// "0X0A: " for block or page 10.
QString lineLabel(int number)
{
    // The width of 2 is only a minimum, so a number above 0xFF widens the label: 300 gives "0X12C:
    // ".
    return QStringLiteral("0x%1: ").arg(number, 2, 16, QLatin1Char('0')).toUpper();
}

// The dump file, opened for appending: a regular file only, private to the
// user (a dump can hold key B in the clear). On failure the warning has
// been shown and the result is false.
bool openDumpFile(QFile *file)
{
    const QString path = SCardReader::dumpFilePath();
    QString reason;
    // On success the file is left open for the caller to write through; on failure the caller
    // still has to close the reader port itself.
    if (SafeFile::openForAppend(path, file, SafeFile::Private, &reason))
        return true;
    warnCannotWriteFile(path, reason);
    return false;
}

} // namespace

QString SCardReader::dumpFilePath()
{
    // Every dump of every card type appends to this one file, so the file keeps earlier dumps
    // above the new one.
    return ProgramFiles::writablePath(QStringLiteral("M1S50Data.dat"));
}

QString SCardReader::contactlessCardName(int value)
{
    // Negative values are the driver's errors and read as no card; any code not listed below reads
    // as undefined.
    if (value < 0)
        return QStringLiteral("No Card");
    switch (value) {
    case 0x11: return QStringLiteral("Type A CPU Card");
    case 0x13: return QStringLiteral("Type A Mifare S50");
    case 0x14: return QStringLiteral("Type A Mifare S70");
    case 0x15: return QStringLiteral("Type A Mifare Ultralight");
    case 0x21: return QStringLiteral("Type B CPU Card");
    case 0x22: return QStringLiteral("Type B 存储卡");
    default: return QStringLiteral("Card No define");
    }
}

int SCardReader::rfCardType()
{
    // QString::arg fills the lowest marker first, so the value fills %2 (nRet) and the name fills
    // %3 (cardtype).
    const int value = dc_RfGetCardType(hDev);
    log(QStringLiteral("dc_RfGetCardType(), hDev = %1, return cardtype = %3, nRet = %2")
                         .arg(handleText())
                         .arg(value)
                         .arg(contactlessCardName(value)));
    // The port is closed here on a failed reading, so a caller that sees CardTypeError from this
    // must not close it again.
    if (value < 0) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    return value;
}

int SCardReader::readBlock(int address, QString *data)
{
    // The last byte is forced to zero after the call, so fromLatin1 stops inside the buffer even
    // if the driver fills all 64 bytes.
    char buffer[64] = {};
    // The driver takes a one-byte address. The dump's highest block is 255 (32 sectors of 4 blocks
    // plus 8 of 16 makes 256), so the mask never wraps there.
    const int status = dc_read_hex(hDev, static_cast<unsigned char>(address & 0xFF), buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    *data = QString::fromLatin1(buffer);
    // A trailer's line carries no data, like its write line.
    if (isTrailerAddress(address & 0xFF))
        log(QStringLiteral("dc_read_hex(), hDev = %1, addr = %2").arg(handleText()).arg(address)
                         + QStringLiteral(", nRet = %1").arg(status));
    else
        log(QStringLiteral("dc_read_hex(), hDev = %1, addr = %3, data = %4, nRet = %2")
                             .arg(handleText())
                             .arg(status)
                             .arg(address)
                             .arg(*data));
    // Only a driver status of 0 counts as a read; any other status becomes ReadError.
    return status == 0 ? Ok : ReadError;
}

int SCardReader::readPage(int page, QString *data)
{
    char buffer[64] = {};
    const int status = dc_read2_hex(hDev, 255, 4, static_cast<unsigned char>(page & 0xFF), buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    *data = QString::fromLatin1(buffer);
    log(QStringLiteral("dc_read2_hex(), hDev = %1, addr = %3, data = %4, nRet = %2")
                         .arg(handleText())
                         .arg(status)
                         .arg(page)
                         .arg(*data));
    return status == 0 ? Ok : ReadError;
}

// On Ok the reader port and the dump file are both left open, and the caller must close the port.
// Each failure after opening the port, other than the CRC step, closes it before returning.
int SCardReader::beginContactlessDump(int port, bool tag, QFile *file, int *type)
{
    QString uid;
    if (const int r = openContactless(port, &uid))
        return r;
    *type = rfCardType();
    if (*type < 0)
        return CardTypeError;   // closed by the step
    // A tag dump takes only code 0x15; a block dump takes only 0x13 or 0x14.
    if (tag ? *type != 0x15 : (*type != 0x13 && *type != 0x14)) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    if (tag) {
        if (const int r = setCrcMode(1, 0))
            return r;
    }
    if (!openDumpFile(file)) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    QTextStream out(file);
    out.setCodec("UTF-8");
    // This stream goes out of scope at the return and flushes, so the UID line lands in the file
    // before the caller's own stream writes to it.
    out << "Card UID : " << uid << '\n';
    return Ok;
}

int SCardReader::dumpM1Card(int port, QString &text)
{
    QFile file;
    int type = 0;
    if (const int r = beginContactlessDump(port, false, &file, &type))
        return r;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    text.clear();
    // The first failure is the dump's result; the rest of the card is still
    // read and written to the file.
    int firstFailure = Ok;
    // Code 0x13 gets 16 sectors and 0x14 gets 40.
    const int sectors = type == 0x13 ? 16 : 40;
    int block = 0;
    for (int sector = 0; sector < sectors; ++sector) {
        out << "Sector : " << sector << '\n';
        // From sector 32 on, a sector holds 16 blocks. For example, sector 32 starts at block 128
        // (32 × 4).
        const int blocks = sector < 32 ? 4 : 16;
        if (authenticate(0, sector, kFactoryKey) != Ok) {
            out << "Authentication failed!" << '\n';
            if (firstFailure == Ok)
                firstFailure = AuthenticationError;
            // Skipping the sector's blocks keeps the block number in step with the sector, so the
            // next sector's label is still right.
            block += blocks;
        } else {
            for (int i = 0; i < blocks; ++i, ++block) {
                QString data;
                if (readBlock(block, &data) != Ok) {
                    out << lineLabel(block) << " : Read Fail!" << '\n';
                    if (firstFailure == Ok)
                        firstFailure = ReadError;
                    continue;
                }
                text += data;
                out << lineLabel(block) << formatHexDump(data, 0) << '\n';
            }
        }
        out << kDashes << '\n';
    }
    // Any failure empties text, so the caller never gets a partial image even though the file
    // holds every block that was read.
    if (firstFailure != Ok)
        text.clear();
    CloseScardReaderPort();
    return firstFailure;
}

int SCardReader::dumpNtagCard(int port, QString &text)
{
    QFile file;
    int type = 0;
    if (const int r = beginContactlessDump(port, true, &file, &type))
        return r;
    QTextStream out(&file);
    out.setCodec("UTF-8");

    // The tag tells its type by its memory, as for writing (a tag whose
    // size cannot be told is dumped as the type the settings hold); a read
    // that fails ends the dump.
    int size = 0;
    int unread = -1;
    if (const int r = tagSize(&size, &unread)) {
        if (r == ReadError)
            qDebug() << "Read tag page failed at address :" << unread;
        return r;   // closed by the step
    }
    type = ntagTypeOfSize(size);
    if (type < 0)
        type = AppSettings::value(QStringLiteral("SmartCard/Ntag"), QStringLiteral("CardType"), 0).toInt();
    // The type found, or the stored one when the size does not match a type, is written back so
    // later uses see it.
    AppSettings::setValue(QStringLiteral("SmartCard/Ntag"), QStringLiteral("CardType"), type);

    text.clear();
    int firstFailure = Ok;
    // The closing dashes are written only when the final page was read.
    bool lastRead = true;
    const int pages = ntagPageCount(type);
    for (int p = 0; p < pages; ++p) {
        QString data;
        lastRead = readPage(p, &data) == Ok;
        if (!lastRead) {
            qDebug() << "Read tag page failed at address :" << p;
            out << lineLabel(p) << " : Read Fail!" << '\n';
            if (firstFailure == Ok)
                firstFailure = ReadError;
            continue;
        }
        // Only the first 8 hex characters (one 4-byte page) of each reply are kept.
        text += data.left(8);
        out << lineLabel(p) << formatHexDump(data.left(8), 0) << '\n';
    }
    if (lastRead)
        out << kDashes << '\n';
    if (firstFailure != Ok)
        text.clear();
    CloseScardReaderPort();
    return firstFailure;
}

int SCardReader::dump4442Card(int port, QString &text)
{
    if (OpenScardReaderPort(port) != Ok)
        return OpenPortError;
    const int kind = dc_CheckCard(hDev);
    if (kind != 8 && kind != 9) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    // Card code 8 is stored as 0 and 9 as 1; any other code was refused just above.
    AppSettings::setValue(QStringLiteral("SmartCard/Card4442"), QStringLiteral("CardType"), kind == 8 ? 0 : 1);
    QFile file;
    if (!openDumpFile(&file)) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << (kind == 8 ? "Card 4442 : " : "Card 4428 : ") << '\n';
    // 1024 bytes read as hex make 2048 characters, plus a terminator; the 256 bytes of the other
    // card make only 512.
    char buffer[2050] = {};
    const int status = kind == 8 ? dc_read_4442_hex(hDev, 0, 256, buffer) : dc_read_4428_hex(hDev, 0, 1024, buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    if (status == 0) {
        text = QString::fromLatin1(buffer);
        out << formatHexDump(text, 16) << '\n' << kDashes << '\n';
    }
    CloseScardReaderPort();
    // The driver's own status is returned, 0 on success. On failure text keeps whatever it held
    // before.
    return status;
}
