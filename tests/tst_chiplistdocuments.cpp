#include "support/ChipEntries.h"
#include "support/CardDocument.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "smartcard/ChipWritePlan.h"
#include "smartcardui/Card4442Dialog.h"
#include "smartcardui/HexLineEdit.h"
#include "smartcardui/MifareBlockWidget.h"
#include "smartcardui/MifareDialog.h"
#include "smartcardui/NtagDialog.h"
#include "smartcardui/NtagPageWidget.h"

#include "platform/dcrf32/control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

// The chip lists of card documents and the write-list dialogs together:
// each document keeps its own card types and list whatever other document
// is open; a document's list is read by the rules of a write-list file; an
// import replaces the dialog's list and ticks whole; and no editor action
// changes an entry the operator did not touch. The generated checks run
// TOMBRA_CHIPLIST_ROUNDS times as many rounds (default 1) from
// TOMBRA_CHIPLIST_SEED.
namespace {

enum Kind { Mifare, Tag, Contact };

const QString kTrailer = QStringLiteral("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
const int kTagPages[5] = {45, 135, 231, 20, 41};

int roundsOf(int base)
{
    return qMax(1, qEnvironmentVariableIntValue("TOMBRA_CHIPLIST_ROUNDS")) * base;
}

quint32 seedOf(quint32 own)
{
    return quint32(TestHarness::envNumber("TOMBRA_CHIPLIST_SEED", int(own)));
}

QString hex(QRandomGenerator &random, int digits)
{
    // Either case: a list's hexadecimal texts are read as written.
    const char *digitsOf = random.bounded(4) == 0 ? "0123456789abcdef" : "0123456789ABCDEF";
    QString out;
    for (int i = 0; i < digits; ++i)
        out += QLatin1Char(digitsOf[random.bounded(16)]);
    return out;
}

int sectorsOf(int type)
{
    return type == 1 ? 40 : 16;
}

int blocksOf(int sector)
{
    return sector < 32 ? 4 : 16;
}

int rowsOf(int type)
{
    return type == 1 ? 64 : 16;
}

QString pinOf(int type)
{
    return type == 1 ? QStringLiteral("FFFF") : QStringLiteral("FFFFFF");
}

// A page no tag locks with: the pages a list may write without asking.
bool plainTagPage(int page)
{
    return page >= 4 && !ChipWritePlan::isTagLockPage(page);
}

// A column an entry takes its value from: one the dialog's data source has,
// or one it lacks (the row shows the first column; the entry keeps its own).
QString boundColumn(QRandomGenerator &random)
{
    return random.bounded(2) ? QStringLiteral("Id") : QStringLiteral("Gone");
}

int addressOf(const BlockValue &b)
{
    return b.sector * 64 + b.block;
}

// A list as a set: by block, page or row, each entry whole.
template <typename Entry>
QList<Entry> sorted(QList<Entry> list)
{
    std::stable_sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) {
        if constexpr (std::is_same<Entry, BlockValue>::value)
            return addressOf(a) < addressOf(b);
        else
            return a.pageNum < b.pageNum;
    });
    return list;
}

template <typename Entry>
QString describe(const QList<Entry> &list)
{
    QStringList out;
    for (const Entry &e : list) {
        if constexpr (std::is_same<Entry, BlockValue>::value)
            out << QStringLiteral("S%1B%2%3 k%4:%5 %6%7").arg(e.sector).arg(e.block).arg(e.isWrite ? "" : "(off)")
                       .arg(e.keyType).arg(e.key, e.source ? "@" + e.dbColumn : e.data).arg(e.mayLock ? " lock" : "");
        else
            out << QStringLiteral("P%1%2 %3").arg(e.pageNum).arg(e.isWrite ? "" : "(off)").arg(e.source ? "@" + e.dbColumn : e.data);
    }
    return out.join(QStringLiteral(", "));
}

// The text of one list block: as a write-list file's root, or inside a
// card document's side.
QByteArray blockText(Kind kind, int type, const QString &pin, const QList<BlockValue> &blocks,
                     const QList<NtagPageValue> &pages)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartElement(kind == Mifare ? "M1Sectors" : kind == Tag ? "NtagPages" : "Pages4442");
    if (kind == Mifare)
        writer.writeAttribute("M1Type", QString::number(type));
    else if (kind == Tag)
        writer.writeAttribute("NtagCardType", QString::number(type));
    else {
        writer.writeAttribute("CardType4442", QString::number(type));
        writer.writeAttribute("Key4442", pin);
    }
    for (const BlockValue &b : blocks)
        b.writeXml(&writer);
    for (const NtagPageValue &p : pages)
        p.writeXml(&writer);
    writer.writeEndElement();
    return out;
}

QByteArray documentText(const QByteArray &frontLists)
{
    return "<view width=\"1012\" height=\"648\" DocDpiX=\"300\" DocDpiY=\"300\" Layout=\"1\" CardType=\"0\">"
           "<Scene side=\"2\"></Scene><Scene side=\"1\">" + frontLists + "</Scene></view>";
}

// Reads a document's text into a new document; the reader's error when it
// is refused.
std::unique_ptr<CardDocument> openDocument(const QByteArray &xml, QString *error = nullptr)
{
    auto doc = std::make_unique<CardDocument>();
    QXmlStreamReader reader(xml);
    const bool read = doc->view->readDocument(&reader);
    if (error)
        *error = read ? QString() : reader.errorString();
    return read ? std::move(doc) : nullptr;
}

// The value of a root attribute of a list block in a document's text;
// empty when the block is not there.
QString listAttribute(const QByteArray &xml, const QString &root, const QString &attribute)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == root)
            return reader.attributes().value(attribute).toString();
    }
    return QString();
}

int numberOf(const BlockValue &b)
{
    return addressOf(b);
}

int numberOf(const NtagPageValue &p)
{
    return p.pageNum;
}

// What a dialog opened on a document's side shows against the document's
// own type and the numbers of its list (pages, or block addresses), in
// order: empty when they agree.
template <typename Dialog>
QString dialogShows(DrawScene *side, int type, const QList<int> &numbers)
{
    Dialog dlg({});
    dlg.setScene(side);
    QList<int> listed;
    for (const auto &entry : dlg.writeList())
        listed << numberOf(entry);
    std::sort(listed.begin(), listed.end());
    if (dlg.cardType() != type)
        return QStringLiteral("type %1, the document's %2").arg(dlg.cardType()).arg(type);
    if (listed != numbers)
        return QStringLiteral("list shown: %1").arg(describe(dlg.writeList()));
    return QString();
}

// Every file dialog chooses the path; every question is answered Yes.
void answerEveryPrompt(const QString &path)
{
    UiPrompt::setHandler([path](const UiPrompt::Request &request) {
        if (request.kind == UiPrompt::OpenFile || request.kind == UiPrompt::SaveFile)
            return UiPrompt::Reply::file(path);
        return UiPrompt::Reply::button_(QMessageBox::Yes);
    });
}

// Presses Add for every sector a Mifare card of the dialog's type has, as an
// operator who looks at each sector and touches nothing.
void addEverySector(MifareDialog *dlg)
{
    for (int s = 0; s < dlg->sectorCombo()->count(); ++s) {
        dlg->sectorCombo()->setCurrentIndex(s);
        dlg->onBtnAddToList();
    }
}

} // namespace

class TestChipListDocuments : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Dcrf32Control::setStateFolder(TestHarness::makeFolder("devices"));
        for (const char *group : {"SmartCard/M1", "SmartCard/Ntag", "SmartCard/Card4442"})
            AppSettings::remove(group, "CardType");
        UiPrompt::clearHistory();
        UiPrompt::setHandler({});
        // The editors' debug lines (a hidden row, a record's place) stay
        // out of the output.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }
    void cleanup()
    {
        UiPrompt::setHandler({});
        QLoggingCategory::setFilterRules(QString());
    }

    // Documents open side by side, each edited in the NTAG and Mifare
    // dialogs with card types and pages drawn at random, now and then saved
    // and opened again, now and then a new one made. The oracle, a model of
    // each document: its saved text names its own types, a dialog opened on
    // it shows its own type and list (every dialog an action opens, the
    // Mifare dialog after every step, the NTAG dialog on one document at the
    // end of a round), and a new document takes the types last chosen in a
    // dialog. An NTAG dialog (231 rows) costs seconds in the sanitizer mode:
    // the default rounds are few; TOMBRA_CHIPLIST_ROUNDS runs more.
    void documentsKeepTheirOwnTypes()
    {
        struct Model
        {
            int ntagType = 0;
            QMap<int, QString> pages;     // ticked page -> data
            int m1Type = 0;
            QMap<int, QString> blocks;    // address (sector * 64 + block) -> data
        };
        QRandomGenerator random(seedOf(79001));
        const int rounds = roundsOf(2);
        int dialogs = 0, reopened = 0, made = 0, switched = 0;
        // Every question (a type switch naming entries the new type drops)
        // is answered Yes.
        UiPrompt::setHandler([](const UiPrompt::Request &) { return UiPrompt::Reply::button_(QMessageBox::Yes); });
        for (int round = 0; round < rounds; ++round) {
            // The types last chosen, as earlier rounds left them.
            int lastNtag = AppSettings::value("SmartCard/Ntag", "CardType", 0).toInt();
            int lastM1 = AppSettings::value("SmartCard/M1", "CardType", 0).toInt();
            std::vector<std::unique_ptr<CardDocument>> docs;
            std::vector<Model> models;
            auto newDocument = [&] {
                docs.push_back(std::make_unique<CardDocument>());
                Model m;
                m.ntagType = lastNtag;
                m.m1Type = lastM1;
                models.push_back(m);
                ++made;
            };
            newDocument();
            newDocument();
            // The saved text and the Mifare dialog after every step; the
            // NTAG dialog (231 rows, the costly one) where `both`.
            auto check = [&](size_t d, const QString &when, bool both) {
                const QString where = QStringLiteral("round %1, document %2, %3").arg(round).arg(d).arg(when);
                Model &m = models[d];
                const QByteArray xml = docs[d]->view->documentXml();
                if (!m.pages.isEmpty())
                    QVERIFY2(listAttribute(xml, "NtagPages", "NtagCardType") == QString::number(m.ntagType), qPrintable(where));
                if (!m.blocks.isEmpty())
                    QVERIFY2(listAttribute(xml, "M1Sectors", "M1Type") == QString::number(m.m1Type), qPrintable(where));
                if (both) {
                    const QString ntag = dialogShows<NtagDialog>(docs[d]->front, m.ntagType, m.pages.keys());
                    QVERIFY2(ntag.isEmpty(), qPrintable(where + ": NTAG " + ntag));
                    ++dialogs;
                }
                const QString m1 = dialogShows<MifareDialog>(docs[d]->front, m.m1Type, m.blocks.keys());
                QVERIFY2(m1.isEmpty(), qPrintable(where + ": Mifare " + m1));
                ++dialogs;
            };
            // A dialog opened on a document's side shows the document's own
            // type; a type drawn is chosen. A switch is the type last chosen,
            // and the listed entries the new type lacks leave the list.
            auto choose = [&](auto &dlg, size_t d, int type, int *own, int *last, QMap<int, QString> *listed, int limit) {
                dlg.setScene(docs[d]->front);
                ++dialogs;
                QVERIFY2(dlg.cardType() == *own, qPrintable(QStringLiteral("shows type %1, the document's %2")
                                                                .arg(dlg.cardType()).arg(*own)));
                dlg.setCardType(type);
                if (type == *own)
                    return;
                ++switched;
                *last = *own = type;
                for (const int number : listed->keys()) {
                    if (number >= limit)
                        listed->remove(number);
                }
            };
            for (int step = 0; step < 8; ++step) {
                const size_t d = size_t(random.bounded(int(docs.size())));
                Model &m = models[d];
                const int action = random.bounded(10);
                if (action < 3) {
                    // NTAG: the dialog shows the document's type; a type is
                    // chosen, pages that type has are ticked and added.
                    NtagDialog dlg({});
                    const int type = random.bounded(5);
                    choose(dlg, d, type, &m.ntagType, &lastNtag, &m.pages, kTagPages[type]);
                    if (QTest::currentTestFailed())
                        return;
                    for (int n = random.bounded(1, 4); n > 0; --n) {
                        const int page = random.bounded(4, kTagPages[type]);
                        if (!plainTagPage(page) || m.pages.contains(page))
                            continue;
                        const QString data = hex(random, 8).toUpper();
                        dlg.rowEditors().at(page)->dataField()->setText(data);
                        dlg.rowEditors().at(page)->writeBox()->setChecked(true);
                        m.pages.insert(page, data);
                    }
                    dlg.onBtnAddToList();
                } else if (action < 7) {
                    MifareDialog dlg({});
                    const int type = random.bounded(2);
                    choose(dlg, d, type, &m.m1Type, &lastM1, &m.blocks, sectorsOf(type) * 64);
                    if (QTest::currentTestFailed())
                        return;
                    const int sector = random.bounded(1, sectorsOf(type));
                    dlg.sectorCombo()->setCurrentIndex(sector);
                    const int block = random.bounded(blocksOf(sector) - 1);
                    const QString data = hex(random, 32).toUpper();
                    dlg.rowEditors().at(block)->dataField()->setText(data);
                    dlg.rowEditors().at(block)->writeBox()->setChecked(true);
                    dlg.onBtnAddToList();
                    m.blocks.insert(sector * 64 + block, data);
                } else if (action < 9 && docs.size() < 3) {
                    newDocument();
                } else {
                    // Saved and opened again: a list's type comes back with
                    // it; a document without a list takes the last types.
                    const QByteArray xml = docs[d]->view->documentXml();
                    QString error;
                    std::unique_ptr<CardDocument> copy = openDocument(xml, &error);
                    QVERIFY2(copy, qPrintable(error));
                    docs[d] = std::move(copy);
                    if (m.pages.isEmpty())
                        m.ntagType = lastNtag;
                    if (m.blocks.isEmpty())
                        m.m1Type = lastM1;
                    ++reopened;
                }
                check(d, QStringLiteral("step %1").arg(step), false);
                if (QTest::currentTestFailed())
                    return;
            }
            // The NTAG dialog (the costly one in the sanitizer mode) on one
            // of them.
            const size_t shown = size_t(random.bounded(int(docs.size())));
            for (size_t d = 0; d < docs.size(); ++d) {
                check(d, QStringLiteral("at the end"), d == shown);
                if (QTest::currentTestFailed())
                    return;
            }
            // A new document takes the types last chosen.
            newDocument();
            check(docs.size() - 1, QStringLiteral("new"), true);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("Rounds %d: %d dialogs opened, %d type switches, %d documents made, %d reopened", rounds, dialogs,
              switched, made, reopened);
    }

    // Imports over a dialog whose rows are ticked (some added to its list,
    // some not), of lists drawn at random for a type drawn at random. The
    // oracle: after the import the list is the file's, exactly; a row is
    // ticked exactly where the file writes its page, row or block; the
    // Mifare sectors' keys are the file's or the factory key; and Add
    // without touching a row gives the file's entries back, no more.
    void importReplacesListAndTicks()
    {
        const QString path = TestHarness::makeFolder("imports") + "/list.xml";
        answerEveryPrompt(path);
        QRandomGenerator random(seedOf(79002));
        const int rounds = roundsOf(24);
        // One dialog of each kind for every round, as an operator keeps one
        // open and imports into it again and again.
        MifareDialog m1({QStringLiteral("Id")});
        NtagDialog ntag({QStringLiteral("Id")});
        Card4442Dialog sle({QStringLiteral("Id")});
        int ticksBefore = 0;
        for (int round = 0; round < rounds; ++round) {
            const Kind kind = Kind(random.bounded(3));
            const QString where = QStringLiteral("round %1").arg(round);
            if (kind == Mifare) {
                // Ticks of the dialog's own type, some added.
                m1.setCardType(random.bounded(2));
                for (int n = random.bounded(1, 6); n > 0; --n) {
                    const int sector = random.bounded(1, m1.sectorCombo()->count());
                    m1.sectorCombo()->setCurrentIndex(sector);
                    m1.rowEditors().at(random.bounded(blocksOf(sector) - 1))->writeBox()->setChecked(true);
                    ++ticksBefore;
                    if (random.bounded(2))
                        m1.onBtnAddToList();
                }
                // The file: sectors of its type, one key each, data blocks
                // and now and then the factory trailer; some not written.
                const int type = random.bounded(2);
                QList<BlockValue> entries;
                std::set<int> sectors;
                for (int n = random.bounded(1, 5); n > 0; --n)
                    sectors.insert(random.bounded(1, sectorsOf(type)));
                QMap<int, QPair<int, QString>> keys;   // of the sectors the file holds
                for (const int sector : sectors) {
                    const QPair<int, QString> key(random.bounded(2), hex(random, 12));
                    for (int block = 0; block < blocksOf(sector); ++block) {
                        const bool trailer = block == blocksOf(sector) - 1;
                        if (random.bounded(3) != 0 || (trailer && random.bounded(2)))
                            continue;
                        BlockValue b = ChipEntries::m1Block(sector, block, trailer ? kTrailer : hex(random, 32));
                        b.isWrite = random.bounded(5) != 0;
                        b.keyType = key.first;
                        b.key = key.second;
                        entries << b;
                        keys.insert(sector, key);
                    }
                }
                TestHarness::writeFile(path, blockText(Mifare, type, QString(), entries, {}));
                m1.onBtnImportToList();
                QVERIFY2(m1.writeList() == entries, qPrintable(where + ": " + describe(m1.writeList())));
                QCOMPARE(m1.cardType(), type);
                for (int s = 0; s < 40; ++s) {
                    for (int b = 0; b < blocksOf(s); ++b) {
                        const auto listed = std::find_if(entries.cbegin(), entries.cend(), [s, b](const BlockValue &e) {
                            return e.sector == s && e.block == b;
                        });
                        const bool ticked = listed != entries.cend() && listed->isWrite;
                        QVERIFY2(m1.blockRecord(MifareDialog::blockAddress(s, b)).isWrite == ticked,
                                 qPrintable(where + QStringLiteral(": sector %1, block %2 ticked %3").arg(s).arg(b).arg(!ticked)));
                    }
                    QCOMPARE(m1.sectorKey(s), keys.contains(s) ? keys[s].second : QStringLiteral("FFFFFFFFFFFF"));
                    QCOMPARE(m1.sectorKeyType(s), keys.contains(s) ? keys[s].first : 0);
                }
                addEverySector(&m1);
                QVERIFY2(sorted(m1.writeList()) == sorted(entries),
                         qPrintable(where + ": " + describe(m1.writeList()) + "\n  file: " + describe(entries)));
            } else {
                PageListDialog *dlg = kind == Tag ? static_cast<PageListDialog *>(&ntag) : &sle;
                const int offset = kind == Tag ? 0 : 1;
                dlg->setCardType(random.bounded(kind == Tag ? 5 : 2));
                for (int n = random.bounded(1, 6); n > 0; --n) {
                    const int row = kind == Tag ? random.bounded(4, dlg->rowsShown()) : random.bounded(2, dlg->rowsShown());
                    if (kind == Tag && !plainTagPage(row))
                        continue;
                    dlg->rowEditors().at(row)->writeBox()->setChecked(true);
                    ++ticksBefore;
                    if (random.bounded(2))
                        dlg->onBtnAddToList();
                }
                const int type = random.bounded(kind == Tag ? 5 : 2);
                const int count = kind == Tag ? kTagPages[type] : rowsOf(type);
                QList<NtagPageValue> entries;
                for (int number = kind == Tag ? 4 : 1; number < count; ++number) {
                    if (random.bounded(6) != 0 || (kind == Tag && !plainTagPage(number)))
                        continue;
                    NtagPageValue p = ChipEntries::chipPage(number, hex(random, kind == Tag ? 8 : 32));
                    p.isWrite = random.bounded(5) != 0;
                    if (random.bounded(4) == 0) {
                        p.source = 1;
                        p.dbColumn = QStringLiteral("Id");
                    }
                    entries << p;
                }
                std::shuffle(entries.begin(), entries.end(), random);
                TestHarness::writeFile(path, blockText(kind, type, pinOf(type), {}, entries));
                dlg->onBtnImportToList();
                QVERIFY2(dlg->writeList() == entries, qPrintable(where + ": " + describe(dlg->writeList())));
                QCOMPARE(dlg->cardType(), type);
                for (int i = 0; i < (kind == Tag ? 256 : 65); ++i) {
                    const auto listed = std::find_if(entries.cbegin(), entries.cend(), [i, offset](const NtagPageValue &e) {
                        return e.pageNum + offset == i;
                    });
                    const bool ticked = listed != entries.cend() && listed->isWrite;
                    QVERIFY2(dlg->record(i).isWrite == ticked,
                             qPrintable(where + QStringLiteral(": record %1 ticked %2").arg(i).arg(!ticked)));
                }
                dlg->onBtnAddToList();
                QVERIFY2(sorted(dlg->writeList()) == sorted(entries),
                         qPrintable(where + ": " + describe(dlg->writeList()) + "\n  file: " + describe(entries)));
            }
        }
        qInfo("Rounds %d: %d rows ticked before an import", rounds, ticksBefore);
    }

    // Lists drawn at random (repeated blocks, pages and rows, sectors under
    // two keys, entries beyond the list's card type, and whole ones) are
    // written as a write-list file and as a card document. The oracle, a
    // model of the rules: the document opens exactly when the file imports,
    // refused for the same reason; and a document that opens shows its own
    // type and list in the dialog, where Add on every sector or page without
    // touching a row gives the list back unchanged, without a word (entries
    // not written, and entries bound to a column the data source lacks,
    // included).
    void documentListsCheckedAsFiles()
    {
        const QString path = TestHarness::makeFolder("documentlists") + "/list.xml";
        answerEveryPrompt(path);
        QRandomGenerator random(seedOf(79003));
        const int rounds = roundsOf(24);
        MifareDialog m1Import({});
        NtagDialog ntagImport({});
        Card4442Dialog sleImport({});
        QMap<QString, int> refusedFor;
        int opened = 0;
        for (int round = 0; round < rounds; ++round) {
            const Kind kind = Kind(random.bounded(3));
            const int type = random.bounded(kind == Tag ? 5 : 2);
            QList<BlockValue> blocks;
            QList<NtagPageValue> pages;
            QString expected;   // the model's reason, empty: taken
            const int faults = random.bounded(3) == 0 ? 0 : 1 + random.bounded(2);
            QSet<int> drawnFaults;
            for (int f = 0; f < faults; ++f)
                drawnFaults << random.bounded(3);   // 0 repeated, 1 two keys (Mifare), 2 beyond the type
            if (kind == Mifare) {
                std::set<int> sectors;
                for (int n = random.bounded(1, 4); n > 0; --n)
                    sectors.insert(random.bounded(1, sectorsOf(type)));
                for (const int sector : sectors) {
                    const int keyType = random.bounded(2);
                    const QString key = hex(random, 12);
                    for (int block = 0; block < blocksOf(sector); ++block) {
                        const bool trailer = block == blocksOf(sector) - 1;
                        if (random.bounded(2))
                            continue;
                        BlockValue b = ChipEntries::m1Block(sector, block, trailer ? kTrailer : hex(random, 32),
                                                            random.bounded(5) == 0 ? boundColumn(random) : QString());
                        b.isWrite = random.bounded(5) != 0;
                        b.keyType = keyType;
                        // One key in either case is one key.
                        b.key = random.bounded(4) == 0 ? key.toLower() : key;
                        blocks << b;
                    }
                }
                if (blocks.isEmpty())
                    blocks << ChipEntries::m1Block(1, 1, hex(random, 32));
                if (drawnFaults.contains(0)) {
                    BlockValue twice = blocks.at(random.bounded(blocks.size()));
                    twice.data = hex(random, 32);
                    twice.isWrite = random.bounded(2);
                    if (MifareBlockWidget::isTrailerBlock(twice.sector, twice.block))
                        twice.data = kTrailer;
                    blocks.insert(random.bounded(blocks.size() + 1), twice);
                }
                if (drawnFaults.contains(1)) {
                    BlockValue other = blocks.at(random.bounded(blocks.size()));
                    other.block = (other.block + 1) % (blocksOf(other.sector) - 1);
                    other.data = hex(random, 32);
                    if (random.bounded(2))
                        other.keyType = 1 - other.keyType;
                    else
                        other.key = other.key == "A0A1A2A3A4A5" ? "B0B1B2B3B4B5" : "A0A1A2A3A4A5";
                    blocks.insert(random.bounded(blocks.size() + 1), other);
                }
                if (drawnFaults.contains(2) && type == 0)
                    blocks << ChipEntries::m1Block(random.bounded(16, 40), 1, hex(random, 32));
                // The model: one entry per block, one key per sector, every
                // written entry on a card of the type.
                QMap<int, int> seen;
                QMap<int, QPair<int, QString>> sectorKey;
                for (const BlockValue &b : qAsConst(blocks)) {
                    if (seen.contains(addressOf(b)) && expected.isEmpty())
                        expected = QStringLiteral("Two entries name the same block (SectorID=%1, BlockID=%2)").arg(b.sector).arg(b.block);
                    seen[addressOf(b)]++;
                }
                for (const BlockValue &b : qAsConst(blocks)) {
                    const QPair<int, QString> key(b.keyType, b.key.toUpper());
                    if (expected.isEmpty() && sectorKey.contains(b.sector) && sectorKey[b.sector] != key)
                        expected = QStringLiteral("Entries of one sector carry different keys (SectorID=%1)").arg(b.sector);
                    sectorKey.insert(b.sector, key);
                }
                for (const BlockValue &b : qAsConst(blocks)) {
                    if (expected.isEmpty() && b.isWrite && b.sector >= sectorsOf(type))
                        expected = QStringLiteral("No card could take the list as it stands:\nSector %1, Block %2: An S50(1K) "
                                                  "has sectors 0 to 15.").arg(b.sector).arg(b.block);
                }
            } else {
                const int count = kind == Tag ? kTagPages[type] : rowsOf(type);
                for (int number = kind == Tag ? 4 : 1; number < count; ++number) {
                    if (random.bounded(8) != 0 || (kind == Tag && !plainTagPage(number)))
                        continue;
                    NtagPageValue p = ChipEntries::chipPage(number, hex(random, kind == Tag ? 8 : 32),
                                                            random.bounded(5) == 0 ? boundColumn(random) : QString());
                    p.isWrite = random.bounded(5) != 0;
                    pages << p;
                }
                if (pages.isEmpty())
                    pages << ChipEntries::chipPage(kind == Tag ? 5 : 1, hex(random, kind == Tag ? 8 : 32));
                if (drawnFaults.contains(0)) {
                    NtagPageValue twice = pages.at(random.bounded(pages.size()));
                    twice.data = hex(random, kind == Tag ? 8 : 32);
                    twice.isWrite = random.bounded(2);
                    pages.insert(random.bounded(pages.size() + 1), twice);
                }
                const int largest = kind == Tag ? 231 : 64;
                if (drawnFaults.contains(2) && count < largest) {
                    int number = random.bounded(count, largest);
                    while (kind == Tag && !plainTagPage(number))
                        --number;
                    if (number >= count)
                        pages << ChipEntries::chipPage(number, hex(random, kind == Tag ? 8 : 32));
                }
                std::shuffle(pages.begin(), pages.end(), random);
                QSet<int> seen;
                for (const NtagPageValue &p : qAsConst(pages)) {
                    if (seen.contains(p.pageNum) && expected.isEmpty())
                        expected = QStringLiteral("Two entries name the same block (PageNum=%1)").arg(p.pageNum);
                    seen << p.pageNum;
                }
                for (const NtagPageValue &p : qAsConst(pages)) {
                    if (!expected.isEmpty() || !p.isWrite || p.pageNum < count)
                        continue;
                    static const char *tagNames[5] = {"NTAG 213", "NTAG 215", "NTAG 216", "Ultralight EV1 1", "Ultralight EV1 2"};
                    expected = kind == Tag ? QStringLiteral("No card could take the list as it stands:\nPage %1: An %2 has pages 0 to %3.")
                                                 .arg(p.pageNum).arg(tagNames[type]).arg(count - 1)
                                           : QStringLiteral("No card could take the list as it stands:\nOffset %1: The row is not on an SLE4442.")
                                                 .arg(p.pageNum * 16);
                }
            }
            const QByteArray block = blockText(kind, type, pinOf(type), blocks, pages);
            const QString where = QStringLiteral("round %1: %2").arg(round).arg(QString::fromUtf8(block));

            // The file.
            TestHarness::writeFile(path, block);
            WriteListDialog *importer = kind == Mifare ? static_cast<WriteListDialog *>(&m1Import)
                                        : kind == Tag  ? static_cast<WriteListDialog *>(&ntagImport)
                                                       : &sleImport;
            UiPrompt::clearHistory();
            importer->onBtnImportToList();
            const UiPrompt::Request told = UiPrompt::lastRequest();
            const bool imported = told.title != QStringLiteral("Load File");
            // The document.
            QString error;
            std::unique_ptr<CardDocument> doc = openDocument(documentText(block), &error);
            QVERIFY2(bool(doc) == imported, qPrintable(where + "\n  document: " + error + "\n  file: " + told.text));
            QVERIFY2(imported == expected.isEmpty(), qPrintable(where + "\n  expected: " + expected + "\n  told: " + told.text));
            if (!imported) {
                QCOMPARE(told.text, "Cannot read file " + path + ":\n" + error + (error.endsWith('.') ? "" : "."));
                QCOMPARE(error, expected);
                refusedFor[expected.startsWith("Two entries")              ? "repeated"
                           : expected.startsWith("Entries of one sector") ? "two keys"
                                                                          : "beyond the type"]++;
                continue;
            }
            ++opened;
            // Opened: the dialog shows the document's own type and list; Add
            // everywhere without touching a row changes nothing.
            UiPrompt::clearHistory();
            if (kind == Mifare) {
                MifareDialog dlg({QStringLiteral("Id"), QStringLiteral("Name")});
                dlg.setScene(doc->front);
                QCOMPARE(dlg.cardType(), type);
                addEverySector(&dlg);
                QVERIFY2(sorted(dlg.writeList()) == sorted(blocks),
                         qPrintable(where + "\n  after Add: " + describe(dlg.writeList())));
            } else {
                std::unique_ptr<PageListDialog> dlg;
                if (kind == Tag) {
                    auto *ntag = new NtagDialog({QStringLiteral("Id"), QStringLiteral("Name")});
                    ntag->setScene(doc->front);
                    dlg.reset(ntag);
                } else {
                    auto *sle = new Card4442Dialog({QStringLiteral("Id"), QStringLiteral("Name")});
                    sle->setScene(doc->front);
                    dlg.reset(sle);
                }
                QCOMPARE(dlg->cardType(), type);
                dlg->onBtnAddToList();
                QVERIFY2(sorted(dlg->writeList()) == sorted(pages),
                         qPrintable(where + "\n  after Add: " + describe(dlg->writeList())));
            }
            for (const UiPrompt::Request &request : UiPrompt::history())
                QVERIFY2(request.title != QStringLiteral("Warning"), qPrintable(where + "\n  told: " + request.text));
        }
        QStringList reasons;
        for (auto it = refusedFor.cbegin(); it != refusedFor.cend(); ++it)
            reasons << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        qInfo("Rounds %d: %d documents opened; refused: %s", rounds, opened, qPrintable(reasons.join("; ")));
        QVERIFY(opened > rounds / 5 && opened < rounds);
    }

    // A list file whose entry holds an attribute it does not know (a damaged
    // name, another case, a control character inside a name) or lacks one
    // it needs is refused, naming the entry, the attribute and the line; no
    // entry of it is taken.
    void damagedAttributesRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("damaged");   // the entry of sector 5 block 0, page 8 or row 8
        QTest::addColumn<QString>("told");
        const QByteArray d = QByteArray(32, 'A');
        const QString unknown = "<%1> holds an attribute it does not know: %2 (line %3)";
        const QString lacking = "<%1> lacks an attribute it needs: %2 (line %3)";
        QTest::newRow("Mifare data as Data")
            << int(Mifare) << "<M1Block SectorID=\"5\" BlockID=\"0\" KeyType=\"0\" Key=\"FFFFFFFFFFFF\" SourceType=\"0\" "
                              "IsWrite=\"1\" Data=\"" + d + "\" dbColumn=\"\"/>"
            << unknown.arg("M1Block SectorID=5, BlockID=0", "Data").arg(15);
        QTest::newRow("Mifare SourceType as Sourcetype")
            << int(Mifare) << QByteArray("<M1Block SectorID=\"5\" BlockID=\"0\" KeyType=\"0\" Key=\"FFFFFFFFFFFF\" "
                                         "Sourcetype=\"1\" IsWrite=\"1\" data=\"\" dbColumn=\"Id\"/>")
            << unknown.arg("M1Block SectorID=5, BlockID=0", "Sourcetype").arg(15);
        QTest::newRow("Mifare key missing")
            << int(Mifare) << "<M1Block SectorID=\"5\" BlockID=\"0\" KeyType=\"0\" SourceType=\"0\" IsWrite=\"1\" data=\"" + d
                                  + "\" dbColumn=\"\"/>"
            << lacking.arg("M1Block SectorID=5, BlockID=0", "Key").arg(15);
        QTest::newRow("tag control character inside data")
            << int(Tag) << QByteArray("<NTagPageData PageNum=\"8\" SourceType=\"0\" IsWrite=\"1\" da\x19ta=\"01020304\" dbColumn=\"\"/>")
            << unknown.arg("NTagPageData PageNum=8", "da<U+0019>ta").arg(7);
        QTest::newRow("tag source missing")
            << int(Tag) << QByteArray("<NTagPageData PageNum=\"8\" IsWrite=\"1\" data=\"\" dbColumn=\"Id\"/>")
            << lacking.arg("NTagPageData PageNum=8", "SourceType").arg(7);
        QTest::newRow("tag column in capitals")
            << int(Tag) << QByteArray("<NTagPageData PageNum=\"8\" SourceType=\"1\" IsWrite=\"1\" data=\"\" DbColumn=\"Id\"/>")
            << unknown.arg("NTagPageData PageNum=8", "DbColumn").arg(7);
        QTest::newRow("contact page number in lower case")
            << int(Contact) << "<NTagPageData pagenum=\"8\" SourceType=\"0\" IsWrite=\"1\" data=\"" + d + "\" dbColumn=\"\"/>"
            << unknown.arg("NTagPageData PageNum=(missing)", "pagenum").arg(7);
        QTest::newRow("contact write flag missing")
            << int(Contact) << "<NTagPageData PageNum=\"8\" SourceType=\"0\" data=\"" + d + "\" dbColumn=\"\"/>"
            << lacking.arg("NTagPageData PageNum=8", "IsWrite").arg(7);
    }

    void damagedAttributesRefused()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, damaged);
        QFETCH(QString, told);
        const QString path = TestHarness::makeFolder("damagedattributes") + "/list.xml";
        // Mifare: sectors 1 to 8, blocks 0 to 2 (24 entries), sector 5
        // block 0 damaged; NTAG and SLE: pages or rows 4 to 13, 8 damaged.
        // One entry a line, the first on line 3.
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (kind == Mifare) {
            text += "<M1Sectors M1Type=\"0\">\n";
            for (int sector = 1; sector <= 8; ++sector) {
                for (int block = 0; block < 3; ++block) {
                    text += sector == 5 && block == 0
                                ? damaged
                                : QString("<M1Block SectorID=\"%1\" BlockID=\"%2\" KeyType=\"0\" Key=\"FFFFFFFFFFFF\" "
                                          "SourceType=\"0\" IsWrite=\"1\" data=\"%3\" dbColumn=\"\"/>")
                                      .arg(sector).arg(block).arg(QString(32, 'A')).toUtf8();
                    text += "\n";
                }
            }
            text += "</M1Sectors>\n";
        } else {
            text += kind == Tag ? "<NtagPages NtagCardType=\"2\">\n" : "<Pages4442 CardType4442=\"1\" Key4442=\"FFFF\">\n";
            for (int page = 4; page <= 13; ++page) {
                text += page == 8 ? damaged
                                  : QString("<NTagPageData PageNum=\"%1\" SourceType=\"0\" IsWrite=\"1\" data=\"%2\" dbColumn=\"\"/>")
                                        .arg(page).arg(QString(kind == Tag ? 8 : 32, QLatin1Char('0' + page % 10))).toUtf8();
                text += "\n";
            }
            text += kind == Tag ? "</NtagPages>\n" : "</Pages4442>\n";
        }
        QVERIFY(TestHarness::writeFile(path, text));
        // One dialog of each kind for all rows: a refused file leaves it as
        // it was.
        std::unique_ptr<WriteListDialog> &dlg = m_sharedDialogs[kind];
        if (!dlg && kind == Mifare)
            dlg.reset(new MifareDialog({QStringLiteral("Id")}));
        else if (!dlg && kind == Tag)
            dlg.reset(new NtagDialog({QStringLiteral("Id")}));
        else if (!dlg)
            dlg.reset(new Card4442Dialog({QStringLiteral("Id")}));
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dlg->onBtnImportToList();
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Load File"));
        QCOMPARE(UiPrompt::lastRequest().text, QString("Cannot read file %1:\n%2.").arg(path, told));
        if (auto *m1 = qobject_cast<MifareDialog *>(dlg.get()))
            QVERIFY(m1->writeList().isEmpty());
        else
            QVERIFY(static_cast<PageListDialog *>(dlg.get())->writeList().isEmpty());
    }

    void cleanupTestCase() { m_sharedDialogs.clear(); }

private:
    std::map<int, std::unique_ptr<WriteListDialog>> m_sharedDialogs;
};

TOMBRA_TEST_MAIN(TestChipListDocuments)
#include "tst_chiplistdocuments.moc"
