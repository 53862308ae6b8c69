#include "smartcard/SCardReader.h"

#include "core/AppSettings.h"
#include "smartcard/ReaderDebugLog.h"

#include "platform/dcrf32/dcrf32.h"

#include <QByteArray>
#include <QDebug>
#include <QRegularExpression>

namespace {

bool isHexText(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    return hex.match(text).hasMatch();
}

// The 32-digit buffer of a block or page write: the data's first 32 digits,
// right-padded with '0'.
QByteArray dataBuffer(const QString &data)
{
    return data.left(32).leftJustified(32, QLatin1Char('0')).toLatin1();
}

// Checks a Mifare list before the reader is opened: every entry that will
// write must carry hexadecimal data, name a block of the largest card, not
// block 0, and a trailer must carry valid access bytes. A list that fails
// writes nothing.
bool mifareListWritable(const QList<BlockValue> &list, const QMap<QString, QVariant> &record)
{
    for (const BlockValue &entry : list) {
        if (!entry.isWrite)
            continue;
        const QString data = SCardReader::entryData(entry.source, entry.data, entry.dbColumn, record);
        if (data.isEmpty())
            continue;
        if (!isHexText(data))
            return false;
        if (!entry.inRange())
            return false;
        if (entry.sector == 0 && entry.block == 0)
            return false;
        if (entry.block == BlockValue::blocksInSector(entry.sector) - 1 && !SCardReader::isValidTrailer(data))
            return false;
    }
    return true;
}

// The highest sector the list writes; -1 when it writes nothing.
int highestSector(const QList<BlockValue> &list, const QMap<QString, QVariant> &record)
{
    int highest = -1;
    for (const BlockValue &entry : list) {
        if (entry.isWrite && !SCardReader::entryData(entry.source, entry.data, entry.dbColumn, record).isEmpty())
            highest = qMax(highest, entry.sector);
    }
    return highest;
}

// The highest page the list writes (-1 when none), or -2 when an entry
// that writes names no writable page of any tag (pages 0-1 hold the serial
// number) or carries data that is not hexadecimal.
int highestPage(const QList<NtagPageValue> &list, const QMap<QString, QVariant> &record)
{
    int highest = -1;
    for (const NtagPageValue &entry : list) {
        if (!entry.isWrite)
            continue;
        const QString data = SCardReader::entryData(entry.source, entry.data, entry.dbColumn, record);
        if (data.isEmpty())
            continue;
        if (!isHexText(data) || !entry.isNtagPage() || entry.pageNum < SCardReader::FirstWritablePage)
            return -2;
        highest = qMax(highest, entry.pageNum);
    }
    return highest;
}

// Every row that writes names a row of the card (or -1, the new PIN, with
// at least the PIN's digits) and carries whole hexadecimal bytes that fit.
bool sleRowsWritable(const QList<NtagPageValue> &rows, const QMap<QString, QVariant> &record, int memory,
                     int pinDigits)
{
    for (const NtagPageValue &row : rows) {
        if (!row.isWrite)
            continue;
        const QString data = SCardReader::entryData(row.source, row.data, row.dbColumn, record);
        if (data.isEmpty())
            continue;
        if (!isHexText(data) || row.pageNum < -1)
            return false;
        if (row.pageNum == -1) {
            if (data.size() < pinDigits)
                return false;
            continue;
        }
        // The row number is compared before it is multiplied.
        if (row.pageNum >= memory / 16 || data.size() > 32 || data.size() % 2 != 0
            || 16 * row.pageNum + data.size() / 2 > memory)
            return false;
    }
    return true;
}

// Pages that hold a tag's password (PWD) and its acknowledge (PACK): the
// last two pages of every NTAG21x and Ultralight EV1.
QVector<int> secretPagesOf(int pages)
{
    return {pages - 2, pages - 1};
}

// Those pages of every kind of tag, for a tag whose kind is not known.
QVector<int> secretPagesOfAnyTag()
{
    QVector<int> all;
    for (int type = 0; type <= 4; ++type)
        all += secretPagesOf(SCardReader::ntagPageCount(type));
    return all;
}

} // namespace

ChipSettings ChipSettings::current()
{
    ChipSettings s;
    s.port = AppSettings::value(QStringLiteral("SmartCard"), QStringLiteral("Port"), 0).toInt();
    if (AppSettings::value(QStringLiteral("Application"), QStringLiteral("WriteDebugLog"), false).toBool())
        s.debugLogPath = sdkDebugLogPath();
    return s;
}

SCardReader::SCardReader() = default;

SCardReader::SCardReader(const ChipSettings &settings)
    : m_fixedSettings(true)
    , m_settings(settings)
{
}

SCardReader::~SCardReader()
{
    // Operations always close; this only guards a caller that opened by hand.
    CloseScardReaderPort();
}

ChipSettings SCardReader::settings() const
{
    return m_fixedSettings ? m_settings : ChipSettings::current();
}

void SCardReader::log(const QString &message) const
{
    if (!m_fixedSettings)
        writeSdkDebugLog(message);
    else if (!m_settings.debugLogPath.isEmpty())
        appendSdkDebugLog(m_settings.debugLogPath, message);
}

QString SCardReader::handleText() const
{
    return QString::number(quint32(hDev));
}

int SCardReader::blockAddress(int sector, int block)
{
    // Wide arithmetic: any sector and block give an address held to 0-255.
    const qint64 s = sector;
    const qint64 base = s <= 31 ? s * 4 : (s - 24) * 16;
    return int(qBound<qint64>(0, base + block, 255));
}

bool SCardReader::isValidTrailer(const QString &data)
{
    if (!isHexText(data))
        return false;
    const QByteArray t = QByteArray::fromHex(dataBuffer(data));
    const unsigned b6 = uchar(t[6]), b7 = uchar(t[7]), b8 = uchar(t[8]);
    return (~b6 & 0xFu) == (b7 >> 4) && ((~b6 >> 4) & 0xFu) == (b8 & 0xFu) && (~b7 & 0xFu) == (b8 >> 4);
}

bool SCardReader::trailerLocksSector(const QString &data)
{
    if (!isValidTrailer(data))
        return false;
    const QByteArray t = QByteArray::fromHex(dataBuffer(data));
    // The trailer's own access condition (C1 C2 C3 of block 3): only 001,
    // 011 and 101 leave the access bits writable by a key.
    const int c1 = (uchar(t[7]) >> 7) & 1;
    const int c2 = (uchar(t[8]) >> 3) & 1;
    const int c3 = (uchar(t[8]) >> 7) & 1;
    const int condition = c1 << 2 | c2 << 1 | c3;
    return condition != 1 && condition != 3 && condition != 5;
}

bool SCardReader::ntagPageLocks(int page, const QString &data, int pages)
{
    if (!isHexText(data) || page < 2)
        return false;
    const QByteArray b = QByteArray::fromHex(dataBuffer(data));
    // Page 3 is one-time programmable: a bit once set stays.
    if (page == 3)
        return b.left(4) != QByteArray(4, '\0');
    // Static lock bytes.
    if (page == 2)
        return b[2] != 0 || b[3] != 0;
    // The dynamic lock bytes of the tags that have them.
    if ((pages == 45 || pages == 135 || pages == 231 || pages == 41) && page == pages - 5)
        return b[0] != 0 || b[1] != 0 || b[2] != 0;
    // CFG1's CFGLCK bit freezes the configuration pages.
    if (pages >= 20 && page == pages - 3)
        return (uchar(b[0]) & 0x40) != 0;
    return false;
}

bool SCardReader::isTrailerAddress(int address)
{
    return address < 128 ? address % 4 == 3 : address % 16 == 15;
}

QString SCardReader::entryData(int source, const QString &data, const QString &dbColumn,
                               const QMap<QString, QVariant> &record)
{
    if (source == 1)
        return record.value(dbColumn).toString();
    return data;
}

int SCardReader::ntagPageCount(int ntagCardType)
{
    switch (ntagCardType) {
    case 0: return 45;
    case 1: return 135;
    case 2: return 231;
    case 3: return 20;
    case 4: return 41;
    default: return 4;
    }
}

int SCardReader::ntagPagesOfContainer(const QString &container)
{
    // The size byte of the capability container (page 3, byte 2).
    const QString size = container.mid(4, 2).toUpper();
    if (!container.startsWith(QLatin1String("E1"), Qt::CaseInsensitive))
        return 0;
    if (size == QLatin1String("12"))
        return 45;
    if (size == QLatin1String("3E"))
        return 135;
    if (size == QLatin1String("6D"))
        return 231;
    return 0;
}

QString SCardReader::contactCardName(int value)
{
    if (value < 0)
        return QStringLiteral("No Card");
    switch (value) {
    case 8: return QStringLiteral("4442");
    case 9: return QStringLiteral("4428");
    case 21: return QStringLiteral("24C01");
    case 22: return QStringLiteral("24C02");
    case 23: return QStringLiteral("24C04");
    case 24: return QStringLiteral("24C08");
    case 25: return QStringLiteral("24C16");
    case 26: return QStringLiteral("24C64");
    case 30: return QStringLiteral("T=0 CPU Card");
    case 31: return QStringLiteral("T=1 CPU Card");
    default: return QStringLiteral("Card No define");
    }
}

// ---------------------------------------------------------------------------
// Connection

int SCardReader::OpenScardReaderPort(int port)
{
    int libraryPort = port;
    if (port == 0)
        libraryPort = 100;
    else if (port >= 1 && port <= 99)
        libraryPort = port - 1;
    hDev = dc_init(int16_t(libraryPort), 115200);
    log(QStringLiteral("OpenScardReaderPort(), dc_init(), port = %1, hDev = %2")
                         .arg(port)
                         .arg(handleText()));
    if (hDev == 0 || hDev == -1) {
        hDev = 0;
        return OpenPortError;
    }
    return Ok;
}

void SCardReader::CloseScardReaderPort()
{
    if (hDev != 0) {
        const int beep = dc_beep(hDev, 10);
        log(QStringLiteral("CloseScardReaderPort(), dc_beep(), hDev = %1, nRet = %2")
                             .arg(handleText())
                             .arg(beep));
        const int exitStatus = dc_exit(hDev);
        log(QStringLiteral("CloseScardReaderPort(), dc_exit(), hDev = %1, nRet = %2")
                             .arg(handleText())
                             .arg(exitStatus));
    }
    hDev = 0;
}

int SCardReader::stepResult(int status, int error)
{
    if (status == 0)
        return Ok;
    CloseScardReaderPort();
    return error;
}

int SCardReader::reset()
{
    const int status = dc_reset(hDev, 1);
    log(QStringLiteral("dc_reset(), hDev = %1, nRet = %2").arg(handleText()).arg(status));
    if (status != 0)
        qDebug() << "dc_reset:" << status;
    return stepResult(status, ResetError);
}

int SCardReader::configCard(char type)
{
    const int status = dc_config_card(hDev, static_cast<unsigned char>(type));
    log(QStringLiteral("dc_config_card(), hDev = %1, CardType = %2, nRet = %3")
                         .arg(handleText())
                         .arg(int(type))
                         .arg(status));
    return stepResult(status, CardTypeError);
}

int SCardReader::selectCard(int mode, QString *uid)
{
    char buffer[512] = {};
    uint32_t length = 0;
    const int status = dc_card_n_hex(hDev, static_cast<unsigned char>(mode), &length, buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    const QString text = QString::fromLatin1(buffer);
    log(QStringLiteral("dc_card_n_hex(), hDev = %1, mode = %4, nRet = %2, UID = %3")
                         .arg(handleText())
                         .arg(status)
                         .arg(text)
                         .arg(mode));
    if (uid)
        *uid = text;
    return stepResult(status, status == 1 ? NoCardError : SelectError);
}

int SCardReader::setCrcMode(int tx, int rx)
{
    const int status = dc_RfCrcModeConfig(hDev, static_cast<unsigned char>(tx), static_cast<unsigned char>(rx));
    log(QStringLiteral("dc_RfCrcModeConfig(), hDev = %1, tx_crc = %3, rx_crc = %4,nRet = %2")
                         .arg(handleText())
                         .arg(status)
                         .arg(tx)
                         .arg(rx));
    return stepResult(status, AuthenticationError);
}

int SCardReader::openContactless(int port, QString *uid)
{
    if (OpenScardReaderPort(port) != Ok)
        return OpenPortError;
    if (const int r = reset())
        return r;
    if (const int r = configCard('A'))
        return r;
    return selectCard(0, uid);
}

int SCardReader::readCardUid(int port, QString &uid)
{
    uid.clear();
    if (const int r = openContactless(port, &uid))
        return r;
    CloseScardReaderPort();
    return Ok;
}

// ---------------------------------------------------------------------------
// Contactless writing

int SCardReader::authenticate(int keyMode, int sector, const QString &key)
{
    const int status = dc_authentication_pass_hex(hDev, static_cast<unsigned char>(keyMode & 0xFF),
                                                  static_cast<unsigned char>(sector & 0xFF),
                                                  key.toLatin1().constData());
    log(QStringLiteral("dc_authentication_pass_hex(), hDev = %1, KeyMode = %3, Sector = %4")
                         .arg(handleText())
                         .arg(keyMode)
                         .arg(sector)
                     + QStringLiteral(", nRet = %1").arg(status));
    return status == 0 ? Ok : AuthenticationError;
}

int SCardReader::writeBlock(int address, const QString &data)
{
    const QByteArray buffer = dataBuffer(data);
    qDebug().noquote() << QStringLiteral("SCardReader::writeBlock(), hDev = %1, addr = %2")
                              .arg(handleText())
                              .arg(address);
    const int status = dc_write_hex(hDev, static_cast<unsigned char>(address & 0xFF), buffer.constData());
    // A trailer holds the sector's keys: its data is never logged.
    if (isTrailerAddress(address & 0xFF))
        log(QStringLiteral("dc_write_hex(), hDev = %1, addr = %2").arg(handleText()).arg(address)
                         + QStringLiteral(", nRet = %1").arg(status));
    else
        log(QStringLiteral("dc_write_hex(), hDev = %1, addr = %3, data = %4, nRet = %2")
                             .arg(handleText())
                             .arg(status)
                             .arg(address)
                             .arg(data));
    return status == 0 ? Ok : WriteError;
}

int SCardReader::writePage(int page, const QString &data)
{
    const QByteArray buffer = dataBuffer(data);
    qDebug().noquote() << QStringLiteral("SCardReader::writePage(), hDev = %1, page = %2")
                              .arg(handleText())
                              .arg(page);
    const int status = dc_write2_hex(hDev, 255, 4, static_cast<unsigned char>(page & 0xFF), buffer.constData());
    // The password and its acknowledge are never logged.
    if (m_secretPages.contains(page))
        log(QStringLiteral("dc_write2_hex(), hDev = %1, addr = %2").arg(handleText()).arg(page)
            + QStringLiteral(", nRet = %1").arg(status));
    else
        log(QStringLiteral("dc_write2_hex(), hDev = %1, addr = %3, data = %4, nRet = %2")
                .arg(handleText())
                .arg(status)
                .arg(page)
                .arg(data));
    return status == 0 ? Ok : WriteError;
}

template <typename Entry, typename Prepare, typename Write>
int SCardReader::writeEntries(const QList<Entry> &list, const QMap<QString, QVariant> &record, int *count,
                              Prepare prepare, Write write)
{
    for (const Entry &entry : list) {
        if (!entry.isWrite)
            continue;
        if (const int r = prepare(entry)) {
            CloseScardReaderPort();
            return r;
        }
        const QString data = entryData(entry.source, entry.data, entry.dbColumn, record);
        if (data.isEmpty())
            continue;
        if (!isHexText(data)) {
            CloseScardReaderPort();
            return WrongData;
        }
        if (const int r = write(entry, data)) {
            CloseScardReaderPort();
            return r;
        }
        if (count)
            ++*count;
    }
    CloseScardReaderPort();
    return Ok;
}

int SCardReader::writeM1Blocks(const QList<BlockValue> &list, const QMap<QString, QVariant> &record, int *count)
{
    if (count)
        *count = 0;
    const ChipSettings chip = settings();
    if (!mifareListWritable(list, record))
        return WrongData;
    if (const int r = openContactless(chip.port, nullptr))
        return r;
    // The list is checked against the card in the field: S50 sectors 0-15,
    // S70 sectors 0-39.
    const int type = rfCardType();
    if (type < 0)
        return CardTypeError;   // closed by the step
    if (type != 0x13 && type != 0x14) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    if (highestSector(list, record) >= (type == 0x14 ? 40 : 16)) {
        CloseScardReaderPort();
        return WrongData;
    }
    return writeEntries(
        list, record, count,
        [this](const BlockValue &entry) {
            return authenticate(entry.keyType == 1 ? 4 : 0, entry.sector, entry.key);
        },
        [this](const BlockValue &entry, const QString &data) {
            return writeBlock(blockAddress(entry.sector, entry.block), data);
        });
}

int SCardReader::tagPages(int highest, int *pages)
{
    QString container;
    if (readPage(3, &container) != Ok) {
        CloseScardReaderPort();
        return ReadError;
    }
    *pages = ntagPagesOfContainer(container);
    if (*pages > 0) {
        m_secretPages = secretPagesOf(*pages);
        return Ok;
    }
    // A tag without an NTAG container (an Ultralight EV1, or a blank tag)
    // tells its size by the pages it answers: the highest page the list
    // writes must read.
    m_secretPages = secretPagesOfAnyTag();
    *pages = highest + 1;
    if (highest < 0)
        return Ok;
    QString probe;
    if (readPage(highest, &probe) != Ok) {
        CloseScardReaderPort();
        return WrongData;
    }
    return Ok;
}

int SCardReader::writeNtagPages(const QList<NtagPageValue> &list, const QMap<QString, QVariant> &record,
                                int *count)
{
    if (count)
        *count = 0;
    const ChipSettings chip = settings();
    const int highest = highestPage(list, record);
    if (highest == -2)
        return WrongData;
    if (const int r = openContactless(chip.port, nullptr))
        return r;
    if (const int r = setCrcMode(1, 0))
        return r;
    // The list is checked against the tag in the field: its capability
    // container names its size.
    const int type = rfCardType();
    if (type < 0)
        return CardTypeError;   // closed by the step
    if (type != 0x15) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    int pages = 0;
    if (const int r = tagPages(highest, &pages))
        return r;   // closed by the step
    if (highest >= pages) {
        CloseScardReaderPort();
        return WrongData;
    }
    return writeEntries(
        list, record, count, [](const NtagPageValue &) { return int(Ok); },
        [this](const NtagPageValue &entry, const QString &data) { return writePage(entry.pageNum, data); });
}

// ---------------------------------------------------------------------------
// Contact writing

int SCardReader::checkContactCard(int expected)
{
    const int value = dc_CheckCard(hDev);
    log(
        QStringLiteral("dc_CheckCard(), hDev = %1, checkCardType = %3, return cardtype = %4, nRet = %2")
            .arg(handleText())
            .arg(value)
            .arg(expected)
            .arg(contactCardName(value)));
    return value == expected ? Ok : CardTypeError;
}

int SCardReader::pinAttemptsLeft(int type)
{
    const int status = type == 8 ? dc_readpincount_4442(hDev) : dc_readpincount_4428(hDev);
    log(QStringLiteral("dc_readpincount_%1(), hDev = %2, nRet = %3")
            .arg(type == 8 ? QStringLiteral("4442") : QStringLiteral("4428"), handleText())
            .arg(status));
    return status;
}

int SCardReader::sc_verifypin_hex(int type, const QString &pin)
{
    return presentPin(type, pin, false);
}

int SCardReader::sc_changepin_hex(int type, const QString &pin)
{
    return presentPin(type, pin, true);
}

int SCardReader::presentPin(int type, const QString &pin, bool change)
{
    const QString step = change ? QStringLiteral("sc_changepin_hex()") : QStringLiteral("sc_verifypin_hex()");
    const int digits = type == 9 ? 4 : 6;
    if (pin.size() < digits) {
        log(step + QStringLiteral(", Pin length mismatch, card type =%1, key length=%2")
                                    .arg(type)
                                    .arg(pin.size()));
        return NoCardError;
    }
    if (type != 8 && type != 9) {
        if (!change)
            log(step + QStringLiteral(", Card type is wrong."));
        return CardTypeError;
    }
    // The PIN itself is never logged.
    const QByteArray code = pin.left(digits).toLatin1();
    int status = 0;
    if (change)
        status = type == 8 ? dc_changepin_4442_hex(hDev, code.constData()) : dc_changepin_4428_hex(hDev, code.constData());
    else
        status = type == 8 ? dc_verifypin_4442_hex(hDev, code.constData()) : dc_verifypin_4428_hex(hDev, code.constData());
    log(QStringLiteral("dc_%1pin_%2_hex(), hDev = %3, nRet = %4")
                         .arg(change ? QStringLiteral("change") : QStringLiteral("verify"),
                              type == 8 ? QStringLiteral("4442") : QStringLiteral("4428"), handleText())
                         .arg(status));
    if (status == 0)
        return Ok;
    return change ? WriteError : AuthenticationError;
}

int SCardReader::sc_write_hex_IC(int type, short offset, const QString &data)
{
    const QByteArray bytes = data.toLatin1();
    const int length = bytes.size();
    const char *name = nullptr;
    int status = 0;
    if (type == 8) {
        name = "dc_write_4442_hex()";
        status = dc_write_4442_hex(hDev, offset, int16_t(length), bytes.constData());
    } else if (type == 9) {
        name = "dc_write_4428_hex()";
        status = dc_write_4428_hex(hDev, offset, int16_t(length), bytes.constData());
    } else {
        log(QStringLiteral("sc_write_hex_IC(), Card type is wrong."));
        return CardTypeError;
    }
    log(QStringLiteral("%1, hDev = %2, offset = %3, length = %4, nRet = %5, data = %6")
                         .arg(QLatin1String(name), handleText())
                         .arg(offset)
                         .arg(length)
                         .arg(status)
                         .arg(data));
    return status == 0 ? Ok : WriteError;
}

int SCardReader::write4442Data(int cardType, const QString &pin, const QList<NtagPageValue> &rows,
                               const QMap<QString, QVariant> &record, int *count)
{
    if (count)
        *count = 0;
    const ChipSettings chip = settings();
    const int expected = cardType == 0 ? 8 : cardType == 1 ? 9 : 0;
    if (expected != 0 && !sleRowsWritable(rows, record, expected == 8 ? 256 : 1024, expected == 8 ? 6 : 4))
        return WrongData;
    if (OpenScardReaderPort(chip.port) != Ok)
        return OpenPortError;
    if (checkContactCard(expected) != Ok) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    // A wrong PIN costs an attempt, and a card without attempts is locked
    // for good: the PIN is presented only while more than one is left.
    const int attempts = pinAttemptsLeft(expected);
    if (attempts < 0) {
        CloseScardReaderPort();
        return ReadError;
    }
    if (attempts <= 1) {
        CloseScardReaderPort();
        return attempts == 0 ? NoPinAttemptLeft : OnePinAttemptLeft;
    }
    if (const int r = sc_verifypin_hex(expected, pin)) {
        CloseScardReaderPort();
        return r;
    }
    return writeEntries(
        rows, record, count, [](const NtagPageValue &) { return int(Ok); },
        [this, expected](const NtagPageValue &row, const QString &data) {
            return row.pageNum < 0 ? sc_changepin_hex(expected, data)
                                   : sc_write_hex_IC(expected, short(16 * row.pageNum), data);
        });
}
