/*
 * Maps the printer's and card reader's numeric error codes to translated texts, builds the message
 * an error box shows, and decides whether that box offers Retry. showError is the entry point. It
 * takes its message from messageText, which tries the table through tableText and otherwise falls
 * back to the system's text for the code. It takes its buttons from offersRetry. A reader's raw
 * result is first turned into a code by readerError, so that it lands in the table's shifted
 * reader range.
 */
#include "printing/ErrorMsg.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "platform/system/messages.h"

#include <cstdint>

namespace {

// One table entry: an error code and its untranslated English text, which is the string handed to
// the translator on each lookup.
struct CodeText
{
    unsigned int code;
    const char *text;
};

// Printer status 0x10001-0x100A7, printer functions and magnetic encoding
// 0x11001-0x11043, printer device 0x12001-0x120FF, and the card reader's
// codes shifted by 0x31000 (0x30F29-0x30FFF negative, 0x31001-0x3107C
// positive reader codes).
const CodeText kTexts[] = {
    {0x10001, "Firmware error"},
    {0x10002, "TPH thermistor error"},
    {0x10003, "Encoder error(take)"},
    {0x10004, "Encoder error(supply)"},
    {0x10005, "ADC error"},
    {0x10006, "Encoder error (film) (06)"},
    {0x10007, "Heater thermistor error (07)"},
    {0x10008, "FPGA error (08)"},
    {0x10009, "Burn FPGA error (09)"},
    {0x1000A, "Burn LCD error (0A)"},
    {0x10010, "Card jam (10)"},
    {0x10011, "Card jam (11)"},
    {0x10012, "Card jam (12)"},
    {0x10013, "Card jam (13)"},
    {0x10014, "Card jam (14)"},
    {0x10015, "Card jam (15)"},
    {0x10016, "Card jam (16)"},
    {0x10017, "Card jam (17)"},
    {0x10018, "Card jam (18)"},
    {0x10019, "Card jam (19)"},
    {0x1001A, "Card jam (1A)"},
    {0x1001B, "Card jam (1B)"},
    {0x1001C, "Card jam (1C)"},
    {0x1001D, "Card jam (1D)"},
    {0x1001E, "Card jam (1E)"},
    {0x1001F, "Card jam (1F)"},
    {0x10021, "Cover open"},
    {0x10022, "Rejectbox open"},
    {0x10023, "Rejectbox full"},
    {0x10024, "Flat cover open (24)"},
    {0x10031, "TPH cam error"},
    {0x10032, "ADF cam error"},
    {0x10033, "Flipper error"},
    {0x10034, "Heater cam error (34)"},
    {0x10035, "Flat cam error (35)"},
    {0x10041, "Ribbon out (41)"},
    {0x10042, "Ribbon error (42)"},
    {0x10043, "Ribbon missing (43)"},
    {0x10044, "Ribbon unsupport (44)"},
    {0x10045, "Ribbon missing (45)"},
    {0x10046, "Ribbon out (46)"},
    {0x10047, "Ribbon mismatch (47)"},
    {0x10048, "Ribbon error (48)"},
    {0x10049, "Ribbon error (49)"},
    {0x1004A, "Ribbon installation error (4A)"},
    {0x10051, "Card feed error (51)"},
    {0x10052, "Card feed error (52)"},
    {0x10053, "Card feed error (53)"},
    {0x10054, "Card feed error (54)"},
    {0x1005E, "Card eject error (5E)"},
    {0x1005F, "Card out (5F)"},
    {0x10061, "Auth. error (61)"},
    {0x10062, "Auth. error (62)"},
    {0x10063, "Auth. error (63)"},
    {0x10071, "Film out (71)"},
    {0x10072, "Film error (72)"},
    {0x10073, "Film missing (73)"},
    {0x10074, "Film unsupport (74)"},
    {0x10075, "Film missing (75)"},
    {0x10076, "Film out (76)"},
    {0x10077, "Film error (77)"},
    {0x10078, "Film error (78)"},
    {0x10079, "Film unsupport (79)"},
    {0x1007A, "Film installation error (7A)"},
    {0x10081, "ADF module error (81)"},
    {0x10082, "Indent-printing error (82)"},
    {0x10091, "Card jam (91)"},
    {0x10092, "Card jam (92)"},
    {0x100A1, "The firmware command is not supported."},
    {0x100A2, "The firmware command parameter is wrong."},
    {0x100A3, "The firmware task is not created."},
    {0x100A4, "The firmware command is rejected."},
    {0x100A5, "The printer memory is full."},
    {0x100A6, "Need authentication before processing command."},
    {0x100A7, "Fail to update firmware."},
    {0x11001, "Track data is empty."},
    {0x11002, "There is wrong character in track 1."},
    {0x11003, "There is wrong character in track 2."},
    {0x11004, "There is wrong character in track 3."},
    {0x11005, "Magnetic encoding module is not attached."},
    {0x11006, "Encoding magnetic stripe fail!"},
    {0x11007, "The flipper module is not attached."},
    {0x11008, "The 600DPI feature is not enabled."},
    {0x11009, "Track 1 is empty."},
    {0x1100A, "Track 2 is empty."},
    {0x1100B, "Track 3 is empty."},
    {0x1100C, "Track 1,2 are empty."},
    {0x1100D, "Track 1,3 are empty."},
    {0x1100E, "Track 2,3 are empty."},
    {0x1100F, "Track 1,2,3 are empty."},
    {0x11011, "Ribbon is not matched setting."},
    {0x11012, "The feature of printing non-standard length card is not enabled."},
    {0x11013, "The drawing text or image is outside the scope of the card."},
    {0x11014, "There is no card in printer."},
    {0x11015, "Please take out ribbon."},
    {0x11020, "Magstripe is blank."},
    {0x11021, "Track 1 data has errors."},
    {0x11022, "Track 2 data has errors."},
    {0x11023, "Track 3 data has errors."},
    {0x11024, "Track 1,2 data has errors."},
    {0x11025, "Track 1,3 data has errors."},
    {0x11026, "Track 2,3 data has errors."},
    {0x11027, "Track 1,2,3 data has errors."},
    {0x11030, "The smart card module is not attached."},
    {0x11031, "Calibrate smart card position fail."},
    {0x11040, "The firmware file does not match the printer model."},
    {0x11041, "The current firmware version is the same as the firmware file."},
    {0x11042, "The current firmware version is newer than firmware file."},
    {0x11043, "Indent-printing module is not attached."},
    {0x12001, "System busy. (8201)"},
    {0x12002, "Invalid command. (8202)"},
    {0x12003, "Parameter error. (8203)"},
    {0x12004, "Validation failed. (8204)"},
    {0x12005, "Read-only data. (8205)"},
    {0x12006, "Card inside. (8206)"},
    {0x12007, "No card inside. (8207)"},
    {0x12008, "The pressing mechanism is not at the origin. (8208)"},
    {0x12009, "Card input or card output timeout. (8209)"},
    {0x1200A, "Ribbon cassette not locked. (820A)"},
    {0x1200B, "Ribbon cassette not detected. (820B)"},
    {0x1200C, "RFID detection failed. (820C)"},
    {0x1200D, "Ribbon tension timeout. (820D)"},
    {0x1200E, "Dial positioning error. (820E)"},
    {0x1200F, "Press down timeout. (820F)"},
    {0x12010, "RFID cardless. (8210)"},
    {0x12011, "RFID key error. (8211)"},
    {0x12012, "Failed to read and write RFID data. (8212)"},
    {0x12013, "Abnormal RFID card. (8213)"},
    {0x12014, "Abnormal down pressure. (8214)"},
    {0x12015, "Abnormal ribbon. (8215)"},
    {0x12016, "Abnormal digital disk. (8216)"},
    {0x12017, "Abnormal card entry. (8217)"},
    {0x12018, "Insufficient Ribbon. (8218)"},
    {0x120FD, "UART error. (82FD)"},
    {0x120FE, "Bootloader mode. (82FE)"},
    {0x120FF, "Not connected. (82FF)"},
    {0x30F29, "CPU card command character error."},
    {0x30F2A, "CPU card verify error."},
    {0x30F2D, "CPU card response overtime."},
    {0x30F3E, "CPU card response error."},
    {0x30F8D, "Get the version number error."},
    {0x30FAE, "Number of address error when RS485 communicating."},
    {0x30FAF, "CPU data verify error."},
    {0x30FB0, "No reduce error."},
    {0x30FBE, "Non_receive error."},
    {0x30FBF, "Write error."},
    {0x30FC0, "Read error."},
    {0x30FCE, "Data length error."},
    {0x30FCF, "Data format error."},
    {0x30FD0, "Format error."},
    {0x30FDC, "Port impropriated."},
    {0x30FDD, "Close port error."},
    {0x30FDE, "Set port parameter error."},
    {0x30FDF, "Get port parameter error."},
    {0x30FE0, "Open port error."},
    {0x30FEF, "Overtime error."},
    {0x30FF0, "Communication error."},
    {0x30FFC, "Card has no response."},
    {0x30FFD, "Card is not power on."},
    {0x30FFE, "No card."},
    {0x30FFF, "Card type is wrong."},
    {0x31001, "No card or verify error."},
    {0x31002, "Data verify error."},
    {0x31003, "Value vacancy error."},
    {0x31004, "Authentication error."},
    {0x31005, "Parity verify error."},
    {0x31006, "Reader and card communicating error."},
    {0x31008, "Read Card serial number error."},
    {0x31009, "Key type error."},
    {0x3100A, "Card hasn't verified."},
    {0x3100B, "To operate card bits error."},
    {0x3100C, "To operate card bytes error."},
    {0x3100F, "Write card error."},
    {0x31010, "Increment operate fail."},
    {0x31011, "Decrement operate fail."},
    {0x31012, "Read Card operate fail."},
    {0x31013, "Transmission buffer overflow."},
    {0x31015, "Transmission frame error."},
    {0x31017, "Unknown transmission requirement."},
    {0x31018, "Anti-collision error."},
    {0x31019, "RF module reset error."},
    {0x3101A, "Non-verify interface."},
    {0x3101B, "RF module communication overtime."},
    {0x3103C, "Non-normal operation."},
    {0x31064, "Wrong data."},
    {0x31070, "The card has no PIN attempt left. No PIN was presented."},
    {0x31071, "The card has 1 PIN attempt left. No PIN was presented: present it by hand on the test panel."},
    {0x3107C, "Wrong parameter value."},
};

} // namespace

// Scans kTexts in order and translates the first entry whose code matches. A code absent from the
// table yields an empty string, which messageText takes as a miss and answers with the system text
// instead.
QString ErrorMsg::tableText(unsigned int code)
{
    // Translated on every call, so the current language applies.
    for (const CodeText &entry : kTexts) {
        if (entry.code == code)
            return AppTranslation::translate(QString::fromLatin1(entry.text));
    }
    return QString();
}

QString ErrorMsg::messageText(unsigned int code)
{
    const QString text = tableText(code);
    // A table hit puts the code in unsigned decimal on a line of its own after a blank. For
    // example, 0x10021 gives "Cover open \n(65569)".
    if (!text.isEmpty())
        return QStringLiteral("%1 \n(%2)").arg(text).arg(code);
    // Any other code: the system's text for it, a blank and the code in
    // signed decimal in parentheses.
    const QString system = QString::fromStdU16String(sysmessages::systemMessageText(code));
    // Because of the int cast, a code such as 0xFFFFFFFF appears as (-1) rather than (4294967295).
    return QStringLiteral("%1 (%2)").arg(system).arg(int(code));
}

// Retry is offered for the status range 0x10001 to 0x11000, less two blocks, plus three listed
// codes above that range. Every other code gets Cancel only, including the device codes 0x12001
// upward and every reader code from 0x30F29 upward.
bool ErrorMsg::offersRetry(unsigned int code)
{
    // These three lie above the status range yet still get Retry: in the table they are the ribbon
    // not matching the setting, no card in the printer, and the request to take out the ribbon.
    if (code == 0x11011 || code == 0x11014 || code == 0x11015)
        return true;
    // For example, 0x12006 is above 0x11000 and 0x30FFE lies far above it, so both return false
    // here.
    if (code < 0x10001 || code > 0x11000)
        return false;
    // Within the range, 0x10031 to 0x1003F (the cam and flipper errors the table lists) and
    // 0x100A1 to 0x100A6 (the firmware command, task and memory errors) refuse Retry. 0x10041
    // "Ribbon out" passes both tests and returns true, and 0x100A7 is not excluded.
    return !(code >= 0x10031 && code <= 0x1003F) && !(code >= 0x100A1 && code <= 0x100A6);
}

// The result is cut to its low 16 bits, sign-extended, then added to 0x31000 with unsigned
// wraparound. So -1 becomes 0xFFFFFFFF and the sum wraps to 0x30FFF, "Card type is wrong."; 100
// gives 0x31064, "Wrong data."; and 0x10064 loses its high bits and also gives 0x31064.
unsigned int ErrorMsg::readerError(int result)
{
    return 0x31000u + unsigned(int(int16_t(result)));
}

// Code 0 counts as no error and shows no box. An okOnly box always returns NoAnswer whatever the
// code; any other box returns Retry or Cancel.
int ErrorMsg::showError(QWidget *parent, unsigned int code, const QString &title, bool okOnly, const QString &detail)
{
    if (code == 0)
        return NoAnswer;
    // When a detail is given, it follows the code's message after an empty line, so the code's own
    // text always comes first.
    const QString message = detail.isEmpty() ? messageText(code) : QStringLiteral("%1\n\n%2").arg(messageText(code), detail);
    if (okOnly) {
        UiPrompt::critical(parent, title, message, QMessageBox::Ok, QMessageBox::Ok);
        return NoAnswer;
    }
    // Codes that offersRetry rejects get a box with Cancel alone, which is also the default button
    // of every non-okOnly box.
    const QMessageBox::StandardButtons buttons =
        offersRetry(code) ? QMessageBox::Retry | QMessageBox::Cancel : QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = UiPrompt::critical(parent, title, message, buttons, QMessageBox::Cancel);
    // Closing the box without a button counts as Cancel.
    return answer == QMessageBox::Retry && offersRetry(code) ? Retry : Cancel;
}
