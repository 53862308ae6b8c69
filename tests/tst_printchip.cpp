// Chip and magnetic encoding inside the print run, against the printer and
// the reader devices: each printed card's chip holds its record's data, its
// tracks reach the printer, and no key or PIN leaks into a log.

#include "support/ChipEntries.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "tst_printfixture.h"

#include "core/TempFolder.h"
#include "editor/QTrackInputDialog.h"
#include "items/GraphicsMagTrackItem.h"
#include "printing/PrintChip.h"
#include "smartcardui/Card4442Dialog.h"
#include "smartcardui/DcrfSDKTestWidget.h"
#include "smartcardui/MifareDialog.h"
#include "smartcardui/NtagDialog.h"
#include "smartcardui/PrintChipLink.h"
#include "smartcardui/PrinterSCardSettingDlg.h"
#include "smartcard/ReaderDebugLog.h"

#include "platform/dcrf32/control.h"

#include <QComboBox>
#include <QDirIterator>
#include <QScopeGuard>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <random>

using namespace ChipEntries;
using namespace PrintFixture;

namespace {

QStringList capturedDebug;
QMutex capturedMutex;
void captureDebug(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&capturedMutex);
    capturedDebug << message;
}

VirtualCard chipOf(int card)
{
    QFile file(cardFile(duplex(), card, QStringLiteral("chip.json")));
    if (!file.open(QIODevice::ReadOnly))
        return VirtualCard();
    return VirtualCard::fromJson(QJsonDocument::fromJson(file.readAll()).object());
}

// Every log and journal file below a folder, as one text.
QString allLogs(const QString &folder)
{
    QString text;
    QDirIterator it(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}


// Whether a message is the summary a job of records shows when it ends
// before its last card.
bool isEndSummary(const UiPrompt::Request &request)
{
    return request.kind == UiPrompt::Message && request.icon == QMessageBox::Information
           && request.text.startsWith(QStringLiteral("Printing ended before every card was printed.\n"));
}

// The message boxes the job showed, in order, without that summary.
QList<UiPrompt::Request> messageBoxes()
{
    QList<UiPrompt::Request> boxes;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.kind == UiPrompt::Message && !isEndSummary(request))
            boxes << request;
    }
    return boxes;
}

// The last message box of the job but that summary.
UiPrompt::Request lastBox()
{
    const QList<UiPrompt::Request> boxes = messageBoxes();
    return boxes.isEmpty() ? UiPrompt::Request() : boxes.last();
}

// Whether the boxes refuse exactly the records given (numbers of three),
// each for the reason, with Ignore while a record follows; empty when they
// do, else what differs.
QString refusalsDiffer(const QList<UiPrompt::Request> &boxes, const QList<int> &records, const QString &reason)
{
    if (boxes.size() != records.size())
        return QStringLiteral("%1 boxes, not %2").arg(boxes.size()).arg(records.size());
    for (int i = 0; i < boxes.size(); ++i) {
        const UiPrompt::Request &box = boxes.at(i);
        const QMessageBox::StandardButtons buttons =
            records.at(i) < 3 ? QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Cancel
                              : QMessageBox::Retry | QMessageBox::Cancel;
        if (!box.text.startsWith(QStringLiteral("Record %1 cannot be printed:\n").arg(records.at(i)))
            || !box.text.contains(reason) || box.buttons != buttons || box.icon != QMessageBox::Critical)
            return QStringLiteral("box %1: %2").arg(i + 1).arg(box.text);
    }
    return QString();
}

// ---------------------------------------------------------------------------
// The stripe's model, written out from the magnetic stripe standard: each
// track's data characters, the start and end sentinels the encoder writes
// around them, and how many characters it holds. Track 1 is upper-cased
// before it is encoded; typed track 1 text takes neither a blank nor a
// backslash (both valid data of a bound value).

struct TrackModel
{
    QString data;
    QChar start;
    int capacity = 0;
};

TrackModel trackModel(int track)
{
    if (track == 1)
        return {QStringLiteral(" !\"#$&'()*+,-./0123456789:;<=>@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"), QLatin1Char('%'),
                79};
    return {QStringLiteral("0123456789:<=>"), QLatin1Char(';'), track == 2 ? 40 : 107};
}

// What a value encodes as on the track, or why it is refused (the reason's
// words): empty encoded text for no data.
struct StripeOutcome
{
    QString encoded;
    QString refusal;
};

// A character (as the operator sees it: a letter with its combining marks,
// a CR LF pair) as a refusal names it: as written, or with the control
// characters in it by their codes.
QString shownCharacter(const QString &character)
{
    const QVector<uint> codes = character.toUcs4();
    bool control = false;
    for (const uint c : codes)
        control = control || c < 0x20 || c == 0x7F;
    if (!control)
        return character;
    QStringList parts;
    for (const uint c : codes)
        parts << (c < 0x20 || c == 0x7F ? QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper()
                                        : QString::fromUcs4(&c, 1));
    return parts.join(QLatin1Char(' '));
}

StripeOutcome expectedOnStripe(int track, const QString &value)
{
    const TrackModel model = trackModel(track);
    // Track 1 encodes each character as its capitals ("ß" as "SS"), every
    // track in composed form (KELVIN SIGN is "K"); a refusal names the
    // character as the record writes it and counts the record's own
    // characters, as the operator sees them.
    QString text;
    int written = 0;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, value);
    for (int at = 0; at < value.size();) {
        const int next = characters.toNextBoundary();
        const QString one = value.mid(at, next - at);
        at = next;
        ++written;
        const QString encoded = (track == 1 ? one.toUpper() : one).normalized(QString::NormalizationForm_C);
        text += encoded;
        for (const QChar e : encoded) {
            if (e.unicode() < 0x80 && model.data.contains(e))
                continue;
            QString reason =
                QStringLiteral("Track %1 cannot hold the character \"%2\".").arg(track).arg(shownCharacter(one));
            if (e == model.start)
                reason += QStringLiteral(" It marks the start of the track's data.");
            else if (e == QLatin1Char('?'))
                reason += QStringLiteral(" It marks the end of the track's data.");
            return {QString(), reason};
        }
    }
    if (text.size() > model.capacity) {
        if (text.size() == written)
            return {QString(), QStringLiteral("Track %1 holds at most %2 characters; the text has %3.")
                                   .arg(track)
                                   .arg(model.capacity)
                                   .arg(written)};
        return {QString(), QStringLiteral("Track %1 holds at most %2 characters; the text has %3, which are %4 in "
                                          "capitals.")
                               .arg(track)
                               .arg(model.capacity)
                               .arg(written)
                               .arg(text.size())};
    }
    return {text, QString()};
}

// What typing the value key by key into the track's dialog leaves: the
// characters the track takes when typed, capitals on track 1, up to its
// length.
QString expectedTyped(int track, const QString &value)
{
    const TrackModel model = trackModel(track);
    QString typed;
    for (const uint c : value.toUcs4()) {
        if (c >= 0x80 || typed.size() >= model.capacity)
            continue;
        QChar ch(c);
        if (track == 1)
            ch = ch.toUpper();
        if (model.data.contains(ch) && !(track == 1 && (ch == QLatin1Char(' ') || ch == QLatin1Char('\\'))))
            typed += ch;
    }
    return typed;
}

// Values of every shape a record or the keyboard can give a track: clean
// ones of the track's own characters, and ones with characters of one odd
// class put in at the start, the middle or the end.
class StripeValues
{
public:
    enum Kind { Clean, Sentinel, Blank, LineBreak, Control, LowerCase, OtherAscii, OtherTrack, Unicode, Mixed, Kinds };

    explicit StripeValues(quint32 seed)
        : m_engine(seed)
    {
    }
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_engine)); }

    QString value(int track, Kind kind)
    {
        const int capacity = trackModel(track).capacity;
        int length = 0;
        switch (below(6)) {
        case 0: length = kind == Clean ? 0 : 1; break;
        case 1: length = capacity; break;
        case 2: length = capacity + 1; break;
        case 3: length = capacity + 1 + below(150); break;
        default: length = 1 + below(12); break;
        }
        QString text;
        while (text.size() < length)
            text += dataCharacter(track);
        if (kind == Clean)
            return text;
        // The odd characters take the place of as many of the track's.
        const int odd = 1 + (below(3) == 0 ? below(3) : 0);
        for (int n = 0; n < odd; ++n) {
            const QString c = oddCharacter(track, kind == Mixed ? Kind(1 + below(Mixed - 1)) : kind);
            const int at = below(3) == 0 ? 0 : below(2) == 0 ? text.size() : text.size() / 2;
            text.insert(at, c);
            if (text.size() > length && text.size() > c.size())
                text.remove(at == 0 ? text.size() - 1 : 0, 1);
        }
        return text;
    }
    QString value(int track) { return value(track, Kind(below(Kinds))); }

private:
    QString pick(const QStringList &list) { return list.at(below(list.size())); }
    QString dataCharacter(int track)
    {
        const QString data = trackModel(track).data;
        QChar c = data.at(below(data.size()));
        // Track 1 takes letters in either case.
        if (track == 1 && c.isLetter() && below(2) == 0)
            c = c.toLower();
        return QString(c);
    }
    QString oddCharacter(int track, Kind kind)
    {
        switch (kind) {
        case Sentinel: return pick({QStringLiteral("%"), QStringLiteral("?"), QStringLiteral(";")});
        case Blank: return pick({QStringLiteral(" "), QString(QChar(0x00A0)), QString(QChar(0x3000))});
        case LineBreak:
            return pick({QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"), QString(QChar(0x2028))});
        case Control: return QString(QChar(pick({QStringLiteral("0"), QStringLiteral("1B"), QStringLiteral("7F"),
                                                  QStringLiteral("9"), QStringLiteral("1F")})
                                               .toUShort(nullptr, 16)));
        case LowerCase: return QString(QChar('a' + below(26)));
        case OtherAscii:
            return pick({QStringLiteral("\\"), QStringLiteral("`"), QStringLiteral("{"), QStringLiteral("|"),
                         QStringLiteral("}"), QStringLiteral("~"), QStringLiteral("\""), QStringLiteral("@")});
        case OtherTrack: return dataCharacter(track == 1 ? 2 : 1);
        default:
            return pick({QStringLiteral("é"), QStringLiteral("Ω"), QStringLiteral("ж"), QStringLiteral("漢"),
                         QStringLiteral("😀"), QStringLiteral("Ａ"), QStringLiteral("١"), QStringLiteral("ß"),
                         QStringLiteral("ı"),
                         // Decomposed: e and a combining acute; canonically
                         // K and ";"; a ligature whose capitals are ASCII.
                         QStringLiteral("e\u0301"), QStringLiteral("\u212A"), QStringLiteral("\u037E"),
                         QStringLiteral("\uFB00")});
        }
    }
    std::mt19937 m_engine;
};

GraphicsMagTrackItem *trackNamed(DrawScene *side, int track)
{
    for (QGraphicsItem *item : side->items()) {
        auto *t = dynamic_cast<GraphicsMagTrackItem *>(item);
        if (t && t->objectName() == QStringLiteral("Track %1").arg(track))
            return t;
    }
    return nullptr;
}

// The tracks a card was encoded with (empty without tracks.txt).
QStringList tracksOf(int card)
{
    QFile file(cardFile(duplex(), card, QStringLiteral("tracks.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList tracks;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        for (int t = 1; t <= 3; ++t) {
            if (line.startsWith(QStringLiteral("track%1: ").arg(t)))
                tracks << line.mid(8);
        }
    }
    return tracks;
}

QString shown(const QString &text)
{
    QString out;
    for (const uint c : text.toUcs4())
        out += c < 0x20 || c == 0x7F ? QStringLiteral("<%1>").arg(c, 2, 16, QLatin1Char('0')) : QString::fromUcs4(&c, 1);
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// ---------------------------------------------------------------------------
// The settings a print run depends on, as the operator sets them, and what
// a run that began with them leaves: the port its UID reads and chip writes
// open, the reader's debug log, the raw panel files and the data log's lines.

struct RunSettings
{
    int port = 0;          // SmartCard/Port as the station dialog shows it: 0 USB, n COMn
    bool debugLog = false; // Application/WriteDebugLog
    bool saveRaw = false;  // Application/SaveRaw
    bool writeLog = false; // Application/WriteLog
    bool timeStamp = true; // Application/WriteLogTimeStamp
    int delimiter = 0;     // Application/LogDelimiter

    enum Setting { Port, DebugLog, SaveRaw, WriteLog, TimeStamp, Delimiter, Settings };

    QString text() const
    {
        return QStringLiteral("port %1, debug log %2, raw %3, data log %4, time stamp %5, delimiter %6")
            .arg(port)
            .arg(debugLog)
            .arg(saveRaw)
            .arg(writeLog)
            .arg(timeStamp)
            .arg(delimiter);
    }
    // The reader library's port the program opens for the port setting.
    int libraryPort() const { return port == 0 ? 100 : port - 1; }
    // The separator before each logged field: 1 ";", 2 "|", 3 "#", 4 a
    // tab, 5 a space, a negative value none, any other ",".
    QString separator() const
    {
        if (delimiter < 0)
            return QString();
        const QStringList separators{",", ";", "|", "#", "\t", " "};
        return delimiter < separators.size() ? separators.at(delimiter) : QStringLiteral(",");
    }
};

// Ports with a reader attached (USB, COM3) and without (COM5, COM9).
const QList<int> kReaderPorts{0, 3};
const QList<int> kAnyPorts{0, 3, 5, 9};

// The lines of a text file (none without the file).
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The raw panel files SaveRaw writes.
QStringList rawFiles()
{
    return QDir(TempFolder::path()).entryList({QStringLiteral("tmb_*.bmp")}, QDir::Files);
}
} // namespace

class TestPrintChip : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        startAfresh();
        Dcrf32Control::setStateFolder(QString());   // the printer's folder
        AppSettings::instance()->appDirPath = TestHarness::makeFolder(QStringLiteral("program"));
        installPrintChipLink();
    }
    void cleanup()
    {
        PrintChip::setUidReader({});
        PrintChip::setWorkBuilder({});
    }

    void threeTickedRecords_data()
    {
        QTest::addColumn<int>("stripe");
        QTest::newRow("HICO") << int(DrawScene::HICO);
        QTest::newRow("LOCO") << int(DrawScene::LOCO);
    }
    void threeTickedRecords()
    {
        QFETCH(int, stripe);
        AppSettings::setValue("Application", "WriteLog", true);
        AppSettings::setValue("Application", "WriteDebugLog", true);
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Mifare1K, VirtualCard::Sle4442);

        PrintDocument doc;
        const QStringList chip{QString("A1").repeated(16), QString("B2").repeated(16), QString("C3").repeated(16)};
        FakeRecords records({"name", "chip", "track"},
                            {{"Ann", chip.at(0), "1111"}, {"Bob", chip.at(1), "2222"}, {"Cy", chip.at(2), "3333"}});
        records.m_checked = {0, 1, 2};
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 2;
        doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("name"))->setOutput2Log(true);

        // Mifare: a block from the record, a fixed block, and new sector keys.
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip"), m1Block(1, 1, QString(32, 'D')),
                                 m1Block(2, 3, "A0A1A2A3A4A5FF078069B0B1B2B3B4B5")};
        // SLE4442: the PIN, a new PIN and a row from the record.
        doc.front->setContactCardType(DrawScene::Card4442);
        doc.front->m_pCard4442->cardType = 0;
        doc.front->m_pCard4442->key = "FFFFFF";
        doc.front->m_pCard4442->rows = {chipPage(-1, "13579B"), chipPage(2, QString(), "chip")};

        doc.back->setMagCardType(DrawScene::MagneticStripeCardType(stripe));
        for (QGraphicsItem *item : doc.back->items()) {
            auto *track = dynamic_cast<GraphicsMagTrackItem *>(item);
            if (track && track->objectName() == QLatin1String("Track 2")) {
                track->setTextSource(GraphicsItem::Database);
                track->setDbColumn(QStringLiteral("track"));
                track->setOutput2Log(true);
            }
        }

        capturedDebug.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
        doc.print();
        const bool finished = doc.finish();
        qInstallMessageHandler(previous);
        QVERIFY(finished);
        QVERIFY2(UiPrompt::history().size() <= 1, qPrintable(lastBox().text));   // the options dialog
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 3);

        const QStringList tracks{"1111", "2222", "3333"};
        for (int card = 1; card <= 3; ++card) {
            const VirtualCard image = chipOf(card);
            QCOMPARE(image.uid().toHex().toUpper().toStdString(), cardJson(duplex(), card).value("uid").toString().toStdString());
            QCOMPARE(image.block(4), QByteArray::fromHex(chip.at(card - 1).toLatin1()));
            QCOMPARE(image.block(5), QByteArray(16, char(0xDD)));
            QCOMPARE(image.block(11).mid(0, 6), QByteArray::fromHex("A0A1A2A3A4A5"));
            QCOMPARE(image.memory().mid(32, 16), QByteArray::fromHex(chip.at(card - 1).toLatin1()));
            QCOMPARE(image.pin(), QByteArray::fromHex("13579B"));

            QFile file(cardFile(duplex(), card, QStringLiteral("tracks.txt")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY(text.contains(QStringLiteral("coercivity: %1\n").arg(stripe == DrawScene::HICO ? "HICO" : "LOCO")));
            QVERIFY(text.contains("track2: " + tracks.at(card - 1) + "\n"));
        }
        // The chip was written at the stations, before the card was printed.
        QStringList order = callTexts().filter(QRegularExpression("^(ExecCommandW [23]|EncodeTrackW|PrintOneCard2W)"));
        order.replaceInStrings(QRegularExpression("^EncodeTrackW.*"), "EncodeTrackW");
        QCOMPARE(order.mid(0, 4),
                 (QStringList{"ExecCommandW 3", "ExecCommandW 2", "EncodeTrackW", "PrintOneCard2W"}));
        QCOMPARE(order.size(), 12);

        // No key or PIN of the test in any log, journal or debug line.
        QString everything = allLogs(TestHarness::sandbox()) + Dcrf32Control::journalLines().join('\n');
        for (const auto &e : hvxprinter::journal())
            everything += QString::fromStdString(e.args);
        {
            QMutexLocker lock(&capturedMutex);
            everything += capturedDebug.join('\n');
        }
        QVERIFY(everything.contains("dc_write_hex"));
        QVERIFY(everything.contains("Ann"));   // the data log is there
        for (const char *secret : {"FFFFFFFFFFFF", "A0A1A2A3A4A5", "B0B1B2B3B4B5", "FFFFFF", "13579B"})
            QVERIFY2(!everything.contains(QLatin1String(secret)), secret);
    }

    // While a job runs, the card at the printer's station and the reader
    // are the job's: every action of the chip dialogs that would use the
    // reader or the printer (Write of the M1, UL/NTag and 4442/4428 dialogs;
    // Move to contactless, Eject card, Read card UID and Dump card data of
    // the encoding station; each call of its reader test panel) is refused
    // and said why, as Disconnect is, with the job's card at the station
    // between the job's own chip writes, whichever document the dialog edits
    // (the printing one, or another). The card gets the job's data only,
    // and the job goes on without a word. Once the job has ended, the same
    // action is not refused.
    void chipDialogsLeaveTheJobsCardAlone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("another");
        for (const char *action : {"M1 Card: Write", "UL/NTag Card: Write", "4442/4428 Card: Write"}) {
            QTest::addRow("%s, the printing document", action) << QString::fromLatin1(action) << false;
            QTest::addRow("%s, another document", action) << QString::fromLatin1(action) << true;
        }
        for (const char *action :
             {"station: Move to contactless", "station: Eject card", "station: Read card UID",
              "station: Dump card data", "panel: Init", "panel: Reset", "panel: Config Card", "panel: Card n",
              "panel: Check IC Card", "panel: authentication pass", "panel: Read", "panel: Write",
              "panel: Change Pin", "panel: Verify Pin", "panel: Read Pin count", "panel: Read Pin"})
            QTest::newRow(action) << QString::fromLatin1(action) << false;
    }
    void chipDialogsLeaveTheJobsCardAlone()
    {
        QFETCH(QString, action);
        QFETCH(bool, another);
        AppSettings::setValue("Application", "SCard_Adv", true);
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Mifare1K, VirtualCard::Sle4442);
        PrintDocument doc;
        const QString chip = QString("A1").repeated(16);
        FakeRecords records({"name", "chip"}, {{"Ann", chip}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip"), m1Block(1, 1, QString(32, 'D'))};
        // A document of its own, its lists for every chip.
        PrintDocument other;
        other.front->setContactlessCardType(DrawScene::M1);
        other.front->m_m1Blocks = {m1Block(1, 0, QString(32, 'E'))};
        other.front->m_ntagPages = {chipPage(4, "0102EEEE")};
        other.front->m_pCard4442->rows = {chipPage(2, QString(32, 'E'))};
        DrawScene *edited = another ? other.front : doc.front;

        const auto perform = [&] {
            const QString what = action.section(QStringLiteral(": "), 1);
            if (action.startsWith(QLatin1String("M1 Card"))) {
                MifareDialog dialog({"name", "chip"});
                dialog.setScene(edited);
                dialog.writeButton()->click();
            } else if (action.startsWith(QLatin1String("UL/NTag Card"))) {
                NtagDialog dialog({"name", "chip"});
                dialog.setScene(edited);
                dialog.writeButton()->click();
            } else if (action.startsWith(QLatin1String("4442/4428 Card"))) {
                Card4442Dialog dialog({"name", "chip"});
                dialog.setScene(edited);
                dialog.writeButton()->click();
            } else if (action.startsWith(QLatin1String("station"))) {
                const QMap<QString, const char *> buttons{{"Move to contactless", "BtnMoveToContactless"},
                                                          {"Eject card", "BtnEject"},
                                                          {"Read card UID", "BtnReadCardUID"},
                                                          {"Dump card data", "BtnDumpM1Data"}};
                PrinterSCardSettingDlg dialog(0x100);
                emit dialog.findChild<QPushButton *>(QLatin1String(buttons.value(what)))->pressed();
            } else {
                const QMap<QString, const char *> buttons{
                    {"Init", "Btn_Init"},         {"Reset", "Btn_Reset"},
                    {"Config Card", "Btn_ConfigCard"}, {"Card n", "Btn_Card_n"},
                    {"Check IC Card", "Btn_CheckCard"}, {"authentication pass", "Btn_Authentication_pass"},
                    {"Read", "Btn_Read"},         {"Write", "Btn_Write"},
                    {"Change Pin", "Btn_Changepin"}, {"Verify Pin", "Btn_Verifypin"},
                    {"Read Pin count", "Btn_Readpincount"}, {"Read Pin", "Btn_Readpin"}};
                DcrfSDKTestWidget panel;
                // The PIN calls are made for a contact card.
                if (what.contains(QLatin1String("Pin")))
                    panel.findChild<QComboBox *>(QStringLiteral("comboBoxCardType"))->setCurrentIndex(
                        DcrfSDKTestWidget::SLE4442);
                emit panel.findChild<QPushButton *>(QLatin1String(buttons.value(what)))->pressed();
            }
        };
        const auto mainThreadCalls = [] {
            int n = 0;
            for (const DeviceCall &call : Dcrf32Control::journal())
                n += call.thread == QLatin1String("main");
            return n;
        };
        const QString refusal = QStringLiteral("Printing is in progress. The card reader and the card in the printer "
                                               "are the print job's until it ends: nothing is read, written or "
                                               "moved now.");

        // The job's card at the station, its first block written.
        Dcrf32Control::gate(QStringLiteral("dc_write_hex"), 2);
        const auto released = qScopeGuard([] { Dcrf32Control::release(); });
        doc.print();
        bool held = false;
        for (int i = 0; i < 2000 && !held; ++i) {
            held = Dcrf32Control::waitForGate(5);
            QCoreApplication::processEvents();
        }
        QVERIFY(held);
        QVERIFY(doc.view->m_bPrinting);
        const int readerCalls = mainThreadCalls();
        const size_t printerCalls = hvxprinter::journal().size();
        UiPrompt::clearHistory();
        perform();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Print Warning"));
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
        QCOMPARE(UiPrompt::lastRequest().text, refusal);
        QCOMPARE(mainThreadCalls(), readerCalls);
        QCOMPARE(hvxprinter::journal().size(), printerCalls);

        // The job goes on: its card holds its own data.
        UiPrompt::clearHistory();
        Dcrf32Control::release();
        QVERIFY(doc.finish());
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 1);
        QCOMPARE(chipOf(1).block(4), QByteArray::fromHex(chip.toLatin1()));
        QCOMPARE(chipOf(1).block(5), QByteArray(16, char(0xDD)));

        // Without a job, the action is the operator's.
        UiPrompt::clearHistory();
        perform();
        for (const UiPrompt::Request &request : UiPrompt::history())
            QVERIFY2(request.title != QLatin1String("Print Warning"), qPrintable(request.text));
    }

    // A run holds the settings it began with: the reader port (saved in the
    // encoding station's dialog), the reader's debug log, the raw panel
    // files and the data log's switches and separator, changed while the
    // job's first card is at the chip station, leave every card, copy and
    // retry of the run as the run began: its UID reads and chip writes open
    // the port it began with, its data log lines, raw files and debug log
    // lines are those its settings ask for. Saving in the station dialog
    // during the run says that the next run takes the new settings; after
    // the run it says nothing. Each setting is changed alone both ways, then
    // all are drawn at once (TOMBRA_RUNSETTINGS_ROUNDS, _SEED), with one or
    // two copies, the chip's UID shown or not and a print retried or not.
    void aRunKeepsTheSettingsItBeganWith_data() { TestParts::addShares(4); }
    void aRunKeepsTheSettingsItBeganWith()
    {
        const int rounds = TestHarness::envNumber("TOMBRA_RUNSETTINGS_ROUNDS", 16);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_RUNSETTINGS_SEED", 20240611));
        QRandomGenerator random(seed);
        const auto pick = [&random](const QList<int> &values) { return values.at(random.bounded(values.size())); };
        const auto drawn = [&] {
            RunSettings s;
            s.port = pick(kReaderPorts);
            s.debugLog = random.bounded(2);
            s.saveRaw = random.bounded(2);
            s.writeLog = random.bounded(2);
            s.timeStamp = random.bounded(2);
            s.delimiter = random.bounded(-2, 8);
            return s;
        };
        // Each setting alone, both ways; then everything drawn.
        struct Case
        {
            RunSettings began;
            RunSettings changed;
            int copies = 1;
            bool showsUid = false;
            int failingPrint = 0; // a print failing after the change, retried (0: none)
        };
        QList<Case> cases;
        for (int setting = 0; setting < RunSettings::Settings; ++setting) {
            for (const bool on : {false, true}) {
                RunSettings began = drawn();
                RunSettings changed = began;
                switch (RunSettings::Setting(setting)) {
                case RunSettings::Port:
                    began.port = on ? 3 : 0;
                    changed.port = on ? pick({0, 5, 9}) : pick({3, 5, 9});
                    break;
                case RunSettings::DebugLog: began.debugLog = on; changed.debugLog = !on; break;
                case RunSettings::SaveRaw: began.saveRaw = on; changed.saveRaw = !on; break;
                case RunSettings::WriteLog: began.writeLog = on; changed.writeLog = !on; break;
                case RunSettings::TimeStamp:
                    began.writeLog = true;
                    changed.writeLog = true;
                    began.timeStamp = on;
                    changed.timeStamp = !on;
                    break;
                default:
                    began.writeLog = true;
                    changed.writeLog = true;
                    began.delimiter = on ? random.bounded(1, 6) : random.bounded(-2, 1);
                    changed.delimiter = on ? random.bounded(-2, 1) : random.bounded(1, 6);
                    break;
                }
                cases << Case{began, changed};
            }
        }
        for (int round = 0; round < rounds; ++round) {
            RunSettings changed = drawn();
            changed.port = pick(kAnyPorts);
            cases << Case{drawn(), changed};
        }
        for (Case &each : cases) {
            each.copies = 1 + random.bounded(2);
            each.showsUid = random.bounded(2);
            each.failingPrint = random.bounded(3);
        }

        const QStringList names{"Ann", "Bob", "Cy"};
        const QStringList chips{QString("A1").repeated(16), QString("B2").repeated(16), QString("C3").repeated(16)};
        const QString savedNote = QStringLiteral("The settings are saved. The print job in progress goes on with the "
                                                 "settings it began with; the next print job uses the new ones.");
        const QRegularExpression stampPattern(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]"));
        // The tests after this one find the panels written again.
        const auto panelsAgain = qScopeGuard([] {
            AppSettings::remove("Device", "ImageFormat");
            AppSettings::sync();
        });
        int runs = 0;
        int cards = 0;
        for (int c = 0; c < cases.size(); ++c) {
            if (!TestParts::inShare(c))
                continue;
            const RunSettings began = cases.at(c).began;
            const RunSettings changed = cases.at(c).changed;
            const int copies = cases.at(c).copies;
            const bool showsUid = cases.at(c).showsUid;
            const int failingPrint = cases.at(c).failingPrint;
            ++runs;
            const QString what = QStringLiteral("case %1: began with %2; changed to %3; %4 copies%5%6")
                                     .arg(c)
                                     .arg(began.text(), changed.text())
                                     .arg(copies)
                                     .arg(showsUid ? QStringLiteral(", the chip's UID shown") : QString())
                                     .arg(failingPrint ? QStringLiteral(", print %1 retried").arg(failingPrint)
                                                       : QString());

            startAfresh();
            // The chips and where each card went tell; the panels are not
            // written.
            AppSettings::setValue("Device", "ImageFormat", "none");
            AppSettings::sync();
            Dcrf32Control::setStateFolder(QString());
            Dcrf32Control::setPorts({100, 2});
            const QString program = TestHarness::makeFolder(QStringLiteral("program"));
            AppSettings::instance()->appDirPath = program;
            for (const QString &raw : rawFiles())
                QFile::remove(TempFolder::path() + QLatin1Char('/') + raw);
            QFile::remove(sdkDebugLogPath());
            const auto apply = [](const RunSettings &s) {
                AppSettings::setValue("Application", "WriteDebugLog", s.debugLog);
                AppSettings::setValue("Application", "SaveRaw", s.saveRaw);
                AppSettings::setValue("Application", "WriteLog", s.writeLog);
                AppSettings::setValue("Application", "WriteLogTimeStamp", s.timeStamp);
                AppSettings::setValue("Application", "LogDelimiter", s.delimiter);
            };
            apply(began);
            AppSettings::setValue("SmartCard", "Port", began.port);

            PrintDocument doc;
            FakeRecords records({"name", "chip"}, {{names[0], chips[0]}, {names[1], chips[1]}, {names[2], chips[2]}});
            doc.printer->setRecordSource(&records);
            doc.printer->m_printJob.DbPrintMode = 1;
            doc.printer->m_printJob.Copies = copies;
            doc.front->setContactlessCardType(DrawScene::M1);
            doc.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip")};
            doc.addColumnText(doc.front, QRect(40, 40, 700, 120), "name")->setOutput2Log(true);
            if (showsUid)
                doc.add(doc.front, new GraphicsSimpleTextItem(QRect(40, 200, 700, 120), QString(), false))
                    ->setTextSource(GraphicsItem::SmartCardUID);
            UiPrompt::setHandler([](const UiPrompt::Request &request) {
                return UiPrompt::Reply::button_(request.buttons.testFlag(QMessageBox::Retry) ? QMessageBox::Retry
                                                                                             : QMessageBox::Ok);
            });
            const auto restore = qScopeGuard([] {
                UiPrompt::setHandler(nullptr);
                Dcrf32Control::release();
            });
            Dcrf32Control::clearJournal();

            // The first card's chip is being written: the settings change.
            Dcrf32Control::gate(QStringLiteral("dc_write_hex"), 1);
            doc.print();
            bool held = false;
            for (int i = 0; i < 2000 && !held; ++i) {
                held = Dcrf32Control::waitForGate(5);
                QCoreApplication::processEvents();
            }
            QVERIFY2(held, qPrintable(what));
            QVERIFY2(doc.view->m_bPrinting, qPrintable(what));
            UiPrompt::clearHistory();
            {
                PrinterSCardSettingDlg station(0x100);
                station.portCombo()->setCurrentIndex(changed.port);
                emit station.findChild<QPushButton *>(QStringLiteral("BtnSaveScardSetting"))->pressed();
            }
            QVERIFY2(UiPrompt::history().size() == 1 && UiPrompt::lastRequest().text == savedNote
                         && UiPrompt::lastRequest().icon == QMessageBox::Information,
                     qPrintable(what + QStringLiteral(": ") + UiPrompt::lastRequest().text));
            QCOMPARE(AppSettings::value("SmartCard", "Port").toInt(), changed.port);
            apply(changed);
            if (failingPrint)
                hvxprinter::failNext("HVX_PR_PrintOneCard2W", 0x10041, failingPrint);
            // What the run leaves from now on.
            for (const QString &raw : rawFiles())
                QFile::remove(TempFolder::path() + QLatin1Char('/') + raw);
            QFile::remove(sdkDebugLogPath());
            const int mark = Dcrf32Control::journal().size();
            UiPrompt::clearHistory();
            Dcrf32Control::release();
            QVERIFY2(doc.finish(), qPrintable(what));

            // The boxes: the retried print's only.
            QStringList boxes;
            for (const UiPrompt::Request &request : UiPrompt::history())
                boxes << request.text;
            QVERIFY2(boxes.size() == (failingPrint ? 1 : 0)
                         && (!failingPrint || boxes.first().startsWith(QLatin1String("Ribbon out"))),
                     qPrintable(what + QStringLiteral(": ") + boxes.join(QStringLiteral(" | "))));

            // The cards that came out, in order, hold each record's chip
            // data, once per copy.
            QStringList written;
            for (int card = 1; card <= hvxprinter::lastCardNumber(duplex()); ++card) {
                if (cardJson(duplex(), card).value(QStringLiteral("destination")).toString()
                    != QLatin1String("reject tray"))
                    written << QString::fromLatin1(chipOf(card).block(4).toHex().toUpper());
            }
            QStringList expectedChips;
            for (const QString &chip : chips) {
                for (int copy = 0; copy < copies; ++copy)
                    expectedChips << chip;
            }
            QVERIFY2(written == expectedChips, qPrintable(what + QStringLiteral(": ") + written.join(QLatin1Char(' '))));
            cards += written.size();

            // Every UID read and chip write opened the port the run began
            // with.
            int opened = 0;
            int openedSinceChange = 0;
            const QList<DeviceCall> journal = Dcrf32Control::journal();
            for (int i = 0; i < journal.size(); ++i) {
                if (journal.at(i).name != QLatin1String("dc_init"))
                    continue;
                ++opened;
                openedSinceChange += i >= mark;
                QVERIFY2(journal.at(i).arguments.startsWith(QStringLiteral("port=%1,").arg(began.libraryPort())),
                         qPrintable(what + QStringLiteral(": ") + journal.at(i).line()));
            }
            QVERIFY2(opened >= expectedChips.size() * (showsUid ? 2 : 1), qPrintable(what));

            // The reader's debug log: a line for each of those since the
            // change, naming the run's port, or none.
            const QStringList debugLines = linesOf(sdkDebugLogPath());
            if (began.debugLog) {
                const QStringList opens = debugLines.filter(QStringLiteral("dc_init()"));
                QVERIFY2(opens.size() == openedSinceChange && openedSinceChange > 0,
                         qPrintable(what + QStringLiteral(": %1 lines").arg(opens.size())));
                for (const QString &line : opens)
                    QVERIFY2(line.contains(QStringLiteral("port = %1,").arg(began.port)), qPrintable(what + line));
            } else {
                QVERIFY2(debugLines.isEmpty(), qPrintable(what + QStringLiteral(": ") + debugLines.value(0)));
            }

            // The raw panels of the cards drawn since the change, or none.
            QVERIFY2(rawFiles().isEmpty() != began.saveRaw, qPrintable(what));

            // The data log: a line per copy tried, each printed copy's with
            // its record's name, in the run's form; or no log.
            const QStringList logs = QDir(program).entryList({QStringLiteral("Data_*.log")}, QDir::Files);
            if (!began.writeLog) {
                QVERIFY2(logs.isEmpty(), qPrintable(what));
            } else {
                QCOMPARE(logs.size(), 1);
                QStringList logged;
                for (QString line : linesOf(program + QLatin1Char('/') + logs.first())) {
                    const QRegularExpressionMatch stamp = stampPattern.match(line);
                    QVERIFY2(stamp.hasMatch() == began.timeStamp, qPrintable(what + QStringLiteral(": ") + line));
                    line.remove(0, stamp.capturedLength());
                    if (line.isEmpty())
                        continue; // a copy whose print failed
                    QVERIFY2(line.startsWith(began.separator())
                                 && names.contains(line.mid(began.separator().size())),
                             qPrintable(what + QStringLiteral(": ") + line));
                    logged << line.mid(began.separator().size());
                }
                QStringList expectedNames;
                for (const QString &name : names) {
                    for (int copy = 0; copy < copies; ++copy)
                        expectedNames << name;
                }
                QVERIFY2(logged == expectedNames, qPrintable(what + QStringLiteral(": ") + logged.join(QLatin1Char(' '))));
            }

            // Saved with no run going: nothing to tell.
            UiPrompt::clearHistory();
            {
                PrinterSCardSettingDlg station(0x100);
                emit station.findChild<QPushButton *>(QStringLiteral("BtnSaveScardSetting"))->pressed();
            }
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(what + UiPrompt::lastRequest().text));
        }
        qInfo("%d runs, %d cards", runs, cards);
    }

    // A reader failure ends the card with the reader's code; a Mifare
    // document without contact rows never presents a PIN.
    void readerCodesAndNoStrayPin()
    {
        PrintDocument doc;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->setContactCardType(DrawScene::Card4442);   // left over, but no rows
        doc.front->m_m1Blocks = {m1Block(1, 0, QString("0102").leftJustified(32, '0'))};
        doc.print();
        QVERIFY(doc.finish());
        QVERIFY(!Dcrf32Control::journalNames().join(',').contains("verifypin"));
        QCOMPARE(chipOf(1).block(4).left(2), QByteArray::fromHex("0102"));

        // Cards without a Mifare chip: no card in the field ends the card with
        // the reader's 1, shown as 0x31001.
        Dcrf32Control::setPrinterCardKinds(VirtualCard::NoContactless, VirtualCard::Sle4442);
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        QVERIFY2(lastBox().text.contains(QString("(%1)").arg(0x31001)),
                 qPrintable(lastBox().text));
    }

    // A PIN the card refuses ends the run: over three records it is
    // presented once, to the first card, and never again.
    void refusedPinPresentedOnce()
    {
        Dcrf32Control::setPrinterCardKinds(VirtualCard::NoContactless, VirtualCard::Sle4442);
        PrintDocument doc;
        FakeRecords records({"name"}, {{"Ann"}, {"Bob"}, {"Cy"}});
        records.m_checked = {0, 1, 2};
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 2;
        doc.front->setContactCardType(DrawScene::Card4442);
        doc.front->m_pCard4442->cardType = 0;
        doc.front->m_pCard4442->key = "123456";
        doc.front->m_pCard4442->rows = {chipPage(2, "AB")};
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        QVERIFY2(lastBox().text.contains(QString("(%1)").arg(0x31004)),
                 qPrintable(lastBox().text));
        QCOMPARE(Dcrf32Control::journalNames().filter("verifypin").size(), 1);
        QCOMPARE(Dcrf32Control::journalNames().filter("readpincount").size(), 1);
    }

    // A chip list that the document's card type cannot take refuses the
    // job before a card is fed, and says why; it is never left out.
    void listTheCardTypeCannotTakeIsRefused_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("contactless");
        QTest::addColumn<QString>("text");
        QTest::newRow("Mifare list, no contactless type") << "m1" << int(DrawScene::CTLNone)
                                                          << "Mifare write list cannot be written: its contactless card type is None.";
        QTest::newRow("Mifare list, NTAG type") << "m1" << int(DrawScene::ULNtag) << "is UL/NTag.";
        QTest::newRow("NTAG list, Mifare type") << "ntag" << int(DrawScene::M1)
                                                << "NTAG write list cannot be written: its contactless card type is M1.";
        QTest::newRow("contact rows, no contact type") << "contact" << int(DrawScene::M1)
                                                       << "contact card write list cannot be written";
    }
    void listTheCardTypeCannotTakeIsRefused()
    {
        QFETCH(QString, list);
        QFETCH(int, contactless);
        QFETCH(QString, text);
        PrintDocument doc;
        doc.front->setContactlessCardType(DrawScene::ContactlessCardType(contactless));
        doc.front->setContactCardType(DrawScene::CTNone);
        if (list == QLatin1String("m1"))
            doc.front->m_m1Blocks = {m1Block(1, 0, "0102")};
        else if (list == QLatin1String("ntag"))
            doc.front->m_ntagPages = {chipPage(4, "0102")};
        else
            doc.front->m_pCard4442->rows = {chipPage(2, "AB")};
        doc.print();
        QVERIFY(doc.finish());
        QCOMPARE(lastBox().title, QStringLiteral("Print Warning"));
        QVERIFY2(lastBox().text.contains(text), qPrintable(lastBox().text));
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 0);
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 0);
        QVERIFY(Dcrf32Control::journalNames().isEmpty());
    }

    // The card in the station decides what a list may write, not the chip
    // type another document, dialog or dump left in the settings.
    void cardInTheStationDecides()
    {
        AppSettings::setValue("SmartCard/M1", "CardType", 0);
        AppSettings::setValue("SmartCard/Ntag", "CardType", 0);
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Mifare4K, VirtualCard::NoContact);
        {
            PrintDocument doc;
            doc.front->setContactlessCardType(DrawScene::M1);
            doc.front->m_m1Blocks = {m1Block(33, 0, QString("3300").leftJustified(32, '0'))};
            doc.print();
            QVERIFY(doc.finish());
            QVERIFY2(!lastBox().text.contains("0x310"), qPrintable(lastBox().text));
            QCOMPARE(chipOf(1).block(128 + 16).left(2), QByteArray::fromHex("3300"));
        }
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Ntag216, VirtualCard::NoContact);
        PrintDocument doc;
        doc.front->setContactlessCardType(DrawScene::ULNtag);
        doc.front->m_ntagPages = {chipPage(100, "0100CAFE")};
        doc.print();
        QVERIFY(doc.finish());
        QCOMPARE(chipOf(hvxprinter::lastCardNumber(duplex())).page(100), QByteArray::fromHex("0100CAFE"));
    }

    // A record whose chip value the write plan refuses is refused alone,
    // before a card is fed for it: the error box names the record, the
    // entry and the reason, with Retry, Ignore and Cancel. On Ignore the
    // records after it print and get their chips. A value is read whole (a
    // quoted CSV field holding a line break is no hexadecimal value), and
    // without its column in the data source a record is refused the same
    // way.
    void refusedRecordIsLeftOut_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("reason");
        const QStringList chip{"name", "chip"};
        QTest::newRow("value of 40 digits") << chip << QString("0123456789ABCDEF").repeated(3).left(40)
                                            << "Sector 1, Block 3: The data has 40 digits";
        QTest::newRow("value of 31 digits and a line break")
            << chip << "A0A1A2A3A4A5FF078069B0B1B2B3B4B\n" << "Sector 1, Block 3: The data is not hexadecimal.";
        QTest::newRow("value of 30 digits and CR LF")
            << chip << "A0A1A2A3A4A5FF078069B0B1B2B3B4\r\n" << "Sector 1, Block 3: The data is not hexadecimal.";
        QTest::newRow("value not hexadecimal") << chip << QString(31, 'F') + "G" << "Sector 1, Block 3: ";
        QTest::newRow("no chip column") << QStringList{"name", "other"} << QString(32, 'F')
                                        << "Sector 1, Block 3: The column \"chip\" is not in the data source.";
    }
    void refusedRecordIsLeftOut()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, bad);
        QFETCH(QString, reason);
        const QString keys = "A0A1A2A3A4A5FF078069B0B1B2B3B4B5";
        const bool bound = columns.contains("chip");
        PrintDocument doc;
        FakeRecords records(columns, {{"Ann", keys}, {"Bob", bad}, {"Cy", keys}});
        records.m_checked = {0, 1, 2};
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 2;
        doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("name"));
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(32, '1')), m1Block(1, 3, QString(), "chip")};
        doc.print({QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::Ignore});
        QVERIFY(doc.finish());
        // With the column every record but Bob's prints; without it none.
        const QList<int> refusedRows = bound ? QList<int>{2} : QList<int>{1, 2, 3};
        const QString differ = refusalsDiffer(messageBoxes(), refusedRows, reason);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
        // Only the records printed were fed, each printed with its chip
        // written.
        const int printed = 3 - refusedRows.size();
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), printed);
        QVERIFY(!hvxprinter::card(duplex()).inside);
        for (int card = 1; card <= printed; ++card) {
            QVERIFY(cardJson(duplex(), card).value("finished").toBool());
            QVERIFY(QFile::exists(cardFile(duplex(), card, "front-color.png")));
            QCOMPARE(chipOf(card).block(4), QByteArray(16, char(0x11)));
            QCOMPARE(chipOf(card).block(7).mid(6), QByteArray::fromHex("FF078069B0B1B2B3B4B5"));
        }
        QCOMPARE(doc.printer->progressDialog()->completeCount(), printed);
        QCOMPARE(records.currentRow(), bound ? 2 : 0);
    }

    // A record refused on Cancel ends the job after the cards before it; on
    // Retry the record is drawn and checked again. No card is fed for it.
    void refusedRecordRetryAndCancel_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<int>("boxes");
        QTest::newRow("cancel") << false << 1;
        QTest::newRow("retry, then cancel") << true << 2;
    }
    void refusedRecordRetryAndCancel()
    {
        QFETCH(bool, retry);
        QFETCH(int, boxes);
        PrintDocument doc;
        FakeRecords records({"name", "chip"}, {{"Ann", QString(32, '2')}, {"Bob", "22"}, {"Cy", QString(32, '2')}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip")};
        if (retry)
            doc.print({QMessageBox::Retry, QMessageBox::Cancel});
        else
            doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        int shown = 0;
        for (const UiPrompt::Request &request : messageBoxes()) {
            ++shown;
            QVERIFY2(request.text.startsWith("Record 2 cannot be printed:\nSector 1, Block 0: "),
                     qPrintable(request.text));
        }
        QCOMPARE(shown, boxes);
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 1);
        QCOMPARE(chipOf(1).block(4), QByteArray(16, char(0x22)));
        QCOMPARE(doc.printer->progressDialog()->completeCount(), 1);
        QCOMPARE(records.currentRow(), 0);
        QVERIFY(!hvxprinter::card(duplex()).inside);
    }

    // What a list may write is partly decided by the card at the station,
    // before anything is written to it: a trailer whose access bits do not
    // match, a value that would set a tag's lock bits, a page the tag does
    // not have, a card of another kind. Such a refusal is the record's, told as the refusals
    // before a card is fed are: the box names the record and the entry, Ignore
    // leaves that record out (its card goes to the reject tray) and the run
    // goes on with the records after it.
    void stationRefusalLeavesTheRecordOut_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<int>>("refused");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Mifare trailer that would lock its sector")
            << "m1" << QStringList{"A0A1A2A3A4A5FF078069B0B1B2B3B4B5", "C0C1C2C3C4C500F0FF69D0D1D2D3D4D5",
                                   "A0A1A2A3A4A5FF078069B0B1B2B3B4B5"}
            << QList<int>{2}
            << "Sector 1, Block 3: This trailer would lock the sector for good, and the entry may not lock the card.";
        QTest::newRow("tag lock bits the entry may not set")
            << "ntag" << QStringList{"00000000", "FF000000", "00000000"} << QList<int>{2}
            << "This value would lock the tag for good, and the entry may not lock the card.";
        QTest::newRow("Mifare list, a tag at the station")
            << "m1-on-tag" << QStringList{"A0A1A2A3A4A5FF078069B0B1B2B3B4B5", "A0A1A2A3A4A5FF078069B0B1B2B3B4B5",
                                          "A0A1A2A3A4A5FF078069B0B1B2B3B4B5"}
            << QList<int>{1, 2, 3} << "The card at the contactless station is not a Mifare Classic card.";
        QTest::newRow("SLE4442 rows, an SLE4428 at the station")
            << "sle-on-4428" << QStringList{"0102", "0304", "0506"} << QList<int>{1, 2, 3}
            << "The card at the contact station is not an SLE4442 card.";
        QTest::newRow("page past the end of the tag in the station")
            << "ntag-large" << QStringList{"01020304", "05060708", "090A0B0C"} << QList<int>{1, 2, 3}
            << "Page 100: The tag in the station has pages 0 to 44.";
    }
    void stationRefusalLeavesTheRecordOut()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, values);
        QFETCH(QList<int>, refused);
        QFETCH(QString, reason);
        PrintDocument doc;
        FakeRecords records({"name", "chip"}, {{"Ann", values.at(0)}, {"Bob", values.at(1)}, {"Cy", values.at(2)}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.addColumnText(doc.front, QRect(40, 40, 700, 120), QStringLiteral("name"));
        if (chip.startsWith(QLatin1String("m1"))) {
            if (chip == QLatin1String("m1-on-tag"))
                Dcrf32Control::setPrinterCardKinds(VirtualCard::Ntag213, VirtualCard::NoContact);
            doc.front->setContactlessCardType(DrawScene::M1);
            doc.front->m_m1Blocks = {m1Block(1, 0, QString(32, '1')), m1Block(1, 3, QString(), "chip")};
        } else if (chip == QLatin1String("sle-on-4428")) {
            Dcrf32Control::setPrinterCardKinds(VirtualCard::NoContactless, VirtualCard::Sle4428);
            doc.front->setContactCardType(DrawScene::Card4442);
            doc.front->m_pCard4442->cardType = 0;
            doc.front->m_pCard4442->key = "FFFFFF";
            doc.front->m_pCard4442->rows = {chipPage(2, QString(), "chip")};
        } else {
            Dcrf32Control::setPrinterCardKinds(VirtualCard::Ntag213, VirtualCard::NoContact);
            doc.front->setContactlessCardType(DrawScene::ULNtag);
            // The dynamic lock page of an NTAG213; a page of larger tags.
            doc.front->m_ntagPages = {chipPage(4, "11111111"),
                                      chipPage(chip == QLatin1String("ntag") ? 40 : 100, QString(), "chip")};
        }
        doc.print({QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::Ignore});
        QVERIFY(doc.finish());

        const QString differ = refusalsDiffer(messageBoxes(), refused, reason);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
        // Every record was fed once: the refused ones went to the reject
        // tray, the others were printed with their chips.
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 3);
        QVERIFY(!hvxprinter::card(duplex()).inside);
        for (int card = 1; card <= 3; ++card) {
            const QJsonObject json = cardJson(duplex(), card);
            const bool out = refused.contains(card);
            QCOMPARE(json.value("destination").toString() == QLatin1String("reject tray"), out);
            QCOMPARE(QFile::exists(cardFile(duplex(), card, "front-color.png")), !out);
            if (chip == QLatin1String("m1")) {
                QCOMPARE(chipOf(card).block(4), out ? QByteArray(16, '\0') : QByteArray(16, char(0x11)));
                if (!out)
                    QCOMPARE(chipOf(card).block(7).mid(6), QByteArray::fromHex("FF078069B0B1B2B3B4B5"));
            } else if (chip == QLatin1String("sle-on-4428")) {
                QCOMPARE(chipOf(card).memory().mid(32, 2), QByteArray::fromHex("FFFF"));
            } else if (chip != QLatin1String("m1-on-tag")) {
                // Nothing of a refused list is written.
                QCOMPARE(chipOf(card).page(4), out ? QByteArray(4, '\0') : QByteArray::fromHex("11111111"));
            }
        }
        QCOMPARE(doc.printer->progressDialog()->completeCount(), 3 - refused.size());
        // The current record is the last one printed.
        QCOMPARE(records.currentRow(), refused.size() == 3 ? 0 : 2);
    }

    // Cancel at a station refusal ends the run there; the records after it
    // are not fed. Retry feeds a new card for the same record.
    void stationRefusalRetryAndCancel()
    {
        PrintDocument doc;
        FakeRecords records({"name", "chip"}, {{"Ann", "A0A1A2A3A4A5FF078069B0B1B2B3B4B5"},
                                               {"Bob", "C0C1C2C3C4C500F0FF69D0D1D2D3D4D5"},
                                               {"Cy", "A0A1A2A3A4A5FF078069B0B1B2B3B4B5"}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 3, QString(), "chip")};
        doc.print({QMessageBox::Retry, QMessageBox::Cancel});
        QVERIFY(doc.finish());
        int shown = 0;
        for (const UiPrompt::Request &request : UiPrompt::history())
            shown += request.kind == UiPrompt::Message
                     && request.text.startsWith("Record 2 cannot be printed:\nSector 1, Block 3: ");
        QCOMPARE(shown, 2);
        // Ann printed; Bob's two cards in the reject tray; Cy never fed.
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 3);
        for (int card = 2; card <= 3; ++card)
            QCOMPARE(cardJson(duplex(), card).value("destination").toString(), QString("reject tray"));
        QVERIFY(!hvxprinter::card(duplex()).inside);
        QCOMPARE(doc.printer->progressDialog()->completeCount(), 1);
        QCOMPARE(records.currentRow(), 0);
    }

    // Generated: values of every shape reach each track typed in its dialog
    // and bound to a record. What the stripe holds is what the model says
    // the track takes (tracks.txt of each card); any other value is refused
    // before its card is fed, naming the record and the character, and the
    // records after it are encoded. A fixed seed here;
    // TOMBRA_STRIPE_ROUNDS=<n> (and TOMBRA_STRIPE_SEED) run longer.
    void stripeHoldsWhatTheTrackTakes()
    {
        const int rounds = TestHarness::envNumber("TOMBRA_STRIPE_ROUNDS", 3);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_STRIPE_SEED", 6511));
        // Nothing printed: the cards carry their stripes only.
        AppSettings::setValue("Device", "ImageFormat", "none");
        AppSettings::sync();
        UiPrompt::setHandler([](const UiPrompt::Request &request) {
            return UiPrompt::Reply::button_(request.buttons & QMessageBox::Ignore ? QMessageBox::Ignore
                                                                                : QMessageBox::Cancel);
        });
        struct Unhandle
        {
            ~Unhandle() { UiPrompt::setHandler({}); }
        } unhandle;

        StripeValues draw(seed);
        int cases = 0;
        int encoded = 0;
        int refusedCount = 0;
        for (int round = 0; round < rounds; ++round) {
            const QString where = QStringLiteral("seed %1 round %2: ").arg(seed).arg(round);
            PrintDocument doc;
            doc.printer->m_printJob.PrintFrontSide = false;
            doc.printer->m_printJob.PrintBackSide = false;
            doc.back->setMagCardType(round % 2 ? DrawScene::HICO : DrawScene::LOCO);

            // Typed: each track's text keyed into its dialog as the editor
            // opens it, then one card with the three tracks.
            QString typed[3];
            for (int t = 1; t <= 3; ++t) {
                GraphicsMagTrackItem *track = trackNamed(doc.back, t);
                QVERIFY(track);
                const QString keys = draw.value(t);
                QTrackInputDialog dialog;
                dialog.setMaxLength(track->maxTrackLength());
                dialog.setValidator(track->trackValidator());
                for (const uint c : keys.toUcs4())
                    dialog.lineEdit()->insert(QString::fromUcs4(&c, 1));
                QVERIFY2(dialog.text() == expectedTyped(t, keys),
                         qPrintable(where + QStringLiteral("track %1 typed %2 shows %3, not %4")
                                                .arg(t)
                                                .arg(shown(keys), shown(dialog.text()), shown(expectedTyped(t, keys)))));
                typed[t - 1] = dialog.text();
                track->setTrackText(dialog.text());
                ++cases;
            }
            const int before = hvxprinter::lastCardNumber(duplex());
            UiPrompt::clearHistory();
            if (!typed[0].isEmpty() || !typed[1].isEmpty() || !typed[2].isEmpty()) {
                doc.print();
                QVERIFY(doc.finish());
                QCOMPARE(hvxprinter::lastCardNumber(duplex()), before + 1);
                const QStringList onStripe = tracksOf(before + 1);
                QVERIFY2(onStripe == QStringList({typed[0], typed[1], typed[2]}),
                         qPrintable(where + QStringLiteral("typed %1 %2 %3 encoded as %4")
                                                .arg(shown(typed[0]), shown(typed[1]), shown(typed[2]))
                                                .arg(onStripe.join(QLatin1Char('|')))));
                ++encoded;
            }

            // Bound: each record's value on one track; the track after it
            // holds a typed "1", so a card has something to encode.
            const int t = 1 + round % 3;
            const int other = 1 + t % 3;
            for (int n = 1; n <= 3; ++n)
                trackNamed(doc.back, n)->setTrackText(n == other ? QStringLiteral("1") : QString());
            GraphicsMagTrackItem *bound = trackNamed(doc.back, t);
            bound->setTextSource(GraphicsItem::Database);
            bound->setDbColumn(QStringLiteral("value"));
            QList<QStringList> rows;
            QList<StripeOutcome> expected;
            // Every kind of value in every round, and the texts typed for
            // this track and the next one.
            QStringList values{typed[t - 1], typed[other - 1]};
            for (int i = 0; i < 2 * StripeValues::Kinds; ++i)
                values << draw.value(t, StripeValues::Kind(i % StripeValues::Kinds));
            for (const QString &value : qAsConst(values)) {
                rows << QStringList{value};
                expected << expectedOnStripe(t, value);
            }
            FakeRecords records({"value"}, rows);
            doc.printer->setRecordSource(&records);
            doc.printer->m_printJob.DbPrintMode = 1;
            const int first = hvxprinter::lastCardNumber(duplex()) + 1;
            UiPrompt::clearHistory();
            doc.print();
            QVERIFY(doc.finish());

            QStringList boxes;
            for (const UiPrompt::Request &request : messageBoxes())
                boxes << request.text;
            int card = first;
            int box = 0;
            for (int i = 0; i < rows.size(); ++i) {
                const QString what = where + QStringLiteral("record %1 %2 on track %3: ")
                                                 .arg(i + 1)
                                                 .arg(shown(rows.at(i).first()))
                                                 .arg(t);
                const StripeOutcome &outcome = expected.at(i);
                ++cases;
                if (!outcome.refusal.isEmpty()) {
                    ++refusedCount;
                    QVERIFY2(box < boxes.size(), qPrintable(what + "not refused"));
                    const QString text = boxes.at(box++);
                    QVERIFY2(text.startsWith(QStringLiteral("Record %1 cannot be printed:\n").arg(i + 1))
                                 && text.contains(outcome.refusal),
                             qPrintable(what + QStringLiteral("expected \"%1\", told:\n%2").arg(outcome.refusal, text)));
                    continue;
                }
                const QStringList onStripe = tracksOf(card);
                QStringList want{QString(), QString(), QString()};
                want[t - 1] = outcome.encoded;
                want[other - 1] = QStringLiteral("1");
                QVERIFY2(onStripe == want, qPrintable(what + QStringLiteral("card %1 holds %2, not %3")
                                                                 .arg(card)
                                                                 .arg(onStripe.join('|'), want.join('|'))));
                QCOMPARE(cardJson(duplex(), card).value("destination").toString() == QLatin1String("reject tray"),
                         false);
                ++card;
                ++encoded;
            }
            QVERIFY2(box == boxes.size(), qPrintable(where + QStringLiteral("a box more: ") + boxes.value(box)));
            QCOMPARE(hvxprinter::lastCardNumber(duplex()), card - 1);
            QVERIFY(!hvxprinter::card(duplex()).inside);
        }
        qInfo("%d values on %d rounds: %d cards encoded as the model says, %d values refused", cases, rounds, encoded,
              refusedCount);
    }

    // Track 1 encodes a prefix and suffix that print with it in capitals,
    // as it does its text. A printed prefix that a track cannot hold is told
    // at print, and no card is fed for it.
    void printedPrefixAndSuffixOnTheStripe()
    {
        PrintDocument doc;
        doc.printer->m_printJob.PrintFrontSide = false;
        doc.printer->m_printJob.PrintBackSide = false;
        doc.back->setMagCardType(DrawScene::LOCO);
        GraphicsMagTrackItem *first = trackNamed(doc.back, 1);
        first->setTrackText(QStringLiteral("abc"));
        first->setIgnorePrefix(false);
        first->setTextSuffix(QStringLiteral("-end"));
        first->setIgnoreSuffix(false);
        GraphicsMagTrackItem *second = trackNamed(doc.back, 2);
        second->setTrackText(QStringLiteral("123"));
        const int before = hvxprinter::lastCardNumber(duplex());
        UiPrompt::clearHistory();
        doc.print();
        QVERIFY(doc.finish());
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), before + 1);
        QCOMPARE(tracksOf(before + 1), QStringList({"TRACK 1: ABC-END", "123", ""}));

        second->setIgnorePrefix(false);
        UiPrompt::clearHistory();
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), before + 1);
        QVERIFY2(lastBox().text.contains(QStringLiteral("Track 2 cannot hold the character \"T\".")),
                 qPrintable(lastBox().text));
    }

    // A write the reader fails on the way, which no check could foresee, is
    // the reader's error: its code and text, Cancel only.
    void readerFailureStaysAReaderError()
    {
        PrintDocument doc;
        FakeRecords records({"name", "chip"}, {{"Ann", QString(32, '2')}, {"Bob", QString(32, '3')}});
        doc.printer->setRecordSource(&records);
        doc.printer->m_printJob.DbPrintMode = 1;
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip")};
        Dcrf32Control::failNext("dc_write_hex", 1, 2);
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        const UiPrompt::Request box = lastBox();
        QVERIFY2(!box.text.contains("cannot be printed"), qPrintable(box.text));
        QVERIFY2(box.text.startsWith("Write error.") && box.text.contains(QString("(%1)").arg(0x31000 - 65)), qPrintable(box.text));
        // The card was taken before its one block: nothing is on it.
        QVERIFY2(box.text.endsWith("\n\nSector 1, Block 0: the write failed: no card answered: the card was taken "
                                   "away or moved (reader status 1).\nWritten: none.\nNot written: Sector 1, Block 0."),
                 qPrintable(box.text));
        QCOMPARE(box.buttons, QMessageBox::Cancel);
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 2);
        QCOMPARE(cardJson(duplex(), 2).value("destination").toString(), QString("reject tray"));
    }

    // A tag written in part (the card refuses its second page): the box
    // names the page written, the page not written and the reader's reason,
    // and the card goes to the reject tray holding just that.
    void halfWrittenTagIsTold()
    {
        Dcrf32Control::setPrinterCardKinds(VirtualCard::Ntag216, VirtualCard::NoContact);
        PrintDocument doc;
        doc.front->setContactlessCardType(DrawScene::ULNtag);
        doc.front->m_ntagPages = {chipPage(5, "05050505"), chipPage(20, "20202020")};
        Dcrf32Control::failNext("dc_write2_hex", -65, 2);
        doc.print({QMessageBox::Cancel});
        QVERIFY(doc.finish());
        const UiPrompt::Request box = lastBox();
        QVERIFY2(box.text.startsWith("Write error.")
                     && box.text.endsWith("\n\nPage 20: the write failed: the card refused the write (reader "
                                          "status -65).\nWritten: Page 5.\nNot written: Page 20."),
                 qPrintable(box.text));
        QCOMPARE(box.buttons, QMessageBox::Cancel);
        const int card = hvxprinter::lastCardNumber(duplex());
        QCOMPARE(cardJson(duplex(), card).value("destination").toString(), QString("reject tray"));
        QCOMPARE(chipOf(card).page(5), QByteArray::fromHex("05050505"));
        QCOMPARE(chipOf(card).page(20), QByteArray(4, '\0'));
    }
};

TOMBRA_TEST_MAIN(TestPrintChip)
#include "tst_printchip.moc"
