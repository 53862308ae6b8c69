/*
 * Carries out one card of a print run through the printer library. Each copy encodes the chip,
 * then the magnetic stripe, then prints the sides and appends a data log line, stopping at the
 * first nonzero code. PrintRunControl is shared across threads: the pause flag is guarded by its
 * mutex and condition, while running and the log flags are atomics. Card moves after a step follow
 * bytes 2, 10, 11 and 12 of the configuration block and the printer's reported type. Once a log
 * write fails, the rest of the run's lines go to the fallback folder.
 */
#include "printing/PrintTask.h"

#include "core/SafeFile.h"
#include "platform/hvxprinter/hvxprinter.h"
#include "printing/ErrorMsg.h"
#include "printing/PrintRecords.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <cstring>

// ---------------------------------------------------------------------------
// Pause

void PrintRunControl::setPaused(bool paused)
{
    QMutexLocker lock(&m_pauseMutex);
    m_bPause = paused;
    // Clearing the pause wakes every waiter; setting it wakes none, as they block at their next
    // wait.
    if (!paused)
        m_pauseCondition.wakeAll();
}

bool PrintRunControl::isPaused()
{
    QMutexLocker lock(&m_pauseMutex);
    return m_bPause;
}

void PrintRunControl::waitWhilePaused()
{
    QMutexLocker lock(&m_pauseMutex);
    // A loop rather than one wait, so a spurious wakeup or a pause set again before the waiter
    // runs keeps it waiting.
    while (m_bPause)
        m_pauseCondition.wait(&m_pauseMutex);
}

namespace PrintTask {

namespace {

struct Printer
{
    // Owns the UTF-16 copy of the name so c_str() stays valid while the object lives.
    std::u16string name;
    explicit Printer(const PrintOptionData &job)
        : name(job.printerName().toStdU16String())
    {
    }
    const hvx_char *c_str() const { return name.c_str(); }
};

uint32_t exec(const PrintOptionData &job, uint32_t command)
{
    // The temporary Printer lives to the end of the full expression, so the name outlives the
    // call.
    return HVX_PR_ExecCommandW(Printer(job).c_str(), command);
}

// An information value read as a number; fails with the call's code.
uint32_t readInfo(const PrintOptionData &job, uint32_t id, QString *text)
{
    char16_t buffer[256] = {};
    const uint32_t code = HVX_PR_GetPrinterInfoW(Printer(job).c_str(), id, buffer);
    *text = code == 0 ? PrintOptionData::nameText(buffer) : QString();
    // On failure the text is empty and the library's code is returned unchanged.
    return code;
}

} // namespace

bool hasCardReader(const PrintOptionData &job)
{
    QString text;
    // Only a successful answer of exactly "0" means no reader; any other text, even an empty one,
    // counts as a reader.
    return readInfo(job, HVX_INFO_CARD_READER, &text) != 0 || text != QLatin1String("0");
}

unsigned int rejectCard(const PrintOptionData &job)
{
    return exec(job, hasCardReader(job) ? 1902 : 22);
}

bool tookCardOut(unsigned int result)
{
    // 0x12007: no card inside.
    return result == 0 || result == 0x12007;
}

void applyCardInputConfig(const PrintOptionData &job)
{
    // Byte 12 set means device presets; then the input code in byte 8 is not sent.
    if (job.PrintConfig[12] == 0)
        HVX_PR_SetPrinterConfigW(Printer(job).c_str(), HVX_CONFIG_CARD_INPUT, job.PrintConfig[8]);
}

unsigned int moveCardOut(const PrintOptionData &job)
{
    const PrintConfigBlock &b = job.PrintConfig;
    int command = 0;
    // With presets, type 3 or the T470A driver gets command 1 and others 1901; a failed type read
    // leaves the text empty, toInt gives 0, so 1901.
    if (b[12] != 0) {
        QString type;
        readInfo(job, HVX_INFO_TYPE, &type);
        command = type.toInt() == 3 || job.driverName() == QLatin1String("Halvex T470A") ? 1 : 1901;
    } else if (b[11] == 1) {
        switch (b[10]) {
        case 0: case 2: command = 4; break;
        case 1: command = 8; break;
        case 5: command = 12; break;
        default: break;
        }
    } else {
        switch (b[10]) {
        case 0: case 2: command = 1; break;
        case 1: command = 9; break;
        case 3: command = 6; break;
        case 5: command = 7; break;
        default: break;
        }
    }
    // A byte 10 value not listed leaves command 0: nothing is sent and 0 counts as success.
    return command ? exec(job, uint32_t(command)) : 0;
}

unsigned int encodeSmartCard(const PrintCard &card)
{
    // Without any chip step the card is not fed here and 0 lets the copy go on.
    if (!card.chip.any())
        return 0;
    const PrintOptionData &job = card.job;
    // The input config is sent again before each of the two feed commands.
    applyCardInputConfig(job);
    if (const uint32_t code = exec(job, 3))
        return code;
    // Each chip callback runs only when set; its nonzero code is mapped by ErrorMsg::readerError.
    if (card.chip.contactless) {
        if (const int code = card.chip.contactless())
            return ErrorMsg::readerError(code);
    }
    applyCardInputConfig(job);
    if (const uint32_t code = exec(job, 2))
        return code;
    if (card.chip.contact) {
        if (const int code = card.chip.contact())
            return ErrorMsg::readerError(code);
    }
    // When no side is printed (byte 2 zero) and no stripe follows, the card leaves now; otherwise
    // a later step moves it.
    if (job.PrintConfig[2] == 0 && !card.encodesMagnetic())
        return moveCardOut(job);
    return 0;
}

unsigned int encodeMagStripe(const PrintCard &card, QString *logLine)
{
    if (!card.encodesMagnetic())
        return 0;
    const PrintOptionData &job = card.job;
    std::u16string tracks[3];
    // Each track is cut to 511 UTF-16 units before conversion.
    for (int i = 0; i < 3; ++i)
        tracks[i] = card.tracks[i].left(511).toStdU16String();
    applyCardInputConfig(job);
    const uint32_t code = HVX_PR_EncodeTrackW(Printer(job).c_str(), card.highCoercivity ? 1 : 0, tracks[0].c_str(),
                                              tracks[1].c_str(), tracks[2].c_str(), 1);
    if (code != 0) {
        // A card the chip steps fed, or one the encoder spoiled, is not
        // left inside for the next card to be fed on top of it.
        rejectCard(job);
        return code;
    }
    // When sides will be printed, the card stays for the print step and its magnetic fields are
    // not logged.
    if (job.PrintConfig[2] != 0)
        return 0;
    if (card.writeLog && logLine)
        *logLine += card.logMagnetic;
    return moveCardOut(job);
}

unsigned int SendPrintDataToPrinter(const PrintCard &card, QString *logLine)
{
    const PrintOptionData &job = card.job;
    // Byte 2 zero means no side is printed: success without a library call.
    if (job.PrintConfig[2] == 0) {
        qDebug("DrawView::SendPrintDataToPrinter() end, byPrintSide = 0");
        return 0;
    }
    qDebug("DrawView::SendPrintDataToPrinter() begin, DrawView = %p", static_cast<const void *>(&card));
    // Images 0-2 are the front panels, 3-5 the back.
    PrintImageInfo infos[6];
    for (int i = 0; i < 6; ++i)
        infos[i].fill(&card.images[size_t(i)]);
    PrintSideImages first;
    PrintSideImages second;
    const Printer printer(job);
    // Fields are added only after a side printed with code 0.
    auto log = [&](const QString &fields) {
        if (card.writeLog && logLine)
            *logLine += fields;
    };

    // Capability bit 0: both sides and all six slots go in one call with the unchanged block.
    if (job.PrinterCaps & 1) {
        for (int slot = 0; slot < 6; ++slot)
            first.setImage(slot, &infos[slot]);
        const uint32_t code = HVX_PR_PrintOneCard2W(printer.c_str(), first.data(), job.PrintConfig.data(), 0);
        if (code == 0) {
            if (job.PrintFrontSide)
                log(card.logFront);
            if (job.PrintBackSide)
                log(card.logBack);
        }
        qDebug("DrawView::SendPrintDataToPrinter() after HVX_PR_PrintOneCard2W(0) return %d", int(code));
        return code;
    }

    uint32_t code = 0;
    // Otherwise each side is its own call with its own copy of the block.
    if (job.PrintFrontSide) {
        for (int slot = 0; slot < 3; ++slot)
            first.setImage(slot, &infos[slot]);
        // Tells the library whether a back side follows in a second call.
        first.setAnotherSideFollows(job.PrintBackSide);
        PrintConfigBlock config = job.PrintConfig;
        // Byte 2 is forced to 1 and bytes 7 and 16 keep only their low bit for the front: 0x31
        // becomes 1.
        config[2] = 1;
        config[7] = config[7] & 1;
        config[16] = config[16] & 1;
        code = HVX_PR_PrintOneCard2W(printer.c_str(), first.data(), config.data(), 0);
        if (code == 0)
            log(card.logFront);
        qDebug("DrawView::SendPrintDataToPrinter() after HVX_PR_PrintOneCard2W(1) return %d", int(code));
        // A failed front leaves the back unprinted.
        if (code != 0)
            return code;
    }
    if (job.PrintBackSide) {
        for (int slot = 0; slot < 3; ++slot)
            second.setImage(slot, &infos[3 + slot]);
        PrintConfigBlock config = job.PrintConfig;
        config[2] = 1;
        // The back takes the high nibble of bytes 7 and 16 (0x31 gives 3), and byte 4 replaces
        // byte 3.
        config[7] = uint8_t(config[7] >> 4);
        config[16] = uint8_t(config[16] >> 4);
        config[3] = config[4];
        code = HVX_PR_PrintOneCard2W(printer.c_str(), second.data(), config.data(), 0);
        if (code == 0)
            log(card.logBack);
        qDebug("DrawView::SendPrintDataToPrinter() after HVX_PR_PrintOneCard2W(2) return %d", int(code));
    }
    // The back's code, or the front's 0 when no back is printed.
    return code;
}

namespace {

// Appends bytes to the file at path, all or nothing: on failure what did
// reach the file is taken off again, so no cut line is left behind, and
// *error says why.
bool appendWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    // Opened and checked as one step: a pipe, a device or a link of that
    // name, even one put there just now, would hold the print run or take
    // the line.
    QFile file;
    if (!SafeFile::openForAppend(path, &file, SafeFile::Shared, error))
        return false;
    // The size before writing is where a failed append is cut back to.
    const qint64 before = file.size();
    qint64 done = 0;
    // A short write is followed by another, which tells the reason.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        // A write of zero or less ends the loop; the count check below then fails.
        if (n <= 0)
            break;
        done += n;
    }
    // Success needs every byte written, a flush and no device error.
    if (done == bytes.size() && file.flush() && file.error() == QFileDevice::NoError)
        return true;
    *error = file.errorString();
    // Cut back through the open file, never by name.
    file.resize(before);
    return false;
}

} // namespace

void appendDataLog(const PrintCard &card, PrintRunControl &control, const QString &line, const QDate &day)
{
    // One file per day: Data_ followed by the day as eight digits, year first.
    const QString name = QStringLiteral("/Data_%1.log").arg(day.toString(QStringLiteral("yyyyMMdd")));
    const QByteArray bytes = line.toUtf8();
    const QString path = card.logFolder + name;
    QString error;
    // Once the run has fallen back, the main folder is not tried again.
    if (!control.logFellBack.load()) {
        if (appendWhole(path, bytes, &error)) {
            if (control.logFileUsed)
                control.logFileUsed(path);
            return;
        }
    }
    // exchange tells whether this call is the first to fall back, so the main folder's failure is
    // reported once per control.
    const bool firstFailure = !control.logFellBack.exchange(true);
    // Without a fallback folder the line is lost.
    const bool hasFallback = !card.logFallbackFolder.isEmpty();
    const QString fallback = card.logFallbackFolder + name;
    QString fallbackError;
    if (hasFallback)
        QDir().mkpath(card.logFallbackFolder);
    // saved is false both without a fallback folder and when its write fails.
    const bool saved = hasFallback && appendWhole(fallback, bytes, &fallbackError);
    // The report names the fallback file when the line reached it, else an empty path.
    if (firstFailure && control.logWriteFailed)
        control.logWriteFailed(path, error, saved ? fallback : QString());
    if (saved) {
        if (control.logFileUsed)
            control.logFileUsed(fallback);
    } else if (hasFallback && !control.logLost.exchange(true) && control.logWriteFailed) {
        control.logWriteFailed(fallback, fallbackError, QString());
    }
}

unsigned int DoProcessOneCard(const PrintCard &card, PrintRunControl &control)
{
    qDebug("DrawView::DoProcessOneCard(0), workView:%p", static_cast<const void *>(&card));
    // Copies run from firstCopy up to but not including endCopy: 2 and 5 print copies 2, 3 and 4.
    for (int copy = card.firstCopy; copy < card.endCopy; ++copy) {
        // Pause is honoured before each copy, so a stop made while paused ends the loop with 0.
        control.waitWhilePaused();
        if (!control.running.load())
            break;
        // A copy's line goes into the file of the day the copy started on.
        const QDateTime started = control.now();
        QString line;
        if (card.writeLog && card.logTimeStamp)
            line = started.time().toString(QStringLiteral("[hh:mm:ss]"));
        // Each later step runs only when the earlier ones returned 0.
        unsigned int code = encodeSmartCard(card);
        if (code == 0)
            code = encodeMagStripe(card, &line);
        if (code == 0)
            code = SendPrintDataToPrinter(card, &line);
        // The line is written even for a failed copy, holding what the steps added before failing.
        if (card.writeLog)
            appendDataLog(card, control, line + QLatin1Char('\n'), started.date());
        // A failed copy is not counted in copiesDone and no copyPrinted is sent.
        if (code != 0)
            return code;
        ++control.copiesDone;
        if (control.copyPrinted)
            control.copyPrinted();
    }
    qDebug("DrawView::DoProcessOneCard(1), workView:%p,m_bPrinting:%d", static_cast<const void *>(&card),
           int(control.running.load()));
    return 0;
}

} // namespace PrintTask
