// The write-list files of the Mifare, NTAG and SLE4442/4428 dialogs: any
// file imported into each dialog leaves a list whose entries all lie on a
// card of the dialog's kind and fit the largest such card, and a list that
// was read exports and imports again unchanged. Every sector, block, page
// and row number of the list is written as such in the file. A file of the
// dialog's kind that holds an element other than the list's entries (a
// damaged entry name, another case, a wrapper), or whose root or entry holds
// an attribute it does not know (a damaged name, another case, a control
// character inside a name) or lacks one its writer always writes, is
// refused: the list stays, and the operator is told.

#include "ChipNumbers.h"
#include "FuzzApplication.h"
#include "support/TestHarness.h"

#include "core/UiPrompt.h"
#include "smartcardui/Card4442Dialog.h"
#include "smartcardui/MifareDialog.h"
#include "smartcardui/NtagDialog.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString s_folder;

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::abort();
}

// Imports the file, answering Yes to the question a non-empty list asks.
template <typename Dialog>
void importInto(Dialog *dialog, const QString &path)
{
    if (!dialog->writeList().isEmpty())
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
    UiPrompt::queueReply(UiPrompt::Reply::file(path));
    dialog->onBtnImportToList();
}

// What the dialog read exports and imports again unchanged.
template <typename Dialog>
void roundTrip(Dialog *dialog, const QString &name)
{
    const auto before = dialog->writeList();
    const QString path = s_folder + QLatin1Char('/') + name + QStringLiteral(".xml");
    UiPrompt::queueReply(UiPrompt::Reply::file(path));
    dialog->onBtnExportToFile();
    importInto(dialog, path);
    if (dialog->writeList() != before)
        fail("A list did not read back as it was written", name);
}

// Whether the input is whole XML whose root is `root` and which holds an
// element, at any depth below it, that is not named `entry`.
bool holdsForeignElement(const QByteArray &xml, const QString &root, const QString &entry)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != root)
        return false;
    bool foreign = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != entry)
            foreign = true;
    }
    return foreign && !reader.hasError();
}

// The attributes the writer always writes for an element, and those it
// may add.
struct Attributes
{
    QStringList required;
    QStringList optional;
};

// Whether the input is whole XML whose root is `root` and whose root, or an
// element named `entry` at any depth below it, holds an attribute that is
// not one of its own or lacks one of the required.
bool holdsDamagedAttributes(const QByteArray &xml, const QString &root, const Attributes &rootAttributes,
                            const QString &entry, const Attributes &entryAttributes)
{
    auto damaged = [](const QXmlStreamAttributes &attrs, const Attributes &own) {
        for (const QXmlStreamAttribute &a : attrs) {
            const QString name = a.qualifiedName().toString();
            if (!own.required.contains(name) && !own.optional.contains(name))
                return true;
        }
        for (const QString &name : own.required) {
            if (!attrs.hasAttribute(name))
                return true;
        }
        return false;
    };
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.qualifiedName() != root)
        return false;
    bool found = damaged(reader.attributes(), rootAttributes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.qualifiedName() == entry
            && damaged(reader.attributes(), entryAttributes))
            found = true;
    }
    return found && !reader.hasError();
}

bool written(const QSet<qint64> &numbers, const BlockValue &entry)
{
    return numbers.contains(entry.sector) && numbers.contains(entry.block);
}

bool written(const QSet<qint64> &numbers, const NtagPageValue &entry)
{
    return numbers.contains(entry.pageNum);
}

template <typename Dialog, typename InRange>
void check(Dialog *dialog, const QString &input, const QSet<qint64> &numbers, const QString &name, int maxEntries,
           bool foreign, bool damagedAttributes, InRange inRange)
{
    // Questions the import asks (entries that lock a card) are answered No.
    const auto before = dialog->writeList();
    UiPrompt::clearHistory();
    importInto(dialog, input);
    const bool toldCannotRead =
        !UiPrompt::history().isEmpty() && UiPrompt::lastRequest().text.startsWith(QStringLiteral("Cannot read file"));
    if (foreign) {
        if (dialog->writeList() != before)
            fail("A file holding an element that is no entry was taken", name);
        if (!toldCannotRead)
            fail("A file holding an element that is no entry was refused without a word", name);
    }
    if (damagedAttributes) {
        if (dialog->writeList() != before)
            fail("A file holding an attribute that is not its own, or lacking one, was taken", name);
        if (!toldCannotRead)
            fail("A file holding an attribute that is not its own, or lacking one, was refused without a word", name);
    }
    if (dialog->writeList().size() > maxEntries)
        fail("More entries than a card can take", name);
    // A list the file replaced holds only numbers the file writes.
    const bool replaced = dialog->writeList() != before;
    for (const auto &entry : dialog->writeList()) {
        if (!inRange(entry))
            fail("An entry outside the card", name);
        if (replaced && !written(numbers, entry))
            fail("An entry's number is not written in the file (sector 0 or page 0 by accident?)", name);
    }
    roundTrip(dialog, name);
    UiPrompt::clearHistory();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    s_folder = TestHarness::makeFolder(QStringLiteral("writelist"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = s_folder + QStringLiteral("/input.xml");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("Cannot write the input file", input);
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // One dialog of each kind for the whole run, as an operator keeps
    // importing into an open dialog (and the rows are built only once).
    static auto *m1 = new MifareDialog({QStringLiteral("Id")});
    static auto *ntag = new NtagDialog({QStringLiteral("Id")});
    static auto *sle = new Card4442Dialog({QStringLiteral("Id")});
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QSet<qint64> numbers = chipNumbersWritten(bytes);
    const QString page = QStringLiteral("NTagPageData");
    // What the writers write, which the oracle lists apart from the reader.
    const Attributes block{{"SectorID", "BlockID", "KeyType", "Key", "SourceType", "IsWrite", "data", "dbColumn"},
                           {"MayLock"}};
    const Attributes pageAttributes{{"PageNum", "SourceType", "IsWrite", "data", "dbColumn"}, {"MayLock"}};
    check(m1, input, numbers, QStringLiteral("m1"), 256,
          holdsForeignElement(bytes, QStringLiteral("M1Sectors"), QStringLiteral("M1Block")),
          holdsDamagedAttributes(bytes, QStringLiteral("M1Sectors"), {{"M1Type"}, {}}, QStringLiteral("M1Block"), block),
          [](const BlockValue &e) { return e.inRange(); });
    check(ntag, input, numbers, QStringLiteral("ntag"), NtagPageValue::MaxNtagPage + 1,
          holdsForeignElement(bytes, QStringLiteral("NtagPages"), page),
          holdsDamagedAttributes(bytes, QStringLiteral("NtagPages"), {{"NtagCardType"}, {}}, page, pageAttributes),
          [](const NtagPageValue &e) { return e.isNtagPage(); });
    check(sle, input, numbers, QStringLiteral("sle"), 65, holdsForeignElement(bytes, QStringLiteral("Pages4442"), page),
          holdsDamagedAttributes(bytes, QStringLiteral("Pages4442"), {{"CardType4442", "Key4442"}, {}}, page,
                                 pageAttributes),
          [](const NtagPageValue &e) { return e.isContactRow(); });
    UiPrompt::clearHistory();
    return 0;
}
