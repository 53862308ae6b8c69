/*
 * Drives the dcrf32 card-reader library to read a contactless card's UID and to write
 * ChipWritePlan jobs to Mifare Classic cards, tags and SLE4442/4428 contact cards. Each write job
 * runs in the same order. startJob clears the last job's state, the plan is built and refused
 * before the port opens, the card type is checked, the fit... checks that need the card run, and
 * only then does beginWriting record the entry names. Every write then goes through wrote, so a
 * failure stops the job with a refusal that lists what was and was not written. Once the port is
 * open, the jobs close it before returning, either directly or through stepResult and stopWriting.
 * log sends each line to the global setting, or to the fixed settings given to the constructor,
 * and trailers, tag password pages and PINs are logged without their data.
 */
#include "smartcard/SCardReader.h"

#include "core/AppTranslation.h"
#include "smartcard/ReaderDebugLog.h"

#include "platform/dcrf32/dcrf32.h"

#include <QBitArray>
#include <QByteArray>
#include <QDebug>

namespace {

// The 32-digit buffer of a block or page write: a block's 32 digits, or a
// page's 8 followed by zeros (the device takes the page's first four bytes).
QByteArray dataBuffer(const QString &data)
{
    // Text longer than 32 digits is cut at 32, and shorter text is padded on the right with '0'.
    // The buffer is always 32 Latin-1 characters: a page's 8 digits gain 24 zeros.
    return data.left(32).leftJustified(32, QLatin1Char('0')).toLatin1();
}

// At most 2*size digits are decoded, and leftJustified with truncate set never yields more than
// size bytes. For example, bytesOf("0102", 4) gives 01 02 00 00.
QByteArray bytesOf(const QString &hex, int size)
{
    // Missing bytes read as zeros.
    return QByteArray::fromHex(hex.left(2 * size).toLatin1()).leftJustified(size, '\0', true);
}

} // namespace

SCardReader::SCardReader() = default;

SCardReader::SCardReader(const ChipSettings &settings)
    : m_fixedSettings(true)
    , m_settings(settings)
{
}

// CloseScardReaderPort makes no library call when hDev is 0, so destroying an idle reader only
// clears the handle.
SCardReader::~SCardReader()
{
    // Operations always close; this only guards a caller that opened by hand.
    CloseScardReaderPort();
}

ChipSettings SCardReader::settings() const
{
    // With fixed settings, the copy given to the constructor is used. Otherwise the current
    // settings are read on each call, so a job sees changes made before it started.
    return m_fixedSettings ? m_settings : ChipSettings::current();
}

void SCardReader::log(const QString &message) const
{
    // A reader with fixed settings never consults the setting. It writes only when a log path was
    // given, to that path.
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
    // Sectors 0-31 have 4 blocks from address 4*s. Later sectors have 16 blocks, and sector 32
    // starts at (32-24)*16 = 128. For example, sector 1 block 3 gives 7, and sector 33 block 15
    // gives 9*16+15 = 159.
    const qint64 base = s <= 31 ? s * 4 : (s - 24) * 16;
    // The result is clamped, not wrapped: sector 40 block 0 would be 256 and becomes 255, and a
    // negative sum becomes 0.
    return int(qBound<qint64>(0, base + block, 255));
}

bool SCardReader::isTrailerAddress(int address)
{
    // Below 128 every fourth block is a trailer (3, 7, ..., 127). Above that, the 16-block sectors
    // end at 143, 159 and so on.
    return address < 128 ? address % 4 == 3 : address % 16 == 15;
}

int SCardReader::ntagPageCount(int ntagCardType)
{
    switch (ntagCardType) {
    case 0: return 45;
    case 1: return 135;
    case 2: return 231;
    case 3: return 20;
    case 4: return 41;
    // An unknown type gives 4 pages, a size no type has, so ntagTypeOfSize and this function
    // round-trip only for types 0-4.
    default: return 4;
    }
}

int SCardReader::ntagTypeOfSize(int pages)
{
    // Reverse lookup over the five known types. For example, 41 pages gives type 4, and any size
    // not listed gives -1.
    for (int type = 0; type <= 4; ++type) {
        if (ntagPageCount(type) == pages)
            return type;
    }
    return -1;
}

QString SCardReader::contactCardName(int value)
{
    // The value comes from dc_CheckCard: a negative value means no card, listed values name the
    // chip, and any other value reads as undefined.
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
    // Ports 1-99 go to the library one lower (port 3 as 2), port 0 becomes 100, and any other
    // number passes unchanged.
    int libraryPort = port;
    if (port == 0)
        libraryPort = 100;
    else if (port >= 1 && port <= 99)
        libraryPort = port - 1;
    hDev = dc_init(int16_t(libraryPort), 115200);
    log(QStringLiteral("OpenScardReaderPort(), dc_init(), port = %1, hDev = %2")
                         .arg(port)
                         .arg(handleText()));
    // Both 0 and -1 count as a failed open. hDev is set back to 0 so that a later close or the
    // destructor makes no library call on it.
    if (hDev == 0 || hDev == -1) {
        hDev = 0;
        return OpenPortError;
    }
    return Ok;
}

void SCardReader::CloseScardReaderPort()
{
    // Only an open handle gets the beep and the exit. Their results are logged but not acted on,
    // and hDev is cleared in any case, so closing twice does nothing.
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
    // This is the shared tail of the connection steps. On failure the port is closed before the
    // step's own error is returned, so callers that see an error return it at once without closing
    // again.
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
    // The last byte is forced to zero so that the Latin-1 conversion stops inside the buffer even
    // if the library filled all 512 bytes.
    buffer[sizeof(buffer) - 1] = '\0';
    const QString text = QString::fromLatin1(buffer);
    log(QStringLiteral("dc_card_n_hex(), hDev = %1, mode = %4, nRet = %2, UID = %3")
                         .arg(handleText())
                         .arg(status)
                         .arg(text)
                         .arg(mode));
    if (uid)
        *uid = text;
    // The UID is kept only after a successful select. tagSize compares it across a reselect to be
    // sure the same tag answered.
    m_selectedUid = status == 0 ? text : QString();
    // Library status 1 is reported as NoCardError; any other failure is reported as SelectError.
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
    // The order is open, reset, configure for 'A', then select. A failed open leaves hDev at 0,
    // and each later failing step has already closed the port through stepResult.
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
    // The UID was filled in by the select. Nothing else is done with the card, so the port is
    // closed at once.
    CloseScardReaderPort();
    return Ok;
}

// ---------------------------------------------------------------------------
// Contactless writing

int SCardReader::authenticate(int keyMode, int sector, const QString &key)
{
    // Mode and sector go to the library as their low byte. Unlike the connection steps, a failed
    // authentication leaves the port open: checkSector turns it into a plan refusal and the write
    // loop into stopWriting, and both paths end with a close.
    const int status = dc_authentication_pass_hex(hDev, static_cast<unsigned char>(keyMode & 0xFF),
                                                  static_cast<unsigned char>(sector & 0xFF),
                                                  key.toLatin1().constData());
    log(QStringLiteral("dc_authentication_pass_hex(), hDev = %1, KeyMode = %3, Sector = %4")
                         .arg(handleText())
                         .arg(keyMode)
                         .arg(sector)
                     + QStringLiteral(", nRet = %1").arg(status));
    // The raw status is kept so that stopWriting can put the reader's own code, and statusReason's
    // sentence for it, into the refusal.
    m_lastStatus = status;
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
    m_lastStatus = status;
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
    m_lastStatus = status;
    return status == 0 ? Ok : WriteError;
}

void SCardReader::startJob(int *count)
{
    // Clears what the last job left, so refusal text and the written and not-written lists
    // describe only this job. count is zeroed even when the plan is refused straight away.
    if (count)
        *count = 0;
    m_refusal.clear();
    m_stoppedWhileWriting = false;
    m_writeOrder.clear();
    m_writesTaken = 0;
}

void SCardReader::beginWriting(const QList<ChipWritePlan::Write> &writes, const QString &last)
{
    // Holds the entry names in the order the writes will be made, plus an optional last step such
    // as the new PIN. wrote advances m_writesTaken through it, so the index always names the next
    // write.
    m_writeOrder.clear();
    for (const ChipWritePlan::Write &write : writes)
        m_writeOrder << write.entry;
    if (!last.isEmpty())
        m_writeOrder << last;
    m_writesTaken = 0;
}

int SCardReader::wrote(int result, int *count, const QString &step)
{
    // On failure, the entry at the current index is the write that failed; value() gives an empty
    // name past the end. For example, with three writes and the second failing, m_writesTaken is
    // 1: entry 0 is listed as written, and entries 1 and 2 as not written.
    if (result != Ok)
        return stopWriting(result, m_writeOrder.value(m_writesTaken), step.isEmpty() ? tr_("the write failed") : step);
    ++m_writesTaken;
    if (count)
        ++*count;
    return result;
}

int SCardReader::stopWriting(int result, const QString &entry, const QString &step)
{
    CloseScardReaderPort();
    m_stoppedWhileWriting = true;
    // The split point is the number of writes that succeeded, so the failed write heads the
    // not-written list.
    const QStringList written = m_writeOrder.mid(0, m_writesTaken);
    const QStringList notWritten = m_writeOrder.mid(m_writesTaken);
    const QString separator = QStringLiteral("; ");
    // The multi-argument arg fills %1-%4, the next call fills %5 with the status, and the last
    // fills %6-%9. The result reads "entry: step: reason (reader status N)." followed by the
    // written and not-written entries joined by "; ", or "none".
    m_refusal = QStringLiteral("%1: %2: %3 (%4 %5).\n%6 %7.\n%8 %9.")
                    .arg(entry, step, statusReason(m_lastStatus), tr_("reader status"))
                    .arg(m_lastStatus)
                    .arg(tr_("Written:"), written.isEmpty() ? tr_("none") : written.join(separator),
                         tr_("Not written:"), notWritten.isEmpty() ? tr_("none") : notWritten.join(separator));
    return result;
}

QString SCardReader::statusReason(int status)
{
    // Maps library status codes to a sentence. Unknown codes get a generic one, and stopWriting
    // still shows the number itself.
    switch (status) {
    case 1: return tr_("no card answered: the card was taken away or moved");
    case 4: return tr_("the card refused the key or PIN");
    case -1: return tr_("the card is not of the kind the call is for");
    case -32: return tr_("the reader's connection was lost");
    case -64: return tr_("the card refused the read");
    case -65: return tr_("the card refused the write");
    case 100: return tr_("the reader refused the data as malformed");
    default: return tr_("the reader gave a status it does not explain");
    }
}

int SCardReader::readFault(int page)
{
    // Does not close the port: each caller has closed it first, or tagSize closed it before
    // returning ReadError.
    m_refusal = QStringLiteral("%1: %2").arg(ChipWritePlan::describePage(page),
                                             tr_("The reader could not read the tag, so nothing was written. Check "
                                                 "the card in the station and write it again."));
    return ReadError;
}

int SCardReader::refused(const ChipWritePlan &plan)
{
    // Returns the plan's own code, not a reader constant, so the caller sees the code the plan
    // chose for its refusal.
    m_refusal = plan.refusal();
    return plan.refusalCode();
}

int SCardReader::checkSector(ChipWritePlan *plan, const ChipWritePlan::Sector &sector)
{
    // Returns Ok both when the sector fits and when it is refused, since a refusal is recorded in
    // the plan. Only a failed trailer read with key A returns an error, after closing the port.
    // The caller therefore checks plan.isRefused() after each sector.
    const bool keyB = sector.keyType == 1;
    const QString name = QStringLiteral("%1 %2").arg(tr_("Sector")).arg(sector.sector);
    if (authenticate(keyB ? 4 : 0, sector.sector, sector.key) != Ok) {
        plan->refuse(AuthenticationError, name,
                     keyB ? tr_("The card refused key B for this sector.") : tr_("The card refused key A for this sector."));
        return Ok;
    }
    // The trailer is the sector's last block as BlockValue::blocksInSector counts it. It is read
    // so fitSector can compare the card's trailer with the planned one.
    const int trailerAddress = blockAddress(sector.sector, BlockValue::blocksInSector(sector.sector) - 1);
    QString shown;
    if (readBlock(trailerAddress, &shown) != Ok) {
        // A card refuses every access with a key B that can be read; a read
        // that fails may also be the reader's fault. Either way nothing is
        // written.
        if (keyB) {
            plan->refuse(WriteError, name,
                         tr_("The card did not let key B read this sector's trailer: its key B can be read, which "
                             "keeps key B from any access, or the reader failed."));
            return Ok;
        }
        CloseScardReaderPort();
        m_refusal = QStringLiteral("%1: %2").arg(name, tr_("The reader could not read the sector's trailer, so "
                                                          "nothing was written. Check the card in the station and "
                                                          "write it again."));
        return ReadError;
    }
    // The trailer is passed as 16 bytes, missing ones as zeros. The probe authenticates with a
    // candidate key A on this sector, so each call to it is one more authentication on the card.
    plan->fitSector(sector, bytesOf(shown, 16), [this, &sector](const QString &keyA) {
        return authenticate(0, sector.sector, keyA) == Ok;
    });
    return Ok;
}

int SCardReader::writeM1Blocks(const QList<BlockValue> &list, const QMap<QString, QVariant> &record, int *count)
{
    startJob(count);
    const ChipSettings chip = settings();
    // The plan is built and checked before the port opens, so a list that cannot be written never
    // reaches the reader.
    ChipWritePlan plan = ChipWritePlan::mifare(list, &record);
    if (plan.isRefused())
        return refused(plan);
    if (const int r = openContactless(chip.port, nullptr))
        return r;
    const int type = rfCardType();
    if (type < 0)
        return CardTypeError;   // closed by the step
    // Only the types the library reports as 0x13 and 0x14 are written. 0x14 is fitted as 40
    // sectors and 0x13 as 16.
    if (type != 0x13 && type != 0x14) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    // Nothing is written before the card has shown that it takes the whole
    // plan: its size, each sector's key, and the access conditions of each
    // block and trailer written.
    plan.fitMifareCard(type == 0x14 ? 40 : 16);
    for (const ChipWritePlan::Sector &sector : plan.sectors()) {
        // Once the plan is refused, the remaining sectors are not authenticated.
        if (plan.isRefused())
            break;
        if (const int r = checkSector(&plan, sector))
            return r;   // closed by the step
    }
    // A refusal found at the card means nothing is written; the port is closed and the plan's
    // reason and code are returned.
    if (plan.isRefused()) {
        CloseScardReaderPort();
        return refused(plan);
    }
    QList<ChipWritePlan::Write> writes;
    // All sectors' writes are flattened in the order the loop below makes them, so a failing
    // write's index names its entry.
    for (const ChipWritePlan::Sector &sector : plan.sectors())
        writes += sector.blocks;
    beginWriting(writes);
    for (const ChipWritePlan::Sector &sector : plan.sectors()) {
        const bool keyB = sector.keyType == 1;
        // Each sector is authenticated again before its blocks are written, because the checks
        // above (later sectors, key A probes) left another sector or key open on the card.
        if (authenticate(keyB ? 4 : 0, sector.sector, sector.key) != Ok) {
            return stopWriting(AuthenticationError, QStringLiteral("%1 %2").arg(tr_("Sector")).arg(sector.sector),
                               keyB ? tr_("opening the sector with key B failed")
                                    : tr_("opening the sector with key A failed"));
        }
        for (const ChipWritePlan::Write &write : sector.blocks) {
            // wrote counts each write; on the first failure it closes the port and names the
            // block.
            if (const int r = wrote(writeBlock(blockAddress(write.sector, write.number), write.data), count))
                return r;
        }
    }
    CloseScardReaderPort();
    return Ok;
}

int SCardReader::tagSize(int *pages, int *unreadPage)
{
    // Three things tell a tag's size: its capability container (page 3),
    // the roll-over of its memory (a read from its last page gives that
    // page and pages 0, 1 and 2) and its end (a read from the page after
    // the last is refused). The roll-over comes at the first size at whose
    // last page a read rolls over; memory written to look like a roll-over
    // earlier is caught by the page after it, which then reads. The size is
    // certain only when the three agree (a container that names no size
    // says nothing). A read that fails before the roll-over says nothing of
    // the size (the reader or the field failed): nothing is judged from it,
    // and the caller refuses the job.
    *pages = 0;
    *unreadPage = -1;
    QString head;
    // A read gives four pages, so page 0's read holds pages 0-3 as 32 digits, and digits 24-31 are
    // page 3, the capability container.
    if (readPage(0, &head) != Ok) {
        *unreadPage = 0;
        CloseScardReaderPort();
        return ReadError;
    }
    const int named = ChipWritePlan::tagSizeOfContainer(bytesOf(head.mid(24), 4));
    int rolled = 0;
    for (const int size : ChipWritePlan::tagSizes()) {
        QString shown;
        if (readPage(size - 1, &shown) != Ok) {
            *unreadPage = size - 1;
            CloseScardReaderPort();
            return ReadError;
        }
        // A read at the last page rolls over when its digits 8-31 (the pages after the last) equal
        // the first 12 bytes of page 0's read. For example, on a 45-page tag, reading page 44
        // gives page 44 and then pages 0, 1 and 2.
        if (bytesOf(shown.mid(8), 12) == bytesOf(head, 12)) {
            rolled = size;
            break;
        }
    }
    if (rolled == 0) {
        // None of the sizes a list is written on; a container that names
        // one contradicts the memory.
        *pages = named > 0 ? -1 : 0;
        return Ok;
    }
    // The page after the roll-over is read twice: a reader fault that
    // fails one read is not taken for the tag's end.
    bool endsThere = true;
    for (int attempt = 0; attempt < 2 && endsThere; ++attempt) {
        QString past;
        // A page past the roll-over that reads means the memory only looked rolled over, and the
        // size becomes -1.
        if (readPage(rolled, &past) == Ok) {
            endsThere = false;
            break;
        }
        // A tag that refuses a read goes idle: it is selected again, and
        // must be the same tag.
        const QString selected = m_selectedUid;
        if (const int r = selectCard(0, nullptr))
            return r;   // closed by the step
        if (m_selectedUid != selected) {
            *unreadPage = rolled;
            CloseScardReaderPort();
            return ReadError;
        }
    }
    *pages = endsThere && (named == 0 || named == rolled) ? rolled : -1;
    return Ok;
}

int SCardReader::writeNtagPages(const QList<NtagPageValue> &list, const QMap<QString, QVariant> &record,
                                int *count)
{
    startJob(count);
    const ChipSettings chip = settings();
    ChipWritePlan plan = ChipWritePlan::tag(list, &record);
    if (plan.isRefused())
        return refused(plan);
    if (const int r = openContactless(chip.port, nullptr))
        return r;
    if (const int r = setCrcMode(1, 0))
        return r;
    // A failed CRC setup closes the port through stepResult, like the other connection steps.
    const int type = rfCardType();
    if (type < 0)
        return CardTypeError;   // closed by the step
    if (type != 0x15) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    // An empty plan needs no size check or page reads, but the card in the field must still be a
    // tag.
    if (plan.isEmpty()) {
        CloseScardReaderPort();
        return Ok;
    }
    // The tag in the field decides: its size, the pages its lock bits hold.
    int pages = 0;
    int unread = -1;
    if (const int r = tagSize(&pages, &unread)) {
        // Any error other than ReadError comes from the reselect in tagSize, which has already
        // closed the port. A ReadError gets a refusal naming the unread page.
        if (r != ReadError)
            return r;   // closed by the step
        return readFault(unread);   // closed by the step
    }
    if (pages < 0) {
        CloseScardReaderPort();
        m_refusal = tr_("The size of the tag in the station cannot be told: its capability container and its memory "
                        "do not agree, so nothing was written.");
        return CardTypeError;
    }
    if (pages == 0) {
        CloseScardReaderPort();
        m_refusal = tr_("The tag in the station is none of the tags a list is written on.");
        return CardTypeError;
    }
    // Set only once the size is certain, so the pages kept out of the log belong to this tag: for
    // 45 pages, pages 43 and 44.
    m_secretPages = {pages - 2, pages - 1};
    // The pages that lock it, as the tag holds them: a read gives four
    // pages, so page 2's read holds page 3 too.
    QMap<int, QByteArray> held;
    QString shown;
    if (readPage(2, &shown) != Ok) {
        CloseScardReaderPort();
        return readFault(2);
    }
    // The first 8 digits of the read are page 2 and the next 8 are page 3.
    held.insert(2, bytesOf(shown, 4));
    held.insert(3, bytesOf(shown.mid(8), 4));
    for (const int page : {ChipWritePlan::tagDynamicLockPage(pages), ChipWritePlan::tagConfigPage(pages)}) {
        // A page of -1 (a tag without that page) is neither read nor given to fitTag.
        if (page < 0)
            continue;
        if (readPage(page, &shown) != Ok) {
            CloseScardReaderPort();
            return readFault(page);
        }
        held.insert(page, bytesOf(shown, 4));
    }
    plan.fitTag(pages, held);
    if (plan.isRefused()) {
        CloseScardReaderPort();
        return refused(plan);
    }
    // writes() is taken only after fitTag, because fitTag puts the pages into their writing order.
    beginWriting(plan.writes());
    for (const ChipWritePlan::Write &write : plan.writes()) {
        if (const int r = wrote(writePage(write.number, write.data), count))
            return r;
    }
    CloseScardReaderPort();
    return Ok;
}

// ---------------------------------------------------------------------------
// Contact writing

int SCardReader::checkContactCard(int expected)
{
    // dc_CheckCard returns the card's type code rather than a status; only an exact match with the
    // expected type passes.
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
    // The count is returned as the library gives it. write4442Data treats a negative value as a
    // count it could not read.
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
    // Type 9 takes 4 digits and type 8 takes 6. A longer PIN is cut to that many, and a shorter
    // one is refused before any library call, so no attempt is spent.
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
    m_lastStatus = status;
    // A failed verify is reported as an authentication error and a failed change as a write error,
    // so wrote's refusal for the PIN change reports a failed write.
    if (status == 0)
        return Ok;
    return change ? WriteError : AuthenticationError;
}

int SCardReader::readProtection(int type, const ChipWritePlan &plan, QBitArray *protectedBytes)
{
    // Bit i % 8 of byte i / 8 answers for byte first + i; 0: protected.
    auto take = [protectedBytes](int first, int count, const char *bits) {
        const QByteArray flags = QByteArray::fromHex(QByteArray(bits));
        // i/8 < flags.size() keeps a short answer from being read past its end. Bytes beyond the
        // answered bits stay unprotected.
        for (int i = 0; i < count && i / 8 < flags.size(); ++i) {
            // For example, flag byte 0xFE has bit 0 clear, so byte first+0 is marked protected and
            // bytes first+1 to first+7 are not.
            if (!(uchar(flags[i / 8]) >> (i % 8) & 1))
                protectedBytes->setBit(first + i);
        }
    };
    if (type == 8) {
        // The SLE4442's protection memory covers bytes 0-31.
        protectedBytes->resize(256);
        // Bytes 32-255 of the array never get a protected bit.
        char bits[16] = {};
        const int status = dc_readprotect_4442_hex(hDev, bits);
        log(QStringLiteral("dc_readprotect_4442_hex(), hDev = %1, nRet = %2").arg(handleText()).arg(status));
        if (status != 0)
            return ReadError;
        take(0, 32, bits);
        return Ok;
    }
    // An SLE4428 reads each byte with its protection bit: the rows written.
    protectedBytes->resize(1024);
    for (const ChipWritePlan::Write &write : plan.writes()) {
        // Row n starts at offset 16*n. For example, row 2 with 8 hex digits covers offsets 32-35,
        // four bytes.
        const int first = 16 * write.number;
        const int count = int(write.data.size() / 2);
        // The buffers hold one row at most: 16 bytes of data and 16 protection bits as hex.
        char data[2 * 16 + 1] = {};
        char bits[2 * 2 + 1] = {};
        const int status = dc_readprotect_4428_hex(hDev, int16_t(first), int16_t(count), data, bits);
        log(QStringLiteral("dc_readprotect_4428_hex(), hDev = %1, offset = %2, count = %3, nRet = %4")
                .arg(handleText())
                .arg(first)
                .arg(count)
                .arg(status));
        if (status != 0)
            return ReadError;
        take(first, count, bits);
    }
    return Ok;
}

int SCardReader::sc_write_hex_IC(int type, short offset, const QString &data)
{
    const QByteArray bytes = data.toLatin1();
    // The length passed to the library and to the log is the hex text's character count.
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
    m_lastStatus = status;
    return status == 0 ? Ok : WriteError;
}

int SCardReader::write4442Data(int cardType, const QString &pin, const QList<NtagPageValue> &rows,
                               const QMap<QString, QVariant> &record, int *count)
{
    startJob(count);
    const ChipSettings chip = settings();
    ChipWritePlan plan = ChipWritePlan::contact(cardType, pin, rows, &record);
    if (plan.isRefused())
        return refused(plan);
    // cardType 0 is checked as card 8 and any other as card 9. contact() has already refused types
    // that do not exist.
    const int expected = cardType == 0 ? 8 : 9;
    // The contact path has no reset or select: it opens the port and asks dc_CheckCard directly.
    if (OpenScardReaderPort(chip.port) != Ok)
        return OpenPortError;
    if (checkContactCard(expected) != Ok) {
        CloseScardReaderPort();
        return CardTypeError;
    }
    // Nothing to write: no PIN is presented, so none can cost an attempt.
    if (plan.isEmpty()) {
        CloseScardReaderPort();
        return Ok;
    }
    // The bytes the card protects, read before the PIN is presented: a list
    // that touches one is refused before anything is written.
    {
        QBitArray protectedBytes;
        if (readProtection(expected, plan, &protectedBytes) != Ok) {
            CloseScardReaderPort();
            m_refusal = tr_("The reader could not read which bytes the card protects, so nothing was written. "
                            "Check the card in the station and write it again.");
            return ReadError;
        }
        plan.fitContactCard(protectedBytes);
        if (plan.isRefused()) {
            CloseScardReaderPort();
            return refused(plan);
        }
    }
    // A wrong PIN costs an attempt, and a card without attempts is locked
    // for good: the PIN is presented only while more than one is left.
    const int attempts = pinAttemptsLeft(expected);
    if (attempts < 0) {
        CloseScardReaderPort();
        m_refusal = tr_("The reader could not read the PIN attempts the card has left, so no PIN was presented "
                        "and nothing was written. Check the card in the station and write it again.");
        return ReadError;
    }
    // Two or more attempts are needed. 0 gives NoPinAttemptLeft and 1 gives OnePinAttemptLeft, and
    // in both cases the PIN is never presented.
    if (attempts <= 1) {
        CloseScardReaderPort();
        return attempts == 0 ? NoPinAttemptLeft : OnePinAttemptLeft;
    }
    // A wrong PIN costs one attempt and returns AuthenticationError, and nothing has been written
    // yet.
    if (const int r = sc_verifypin_hex(expected, plan.pin())) {
        CloseScardReaderPort();
        return r;
    }
    // The rows first, the new PIN last: a failure before it leaves the card
    // opening with the PIN it had.
    beginWriting(plan.writes(), plan.newPin().isEmpty() ? QString() : ChipWritePlan::describeRow(-1));
    for (const ChipWritePlan::Write &write : plan.writes()) {
        // Each row is written at offset 16 times its number, and wrote stops at the first row that
        // fails.
        if (const int r = wrote(sc_write_hex_IC(expected, short(16 * write.number), write.data), count))
            return r;
    }
    if (!plan.newPin().isEmpty()) {
        // The PIN change counts as one more write in count, and its failure names the step that
        // failed.
        if (const int r = wrote(sc_changepin_hex(expected, plan.newPin()), count, tr_("the PIN change failed")))
            return r;
    }
    CloseScardReaderPort();
    return Ok;
}
