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
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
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

// ---- Documents saved and opened again ------------------------------------

const char *const kListNames[3] = {"Mifare write list", "NTAG write list", "SLE4442/4428 write list"};
const char *const kTagNames[5] = {"NTAG 213", "NTAG 215", "NTAG 216", "Ultralight EV1 1", "Ultralight EV1 2"};
const char *const kTypeAttributes[3] = {"M1Type", "NtagCardType", "CardType4442"};

int highestTypeOf(Kind kind)
{
    return kind == Tag ? 4 : 1;
}

// One chip list as a side holds it, or as a document's text writes it
// (without its card type or PIN where the old writers left them out).
struct DrawnList
{
    Kind kind = Mifare;
    int type = 0;
    bool typeWritten = true;
    QString pin;
    bool pinWritten = true;
    QList<BlockValue> blocks;
    QList<NtagPageValue> pages;
    bool isEmpty() const { return blocks.isEmpty() && pages.isEmpty(); }
};

// The three lists of each side (front 0, back 1), by kind.
using DrawnSides = std::array<std::array<DrawnList, 3>, 2>;

// A list of every shape a side or an old document can hold: entries of its
// type, and now and then entries past its type, a block, page or row named
// twice, a sector under two keys, an entry outside every card, a setting
// that is neither 0 nor 1, a card type of no card, and (in a text) no card
// type or PIN at all. `faults` counts what was drawn.
DrawnList drawList(QRandomGenerator &random, Kind kind, bool asText, QMap<QString, int> *faults)
{
    DrawnList list;
    list.kind = kind;
    list.type = random.bounded(highestTypeOf(kind) + 1);
    QSet<QString> drawn;
    if (random.bounded(3) == 0) {
        for (int n = 1 + random.bounded(2); n > 0; --n) {
            static const QStringList kinds{"repeated", "two keys", "past the type", "outside", "setting", "card type",
                                           "no card type", "no PIN"};
            drawn << kinds.at(random.bounded(kinds.size()));
        }
    }
    if (!asText) {
        drawn.remove("no card type");
        drawn.remove("no PIN");
    }
    if (kind != Mifare)
        drawn.remove("two keys");
    if (kind != Contact)
        drawn.remove("no PIN");
    for (const QString &fault : qAsConst(drawn))
        (*faults)[fault]++;
    // An old writer left the type out: the list reads as the first type. A
    // contact list is drawn for it; the others keep entries of their own
    // type, which the first type may not have.
    if (drawn.contains("no card type")) {
        list.typeWritten = false;
        if (kind == Contact)
            list.type = 0;
    }
    const int type = list.type;
    const QString column = QStringLiteral("Id");
    if (kind == Mifare) {
        QList<int> sectors;
        for (int n = 1 + random.bounded(3); n > 0; --n)
            sectors << 1 + random.bounded(sectorsOf(type) - 1);
        if (drawn.contains("past the type") && type == 0)
            sectors << 16 + random.bounded(24);
        std::sort(sectors.begin(), sectors.end());
        sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
        for (const int sector : qAsConst(sectors)) {
            const int keyType = random.bounded(2);
            const QString key = hex(random, 12);
            for (int block = 0; block < blocksOf(sector); ++block) {
                if (random.bounded(3) == 0 && !(sector >= sectorsOf(type) && block == 0))
                    continue;
                const bool trailer = block == blocksOf(sector) - 1;
                BlockValue b = ChipEntries::m1Block(sector, block, trailer ? kTrailer : hex(random, 32),
                                                    random.bounded(6) == 0 ? column : QString());
                b.isWrite = random.bounded(5) != 0 || sector >= sectorsOf(type);
                b.keyType = keyType;
                b.key = key;
                list.blocks << b;
            }
        }
        if (list.blocks.isEmpty())
            list.blocks << ChipEntries::m1Block(1, 1, hex(random, 32));
        if (drawn.contains("two keys")) {
            BlockValue other = list.blocks.at(random.bounded(list.blocks.size()));
            other.block = random.bounded(blocksOf(other.sector) - 1);
            other.data = hex(random, 32);
            other.key = other.key == "A0A1A2A3A4A5" ? "B0B1B2B3B4B5" : "A0A1A2A3A4A5";
            list.blocks.insert(random.bounded(list.blocks.size() + 1), other);
        }
    } else {
        const int count = kind == Tag ? kTagPages[type] : rowsOf(type);
        const int largest = kind == Tag ? 231 : 64;
        for (int number = kind == Tag ? 4 : 1; number < count; ++number) {
            if (random.bounded(6) != 0 || (kind == Tag && !plainTagPage(number)))
                continue;
            NtagPageValue p = ChipEntries::chipPage(number, hex(random, kind == Tag ? 8 : 32),
                                                    random.bounded(6) == 0 ? column : QString());
            p.isWrite = random.bounded(5) != 0;
            list.pages << p;
        }
        if (kind == Contact && random.bounded(3) == 0)
            list.pages.insert(random.bounded(list.pages.size() + 1), ChipEntries::chipPage(-1, hex(random, type == 1 ? 4 : 6)));
        if (list.pages.isEmpty())
            list.pages << ChipEntries::chipPage(kind == Tag ? 5 : 1, hex(random, kind == Tag ? 8 : 32));
        if (drawn.contains("past the type") && count < largest) {
            for (int n = 1 + random.bounded(3); n > 0; --n) {
                int number = random.bounded(count, largest);
                while (kind == Tag && !plainTagPage(number))
                    --number;
                if (number < count || std::any_of(list.pages.cbegin(), list.pages.cend(),
                                                  [number](const NtagPageValue &p) { return p.pageNum == number; }))
                    continue;
                list.pages.insert(random.bounded(list.pages.size() + 1),
                                  ChipEntries::chipPage(number, hex(random, kind == Tag ? 8 : 32)));
            }
        }
        list.pin = pinOf(type);
        if (drawn.contains("no PIN")) {
            list.pinWritten = false;
            list.pin.clear();
        }
    }
    auto at = [&random](int size) { return random.bounded(size + 1); };
    if (drawn.contains("repeated")) {
        if (kind == Mifare) {
            BlockValue twice = list.blocks.at(random.bounded(list.blocks.size()));
            twice.data = MifareBlockWidget::isTrailerBlock(twice.sector, twice.block) ? kTrailer : hex(random, 32);
            twice.isWrite = random.bounded(2);
            list.blocks.insert(at(list.blocks.size()), twice);
        } else {
            NtagPageValue twice = list.pages.at(random.bounded(list.pages.size()));
            twice.data = hex(random, twice.pageNum < 0 ? (type == 1 ? 4 : 6) : kind == Tag ? 8 : 32);
            twice.isWrite = random.bounded(2);
            list.pages.insert(at(list.pages.size()), twice);
        }
    }
    if (drawn.contains("outside")) {
        if (kind == Mifare) {
            const int sector = random.bounded(2) ? 40 + random.bounded(1000) : -1 - random.bounded(3);
            BlockValue b = ChipEntries::m1Block(sector, random.bounded(4), hex(random, 32));
            if (random.bounded(2)) {
                b.sector = random.bounded(40);
                b.block = random.bounded(2) ? blocksOf(b.sector) + random.bounded(3) : -1;
            }
            list.blocks.insert(at(list.blocks.size()), b);
        } else {
            const int number = random.bounded(2) ? (kind == Tag ? 231 : 64) + random.bounded(100)
                                                 : (kind == Tag ? -1 : -2) - random.bounded(3);
            list.pages.insert(at(list.pages.size()), ChipEntries::chipPage(number, hex(random, 8)));
        }
    }
    if (drawn.contains("setting")) {
        const int value = random.bounded(2) ? 2 + random.bounded(3) : -1;
        if (kind == Mifare) {
            BlockValue &b = list.blocks[random.bounded(list.blocks.size())];
            (random.bounded(2) ? b.keyType : b.source) = value;
        } else {
            list.pages[random.bounded(list.pages.size())].source = value;
        }
    }
    if (drawn.contains("card type") && list.typeWritten)
        list.type = random.bounded(2) ? highestTypeOf(kind) + 1 + random.bounded(8) : -1 - random.bounded(2);
    if (!list.typeWritten)
        list.type = 0;
    return list;
}

// The model of a list's readability: why it is not read back, in the
// words of the list's reasons; empty when it is.
QString unreadable(const DrawnList &list)
{
    if (list.type < 0 || list.type > highestTypeOf(list.kind))
        return QStringLiteral("The card type of the list is not valid (%1=%2)").arg(kTypeAttributes[list.kind]).arg(list.type);
    auto settings = [](const QString &named, const QList<QPair<QString, int>> &values, QString *reason) {
        QStringList parts{named};
        QString first;
        for (const auto &v : values) {
            if (v.second == 0 || v.second == 1)
                continue;
            if (first.isEmpty())
                first = v.first;
            parts << QStringLiteral("%1=%2").arg(v.first).arg(v.second);
        }
        if (!first.isEmpty())
            *reason = QStringLiteral("An entry's %1 is neither 0 nor 1 (%2)").arg(first, parts.join(", "));
        return !first.isEmpty();
    };
    QSet<int> seen;
    QString repeated;
    if (list.kind == Mifare) {
        QMap<int, QPair<int, QString>> keys;
        QString twoKeys;
        for (const BlockValue &b : list.blocks) {
            const QString named = QStringLiteral("SectorID=%1, BlockID=%2").arg(b.sector).arg(b.block);
            QString reason;
            if (settings(named, {{"KeyType", b.keyType}, {"SourceType", b.source}}, &reason))
                return reason;
            if (b.sector < 0 || b.sector >= 40 || b.block < 0 || b.block >= blocksOf(b.sector))
                return QStringLiteral("An entry lies outside the card (%1)").arg(named);
            if (seen.contains(addressOf(b)) && repeated.isEmpty())
                repeated = QStringLiteral("Two entries name the same block (%1)").arg(named);
            seen << addressOf(b);
            const QPair<int, QString> key(b.keyType, b.key.toUpper());
            if (keys.contains(b.sector) && keys.value(b.sector) != key && twoKeys.isEmpty())
                twoKeys = QStringLiteral("Entries of one sector carry different keys (SectorID=%1)").arg(b.sector);
            keys.insert(b.sector, key);
        }
        return !repeated.isEmpty() ? repeated : twoKeys;
    }
    for (const NtagPageValue &p : list.pages) {
        const QString named = QStringLiteral("PageNum=%1").arg(p.pageNum);
        QString reason;
        if (settings(named, {{"SourceType", p.source}}, &reason))
            return reason;
        if (list.kind == Tag ? (p.pageNum < 0 || p.pageNum > 230) : (p.pageNum < -1 || p.pageNum > 63))
            return QStringLiteral("An entry lies outside the card (%1)").arg(named);
        if (seen.contains(p.pageNum) && repeated.isEmpty())
            repeated = QStringLiteral("Two entries name the same block (%1)").arg(named);
        seen << p.pageNum;
    }
    return repeated;
}

// The model of what a card of a readable list's type cannot take: each
// entry written past the type, and a contact list's PIN of the wrong
// length, as the operator is told when the document opens.
QStringList pastTheType(const DrawnList &list)
{
    QStringList notes;
    const QString name = QLatin1String(kListNames[list.kind]);
    const int type = list.type;
    if (list.kind == Mifare) {
        for (const BlockValue &b : list.blocks) {
            if (b.isWrite && (b.source == 1 || !b.data.isEmpty()) && b.sector >= sectorsOf(type))
                notes << QStringLiteral("%1: Sector %2, Block %3: An %4 has sectors 0 to %5.")
                             .arg(name).arg(b.sector).arg(b.block).arg(type == 0 ? "S50(1K)" : "S70(4K)").arg(sectorsOf(type) - 1);
        }
    } else {
        const QString card = type == 1 ? "SLE4428" : "SLE4442";
        const int digits = type == 1 ? 4 : 6;
        for (const NtagPageValue &p : list.pages) {
            if (!p.isWrite || (p.source == 0 && p.data.isEmpty()))
                continue;
            if (list.kind == Tag && p.pageNum >= kTagPages[type])
                notes << QStringLiteral("%1: Page %2: An %3 has pages 0 to %4.").arg(name).arg(p.pageNum).arg(kTagNames[type]).arg(kTagPages[type] - 1);
            else if (list.kind == Contact && p.pageNum >= rowsOf(type))
                notes << QStringLiteral("%1: Offset %2: The row is not on an %3.").arg(name).arg(p.pageNum * 16).arg(card);
            else if (list.kind == Contact && list.pin.size() != digits)
                notes << QStringLiteral("%1: Password: The PIN has %2 digits; a PIN of an %3 has %4 digits.")
                             .arg(name).arg(list.pin.size()).arg(card).arg(digits);
        }
    }
    notes.removeDuplicates();
    return notes;
}

// A document's text with these lists, the back side first as the program
// writes it; a list without entries is left out.
QByteArray documentWith(const DrawnSides &sides)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartElement("view");
    for (const char *attr : {"width=1012", "height=648", "DocDpiX=300", "DocDpiY=300", "Layout=1", "CardType=0"}) {
        const QList<QByteArray> pair = QByteArray(attr).split('=');
        writer.writeAttribute(QString::fromLatin1(pair.at(0)), QString::fromLatin1(pair.at(1)));
    }
    for (const int side : {1, 0}) {
        writer.writeStartElement("Scene");
        writer.writeAttribute("side", QString::number(side == 0 ? 1 : 2));
        for (const DrawnList &list : sides[side]) {
            if (list.isEmpty())
                continue;
            writer.writeStartElement(list.kind == Mifare ? "M1Sectors" : list.kind == Tag ? "NtagPages" : "Pages4442");
            if (list.typeWritten)
                writer.writeAttribute(kTypeAttributes[list.kind], QString::number(list.type));
            if (list.kind == Contact && list.pinWritten)
                writer.writeAttribute("Key4442", list.pin);
            for (const BlockValue &b : list.blocks)
                b.writeXml(&writer);
            for (const NtagPageValue &p : list.pages)
                p.writeXml(&writer);
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return out;
}

// Puts the lists on the document's sides, as the editors and the chip
// dialogs hold them.
void putLists(CardDocument *doc, const DrawnSides &sides)
{
    for (const int side : {0, 1}) {
        DrawScene *scene = side == 0 ? doc->front : doc->back;
        const DrawnList &m1 = sides[side][Mifare];
        const DrawnList &tag = sides[side][Tag];
        const DrawnList &sle = sides[side][Contact];
        scene->m_m1Blocks = m1.blocks;
        scene->m_m1CardType = m1.type;
        scene->m_ntagPages = tag.pages;
        scene->m_ntagCardType = tag.type;
        scene->m_pCard4442->rows = sle.pages;
        scene->m_pCard4442->cardType = sle.type;
        scene->m_pCard4442->key = sle.pin;
    }
}

// What differs between the lists of a document and those drawn: each list
// as drawn, and with it its type (and PIN) where it has entries.
QString listsDiffer(const CardDocument &doc, const DrawnSides &sides)
{
    QStringList out;
    for (const int side : {0, 1}) {
        const DrawScene *scene = side == 0 ? doc.front : doc.back;
        const QString where = side == 0 ? "front" : "back";
        const DrawnList &m1 = sides[side][Mifare];
        const DrawnList &tag = sides[side][Tag];
        const DrawnList &sle = sides[side][Contact];
        if (scene->m_m1Blocks != m1.blocks || (!m1.isEmpty() && scene->m_m1CardType != m1.type))
            out << QStringLiteral("%1 Mifare type %2: %3").arg(where).arg(scene->m_m1CardType).arg(describe(scene->m_m1Blocks));
        if (scene->m_ntagPages != tag.pages || (!tag.isEmpty() && scene->m_ntagCardType != tag.type))
            out << QStringLiteral("%1 NTAG type %2: %3").arg(where).arg(scene->m_ntagCardType).arg(describe(scene->m_ntagPages));
        const Card4442Data *card = scene->m_pCard4442;
        const QList<NtagPageValue> rows = card ? card->rows : QList<NtagPageValue>();
        if (rows != sle.pages || (!sle.isEmpty() && (card->cardType != sle.type || card->key != sle.pin)))
            out << QStringLiteral("%1 SLE: %2").arg(where).arg(describe(rows));
    }
    return out.join("\n  ");
}

// The boxes a document with these lists shows as it opens, in the order its
// sides are read (the back first): one for each side with a list, naming
// the entries a card of their list's type cannot take.
QStringList boxesOnOpen(const DrawnSides &sides)
{
    QStringList boxes;
    for (const int side : {1, 0}) {
        QStringList notes;
        bool lists = false;
        for (const DrawnList &list : sides[side]) {
            lists = lists || !list.isEmpty();
            if (!list.isEmpty())
                notes << pastTheType(list);
        }
        if (!lists)
            continue;
        boxes << (notes.isEmpty() ? QStringLiteral("File contains smart card write data.")
                                  : QStringLiteral("File contains smart card write data.\nA card of the list's type cannot "
                                                   "take these entries as they stand; a chip job on such a card refuses "
                                                   "the list before it writes anything:\n")
                                        + notes.join('\n'));
    }
    return boxes;
}

template <typename Entry>
QList<int> pageNumbers(const QList<Entry> &list)
{
    QList<int> out;
    for (const Entry &e : list)
        out << e.pageNum;
    return out;
}

QStringList boxTexts()
{
    QStringList texts;
    for (const UiPrompt::Request &request : UiPrompt::history())
        texts << request.text;
    return texts;
}

// Opens the file in a new document; null when it is refused (*told: what
// the operator was told).
std::unique_ptr<CardDocument> loadDocument(const QString &path, QStringList *told)
{
    auto doc = std::make_unique<CardDocument>(false);
    UiPrompt::clearHistory();
    const bool loaded = doc->view->loadFile(path, false);
    *told = boxTexts();
    return loaded ? std::move(doc) : nullptr;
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
    // model of the rules: the file imports exactly when the list is readable
    // and a card of its type takes it; the document opens exactly when the
    // list is readable, refused for the same reason as the file, and where
    // only a card of its type could not take it, it opens and the operator
    // is told the entry the file was refused for; a document that opens shows its own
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
            // The document: what a card of the list's type cannot take is
            // told as it opens, not refused.
            QString error;
            std::unique_ptr<CardDocument> doc = openDocument(documentText(block), &error);
            const bool beyondTheType = expected.startsWith("No card could take");
            QVERIFY2(bool(doc) == (imported || beyondTheType),
                     qPrintable(where + "\n  document: " + error + "\n  file: " + told.text));
            QVERIFY2(imported == expected.isEmpty(), qPrintable(where + "\n  expected: " + expected + "\n  told: " + told.text));
            if (!imported) {
                QCOMPARE(told.text, "Cannot read file " + path + ":\n" + expected + (expected.endsWith('.') ? "" : "."));
                if (beyondTheType) {
                    const QString box = UiPrompt::lastRequest().text;
                    QVERIFY2(box.contains(QLatin1String(kListNames[kind]) + QStringLiteral(": ") + expected.section('\n', 1)),
                             qPrintable(where + "\n  told: " + box));
                } else {
                    QCOMPARE(error, expected);
                }
                refusedFor[expected.startsWith("Two entries")              ? "repeated"
                           : expected.startsWith("Entries of one sector") ? "two keys"
                                                                          : "beyond the type (opened)"]++;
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

    // A document of the build before (an NTAG 213 list holding pages up to
    // 200, an S50 list holding sector 33, an SLE list without its card
    // type) opens with its lists as written, and the operator is told which
    // entries the types cannot take; a write refuses the list before
    // anything is written; a switch of the types mends it, and the document
    // is saved and opens again without a word about the tag.
    void oldDocumentOpensToBeMended()
    {
        const QByteArray lists = ChipEntries::complete(
            "<M1Sectors M1Type=\"0\"><M1Block SectorID=\"1\" BlockID=\"0\" IsWrite=\"1\" data=\"" + QByteArray(32, '1') + "\"/>"
            "<M1Block SectorID=\"33\" BlockID=\"0\" IsWrite=\"1\" data=\"" + QByteArray(32, '3') + "\"/></M1Sectors>"
            "<NtagPages NtagCardType=\"0\"><NTagPageData PageNum=\"4\" IsWrite=\"1\" data=\"04040404\"/>"
            "<NTagPageData PageNum=\"100\" IsWrite=\"1\" data=\"64646464\"/>"
            "<NTagPageData PageNum=\"200\" IsWrite=\"1\" data=\"C8C8C8C8\"/></NtagPages>"
            "<Pages4442 Key4442=\"FFFFFF\"><NTagPageData PageNum=\"2\" IsWrite=\"1\" data=\"" + QByteArray(32, '2') + "\"/></Pages4442>",
            {"CardType4442"});
        QString error;
        std::unique_ptr<CardDocument> doc = openDocument(documentText(lists), &error);
        QVERIFY2(doc, qPrintable(error));
        QCOMPARE(boxTexts(), QStringList{"File contains smart card write data.\nA card of the list's type cannot take these "
                                         "entries as they stand; a chip job on such a card refuses the list before it writes "
                                         "anything:\n"
                                         "Mifare write list: Sector 33, Block 0: An S50(1K) has sectors 0 to 15.\n"
                                         "NTAG write list: Page 100: An NTAG 213 has pages 0 to 44.\n"
                                         "NTAG write list: Page 200: An NTAG 213 has pages 0 to 44."});
        QCOMPARE(doc->front->m_m1CardType, 0);
        QCOMPARE(doc->front->m_m1Blocks.size(), 2);
        QCOMPARE(doc->front->m_ntagCardType, 0);
        QCOMPARE(pageNumbers(doc->front->m_ntagPages), (QList<int>{4, 100, 200}));
        QCOMPARE(doc->front->m_pCard4442->cardType, 0);
        QCOMPARE(pageNumbers(doc->front->m_pCard4442->rows), QList<int>{2});

        // The write refuses the list before anything is written.
        Dcrf32Control::placeCard(VirtualCard::factory(VirtualCard::Ntag213));
        const QJsonObject before = Dcrf32Control::card().toJson();
        UiPrompt::clearHistory();
        {
            NtagDialog ntag({});
            ntag.setScene(doc->front);
            QCOMPARE(ntag.cardType(), 0);
            QCOMPARE(ntag.writeList(), doc->front->m_ntagPages);
            ntag.onBtnWriteToCard();
            QVERIFY2(UiPrompt::lastRequest().text.contains("Page 100: The tag in the station has pages 0 to 44."),
                     qPrintable(UiPrompt::lastRequest().text));
            QCOMPARE(Dcrf32Control::card().toJson(), before);
            // Mended: a tag type that has those pages keeps the list whole.
            ntag.setCardType(2);
            QCOMPARE(ntag.writeList(), doc->front->m_ntagPages);
        }
        QCOMPARE(doc->front->m_ntagCardType, 2);
        const QString path = TestHarness::makeFolder("olddocument") + "/card.tmb";
        QVERIFY(doc->view->saveFile(path));
        QStringList told;
        std::unique_ptr<CardDocument> reopened = loadDocument(path, &told);
        QVERIFY(reopened);
        QCOMPARE(told, QStringList{"File contains smart card write data.\nA card of the list's type cannot take these "
                                   "entries as they stand; a chip job on such a card refuses the list before it writes "
                                   "anything:\n"
                                   "Mifare write list: Sector 33, Block 0: An S50(1K) has sectors 0 to 15."});
        QCOMPARE(reopened->front->m_ntagPages, doc->front->m_ntagPages);
        QCOMPARE(reopened->front->m_ntagCardType, 2);
        QCOMPARE(reopened->front->m_m1Blocks, doc->front->m_m1Blocks);

        // A write-list file without its card type is of the first type too.
        const QString listPath = TestHarness::makeFolder("notype") + "/list.xml";
        QVERIFY(TestHarness::writeFile(
            listPath, ChipEntries::complete("<NtagPages><NTagPageData PageNum=\"5\" IsWrite=\"1\" data=\"05050505\"/></NtagPages>",
                                            {"NtagCardType"})));
        NtagDialog importer({});
        importer.setCardType(2);
        UiPrompt::queueReply(UiPrompt::Reply::file(listPath));
        importer.onBtnImportToList();
        QCOMPARE(importer.cardType(), 0);
        QCOMPARE(pageNumbers(importer.writeList()), QList<int>{5});
    }

    // A list that names sector 1 block 0 twice, put on the side through the
    // scene, is not saved: the operator is told the side, the list and the
    // entry, and the old file stays whole. Mended, it is saved and opens.
    void saveRefusesWhatOpenRefuses()
    {
        const QString folder = TestHarness::makeFolder("refusedchiplist");
        const QString path = folder + "/card.tmb";
        const QByteArray old = "the old document, whole";
        QVERIFY(TestHarness::writeFile(path, old));
        CardDocument doc;
        doc.front->m_m1Blocks = {ChipEntries::m1Block(1, 0, QString(32, 'A')), ChipEntries::m1Block(1, 1, QString(32, 'B')),
                                 ChipEntries::m1Block(1, 0, QString(32, 'C'))};
        UiPrompt::clearHistory();
        QVERIFY(!doc.view->saveFile(path));
        QCOMPARE(UiPrompt::lastRequest().text,
                 "Cannot write file " + path + ":\nThe document would not open again: Front side, Mifare write list: "
                 "Two entries name the same block (SectorID=1, BlockID=0); nothing was written.");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"card.tmb"});

        doc.front->m_m1Blocks.removeLast();
        QVERIFY(doc.view->saveFile(path));
        QStringList told;
        std::unique_ptr<CardDocument> reopened = loadDocument(path, &told);
        QVERIFY(reopened);
        QCOMPARE(told, QStringList{"File contains smart card write data."});
        QCOMPARE(reopened->front->m_m1Blocks, doc.front->m_m1Blocks);
    }

    // Documents with chip lists of every shape, put on their sides or
    // written as the builds before wrote them, saved and opened again. The
    // oracle, a model of the lists' rules: a side's lists are saved exactly
    // when each is readable (one entry for each block, page or row, one key
    // for each sector, every entry on some card with settings of 0 or 1, a
    // card type of the kind's); then the document opens with the same lists
    // and types, and the boxes it shows name exactly the entries a card of
    // their list's type cannot take. A save refused names the side, the
    // list and the entry, and leaves the old file as it was. An old
    // document's text (entries past its type, no card type, no PIN) opens
    // exactly when its lists are readable, refused for the first reason in
    // the order it is read, and is saved and opens again unchanged.
    void savedDocumentsOpen()
    {
        const QString folder = TestHarness::makeFolder("saveddocuments");
        const QString path = folder + "/card.tmb";
        const QByteArray old = "the old document, whole";
        QRandomGenerator random(seedOf(79004));
        const int rounds = roundsOf(60);
        QMap<QString, int> faults;
        int saved = 0, refusedAtSave = 0, opened = 0, refusedAtOpen = 0, told = 0;
        for (int round = 0; round < rounds; ++round) {
            const bool asText = random.bounded(2);
            DrawnSides sides;
            for (const int side : {0, 1}) {
                for (const Kind kind : {Mifare, Tag, Contact}) {
                    sides[side][kind].kind = kind;
                    if (random.bounded(side == 0 ? 3 : 5) < (side == 0 ? 2 : 1))
                        sides[side][kind] = drawList(random, kind, asText, &faults);
                }
            }
            // The first list that is not readable, in the order of a save
            // (front, then back) and of an open (as the text holds them).
            auto firstUnreadable = [&sides](const QList<int> &order, int *at, Kind *kindAt) {
                for (const int side : order) {
                    for (const DrawnList &list : sides[side]) {
                        const QString reason = list.isEmpty() ? QString() : unreadable(list);
                        if (!reason.isEmpty()) {
                            *at = side;
                            *kindAt = list.kind;
                            return reason;
                        }
                    }
                }
                return QString();
            };
            int side = 0;
            Kind kind = Mifare;
            const QString where = QStringLiteral("round %1 (%2)").arg(round).arg(asText ? "text" : "sides");
            std::unique_ptr<CardDocument> doc;
            if (asText) {
                const QByteArray text = documentWith(sides);
                const QString reason = firstUnreadable({1, 0}, &side, &kind);
                QString error;
                UiPrompt::clearHistory();
                doc = openDocument(text, &error);
                QVERIFY2(bool(doc) == reason.isEmpty(),
                         qPrintable(where + ": " + QString::fromUtf8(text) + "\n  expected: " + reason + "\n  error: " + error));
                if (!doc) {
                    QVERIFY2(error == reason, qPrintable(where + ": " + QString::fromUtf8(text) + "\n  expected: " + reason
                                                         + "\n  error: " + error));
                    ++refusedAtOpen;
                    continue;
                }
                ++opened;
                QCOMPARE(boxTexts(), boxesOnOpen(sides));
                const QString differ = listsDiffer(*doc, sides);
                QVERIFY2(differ.isEmpty(), qPrintable(where + ": " + QString::fromUtf8(text) + "\n  opened: " + differ));
            } else {
                doc = std::make_unique<CardDocument>();
                putLists(doc.get(), sides);
            }
            const QString reason = firstUnreadable({0, 1}, &side, &kind);
            QVERIFY(TestHarness::writeFile(path, old));
            UiPrompt::clearHistory();
            const bool written = doc->view->saveFile(path);
            QVERIFY2(written == reason.isEmpty(), qPrintable(where + "\n  expected: " + reason + "\n  told: "
                                                            + UiPrompt::lastRequest().text));
            if (!written) {
                QCOMPARE(UiPrompt::lastRequest().text,
                         QStringLiteral("Cannot write file %1:\nThe document would not open again: %2, %3: %4; nothing was "
                                        "written.")
                             .arg(path, side == 0 ? "Front side" : "Back side", kListNames[kind], reason));
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), old);
                ++refusedAtSave;
                continue;
            }
            ++saved;
            QStringList boxes;
            std::unique_ptr<CardDocument> reopened = loadDocument(path, &boxes);
            QVERIFY2(reopened, qPrintable(where + ": " + boxes.join('\n')));
            QCOMPARE(boxes, boxesOnOpen(sides));
            const QString differ = listsDiffer(*reopened, sides);
            QVERIFY2(differ.isEmpty(), qPrintable(where + "\n  reopened: " + differ));
            told += boxes.filter("cannot take these entries").size();
        }
        QStringList drawn;
        for (auto it = faults.cbegin(); it != faults.cend(); ++it)
            drawn << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        qInfo("Rounds %d: %d saved and opened again (%d boxes naming entries past the type), %d refused at save; "
              "old texts: %d opened, %d refused; drawn: %s",
              rounds, saved, told, refusedAtSave, opened, refusedAtOpen, qPrintable(drawn.join("; ")));
        QVERIFY(saved > 0 && refusedAtSave > 0 && opened > 0 && refusedAtOpen > 0 && told > 0);
    }

    void cleanupTestCase() { m_sharedDialogs.clear(); }

private:
    std::map<int, std::unique_ptr<WriteListDialog>> m_sharedDialogs;
};

TOMBRA_TEST_MAIN(TestChipListDocuments)
#include "tst_chiplistdocuments.moc"
