// The document side of DrawView: the card document XML, and moving a
// document between the view and its enciphered file.

#include "editor/DrawView.h"

#include "core/AppSettings.h"
#include "core/PackedText.h"
#include "core/SafeFile.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"
#include "core/XmlText.h"
#include "core/DataCipher.h"
#include "database/CheckableTableModel.h"
#include "database/RowProgress.h"
#include "document/DocumentFile.h"
#include "document/ItemFactory.h"
#include "editor/DrawScene.h"
#include "items/AttributeReader.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/PictureData.h"
#include "smartcard/WriteListRecords.h"
#include "smartcard/WriteListRules.h"
#include "items/ItemXmlValues.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUndoStack>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>
#include <cmath>
#include <memory>

using namespace ItemXmlValues;

namespace {

const QString kFileGroup = QStringLiteral("File");
constexpr int kMaxRecentFiles = 5;
constexpr int kMagTrackKind = 6;
constexpr int kPlainRectType = 3; // QGraphicsRectItem: marker rectangle and handles

// What the rest of a document takes, written as a save writes it now with
// its pictures' texts left out.
PictureData::Rest measureRest(DrawView *view)
{
    const PictureData::TextsLeftOut left;
    PictureData::Rest rest;
    rest.text = view->documentXml(view->cardSide());
    return rest;
}

// A closing view asks to save its changes, and the room of pictures is
// judged with the rest of the document: set when this layer is loaded.
[[maybe_unused]] const bool kCloseQuestionSet = [] {
    DrawView::setCloseQuestion([](DrawView *view) { return view->maybeSave(); });
    DrawView::setRestMeasure(measureRest);
    return true;
}();

// The chip list blocks a side holds after its items.
bool isChipListElement(const QStringRef &name)
{
    return name == QLatin1String("M1Sectors") || name == QLatin1String("NtagPages")
           || name == QLatin1String("Pages4442");
}

// A chip list of a document is read and checked by the rules that make a
// list readable, the same as a write-list file's: a list that is not
// refuses the document, for the same reason, naming the entry. No entry is
// dropped or changed without a word. Whether a card of the list's type
// takes it belongs to writing: the list is taken as written, and the
// operator is told (chipListNotes).
bool readChipList(QXmlStreamReader *reader, WriteListRules::Kind kind, WriteListRules::Block *block)
{
    const WriteListReading reading = WriteListRules::readBlock(reader, kind, block);
    if (reading.result == WriteListReading::Ok)
        return true;
    if (!reader->hasError())
        reader->raiseError(reading.reason(*reader));
    return false;
}

// A chip list of a side as a block of its kind; empty when the side has
// none (an empty list is neither saved nor read).
WriteListRules::Block chipList(const DrawScene *scene, WriteListRules::Kind kind)
{
    WriteListRules::Block block;
    switch (kind) {
    case WriteListRules::Mifare:
        block.cardType = scene->m_m1CardType;
        block.blocks = scene->m_m1Blocks;
        break;
    case WriteListRules::Tag:
        block.cardType = scene->m_ntagCardType;
        block.pages = scene->m_ntagPages;
        break;
    case WriteListRules::Contact:
        if (const Card4442Data *card = scene->m_pCard4442) {
            block.cardType = card->cardType;
            block.pin = card->key;
            block.pages = card->rows;
        }
        break;
    }
    return block;
}

// The entries of a side's chip list of this kind that a card of its type
// cannot take, named with the list, for the operator who opens it.
QStringList chipListNotes(const DrawScene *scene, WriteListRules::Kind kind)
{
    QStringList notes;
    for (const QString &entry : WriteListRules::unwritableEntries(kind, chipList(scene, kind)))
        notes << QStringLiteral("%1: %2").arg(WriteListRules::listName(kind), entry);
    return notes;
}

// Why a chip list of the document would not be read back as it is held,
// naming the side, the list and the entry ("Front side, NTAG write list:
// Two entries name the same block (PageNum=5)"); empty when every list
// would. Open refuses such a list, so save does too.
QString unreadableChipList(const DrawView *view)
{
    for (const int side : {1, 2}) {
        const auto *scene = qobject_cast<const DrawScene *>(view->sideScene(side));
        if (!scene || (side == 2 && scene == view->sideScene(1)))
            continue;
        for (const WriteListRules::Kind kind : {WriteListRules::Mifare, WriteListRules::Tag, WriteListRules::Contact}) {
            const WriteListRules::Block block = chipList(scene, kind);
            if (block.blocks.isEmpty() && block.pages.isEmpty())
                continue;
            const WriteListReading reading = WriteListRules::checkReadable(kind, block);
            if (reading.result != WriteListReading::Ok) {
                return QStringLiteral("%1, %2: %3")
                    .arg(side == 2 ? tr_("Back side") : tr_("Front side"), WriteListRules::listName(kind),
                         reading.reason());
            }
        }
    }
    return QString();
}

// The bytes the pictures of both sides store in the document.
QList<QByteArray> storedPictures(const DrawView *view)
{
    const QGraphicsScene *front = view->sideScene(1);
    const QGraphicsScene *back = view->sideScene(2);
    QList<QByteArray> pictures = PictureData::storedPictures(front);
    if (back != front)
        pictures += PictureData::storedPictures(back);
    return pictures;
}

// The pictures of a document that take the most room in its file (packed,
// or in its text when the text is what is too long), largest first, for a
// save refused for its size ("; its largest pictures: "Photo" 20.1 MiB,
// ..."); empty without pictures of their own bytes.
QString largestPictures(const DrawView *view, bool text = false)
{
    QList<QPair<qint64, QString>> sizes;
    for (const int side : {1, 2}) {
        const QGraphicsScene *scene = view->sideScene(side);
        if (!scene || (side == 2 && scene == view->sideScene(1)))
            continue;
        const QList<QGraphicsItem *> items = scene->items();
        for (QGraphicsItem *item : items) {
            if (item->type() != GraphicsItem::Type)
                continue;
            if (auto *picture = qobject_cast<GraphicsPixmapItem *>(static_cast<GraphicsItem *>(item))) {
                const QByteArray bytes = picture->storedBytes();
                if (!bytes.isEmpty())
                    sizes.append({text ? PictureData::textInFile(bytes) : PictureData::roomInFile(bytes),
                                  picture->objectName()});
            }
        }
    }
    if (sizes.isEmpty())
        return QString();
    std::sort(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList named;
    for (int i = 0; i < sizes.size() && i < 3; ++i)
        named << QStringLiteral("\"%1\" %2 MiB").arg(sizes.at(i).second, DocumentFile::mebibytes(sizes.at(i).first));
    return QStringLiteral("; %1 %2").arg(tr_("its largest pictures:"), named.join(QStringLiteral(", ")));
}

// What the pictures of a document just read say about their files (one that
// cannot be read, or holds another picture than the document's own), one
// line each; empty when none says anything.
QStringList pictureNotes(const DrawView *view)
{
    QStringList notes;
    for (const int side : {1, 2}) {
        const QGraphicsScene *scene = view->sideScene(side);
        if (!scene || (side == 2 && scene == view->sideScene(1)))
            continue;
        const QList<QGraphicsItem *> items = scene->items(Qt::AscendingOrder);
        for (QGraphicsItem *item : items) {
            if (item->type() != GraphicsItem::Type)
                continue;
            if (auto *picture = qobject_cast<GraphicsPixmapItem *>(static_cast<GraphicsItem *>(item))) {
                if (!picture->pictureNote().isEmpty())
                    notes << QStringLiteral("\"%1\": %2.").arg(picture->objectName(), picture->pictureNote());
            }
        }
    }
    return notes;
}

// Why a reader refused a text, without a final full stop: the reader's own
// reason (too deep a nesting, no card document, a chip list), else the
// XML's fault and where it lies.
QString readFailure(const QXmlStreamReader &reader)
{
    if (reader.error() == QXmlStreamReader::CustomError)
        return reader.errorString();
    QString fault = reader.errorString();
    if (fault.endsWith(QLatin1Char('.')))
        fault.chop(1);
    return tr_("The text is no well-formed card document: %1 (line %2, column %3)")
        .arg(fault)
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

} // namespace

// ---------------------------------------------------------------------------
// Writing

QByteArray DrawView::documentXml(QString *unwritable)
{
    return documentXml(cardSide(), unwritable);
}

QByteArray DrawView::documentXml(int shownSide, QString *unwritable)
{
    QByteArray out;
    XmlText::Problem problem;
    const bool written = XmlText::write(&out, [this, shownSide](QXmlStreamWriter *writer) {
        writer->setAutoFormatting(true);
        writer->writeStartDocument();
        writer->writeDTD(QStringLiteral("<!DOCTYPE TOMBRA>"));
        writer->writeStartElement(QStringLiteral("view"));

        const DrawScene *shown = qobject_cast<DrawScene *>(sideScene(shownSide));
        const QRectF rect = shown ? shown->sceneRect() : (scene() ? scene()->sceneRect() : QRectF());
        writer->writeAttribute(QStringLiteral("width"), number(rect.width()));
        writer->writeAttribute(QStringLiteral("height"), number(rect.height()));
        // A binding that could not be opened when the document was is
        // written as it was read.
        const DBControl::Stored binding = m_dbControl.stored();
        if (binding.sourceType >= 0) {
            writer->writeAttribute(QStringLiteral("DbType"), QString::number(binding.sourceType));
            XmlText::writeAttribute(writer, QStringLiteral("DbTableName"), binding.tableName);
            XmlText::writeAttribute(writer, QStringLiteral("DbSelectDSN"), binding.connectString);
        }
        if (shown) {
            writer->writeAttribute(QStringLiteral("DocDpiX"), number(shown->dpiX()));
            writer->writeAttribute(QStringLiteral("DocDpiY"), number(shown->dpiY()));
            writer->writeAttribute(QStringLiteral("Layout"), QString::number(int(shown->cardDirection())));
            writer->writeAttribute(QStringLiteral("CardType"), QString::number(shown->cardType()));
        }

        // The side shown goes last, so the document opens on it.
        writeSide(shownSide == 2 ? 1 : 2, writer);
        writeSide(shownSide, writer);

        writer->writeEndElement();
        writer->writeEndDocument();
    }, &problem);
    if (!written && unwritable)
        *unwritable = problem.describe();
    return out;
}

void DrawView::writeSide(int side, QXmlStreamWriter *writer)
{
    writer->writeStartElement(QStringLiteral("Scene"));
    writer->writeAttribute(QStringLiteral("side"), QString::number(side));
    if (DrawScene *scene = qobject_cast<DrawScene *>(sideScene(side))) {
        const QList<QGraphicsItem *> items = scene->items(Qt::AscendingOrder);
        for (QGraphicsItem *item : items) {
            // Members of a group are written inside their group's element.
            if (item->type() == kPlainRectType || item->parentItem())
                continue;
            if (item->type() == GraphicsItem::Type)
                static_cast<GraphicsItem *>(item)->writeXml(writer);
            else if (item->type() == GraphicsItemGroup::Type)
                static_cast<GraphicsItemGroup *>(item)->writeXml(writer);
        }
        writeM1Sectors(scene, writer);
        writeNtagPages(scene, writer);
        write4442Pages(scene, writer);
    }
    writer->writeEndElement();
}

void DrawView::writeM1Sectors(DrawScene *scene, QXmlStreamWriter *writer)
{
    if (scene->m_m1Blocks.isEmpty())
        return;
    writer->writeStartElement(QStringLiteral("M1Sectors"));
    writer->writeAttribute(QStringLiteral("M1Type"), QString::number(scene->m_m1CardType));
    for (const BlockValue &entry : qAsConst(scene->m_m1Blocks))
        entry.writeXml(writer);
    writer->writeEndElement();
}

void DrawView::writeNtagPages(DrawScene *scene, QXmlStreamWriter *writer)
{
    if (scene->m_ntagPages.isEmpty())
        return;
    writer->writeStartElement(QStringLiteral("NtagPages"));
    writer->writeAttribute(QStringLiteral("NtagCardType"), QString::number(scene->m_ntagCardType));
    for (const NtagPageValue &entry : qAsConst(scene->m_ntagPages))
        entry.writeXml(writer);
    writer->writeEndElement();
}

void DrawView::write4442Pages(DrawScene *scene, QXmlStreamWriter *writer)
{
    const Card4442Data *card = scene->m_pCard4442;
    if (!card || card->rows.isEmpty())
        return;
    writer->writeStartElement(QStringLiteral("Pages4442"));
    writer->writeAttribute(QStringLiteral("CardType4442"), QString::number(card->cardType));
    XmlText::setPlace(QStringLiteral("Pages4442"));
    XmlText::writeAttribute(writer, QStringLiteral("Key4442"), card->key);
    for (const NtagPageValue &row : card->rows)
        row.writeXml(writer);
    writer->writeEndElement();
}

// ---------------------------------------------------------------------------
// Reading

// The state of reading the items of one side: how deep in groups the reader
// is, and the items read at each open level that are not yet in a group or
// in the scene.
struct DrawView::ItemReading
{
    DrawScene *scene = nullptr;
    int depth = 0;
    QList<QList<QGraphicsItem *> *> open;
    // The chip list entries read that a card of their list's type cannot
    // take (chipListNotes).
    QStringList unwritable;
    // The name of the group of the side being read ("" for none, or one
    // without a name): the group the operator sees of all it holds.
    QString topGroup;
};

bool DrawView::readDocument(QXmlStreamReader *reader)
{
    // Reading a document changes no setting: its card setup and its items'
    // looks are its own, never the next new document's.
    const DrawScene::SettingsKept kept;
    return readView(reader);
}

bool DrawView::opensAsDocument(const QByteArray &xml, QString *reason)
{
    bool opens = false;
    {
        // A document as the main window makes one, read as a file is.
        QObject owner;
        auto *front = new DrawScene(&owner);
        auto *back = new DrawScene(&owner);
        back->setCardSide(2);
        DrawView view(front);
        view.setBackScene(back);
        front->updateCardRect();
        back->updateCardRect();
        view.m_bCheckOnly = true;
        QXmlStreamReader reader(xml);
        opens = view.readDocument(&reader);
        if (!opens && reason)
            *reason = readFailure(reader);
    }
    return opens;
}

bool DrawView::readView(QXmlStreamReader *reader)
{
    if (!reader->readNextStartElement() || reader->name() != QLatin1String("view")) {
        if (!reader->hasError())
            reader->raiseError(tr_("The file is not a card document"));
        return false;
    }

    const QXmlStreamAttributes attrs = reader->attributes();
    const int width = attrs.value(QLatin1String("width")).toInt();
    const int height = attrs.value(QLatin1String("height")).toInt();
    const double dpiX = attrs.value(QLatin1String("DocDpiX")).toDouble();
    const double dpiY = attrs.value(QLatin1String("DocDpiY")).toDouble();
    const DrawScene::CardDirection layout =
        DrawScene::cardDirectionFrom(attrs.value(QLatin1String("Layout")).toInt());
    const unsigned cardType = attrs.value(QLatin1String("CardType")).toUInt();

    DrawScene *front = frontScene();
    DrawScene *back = backScene();
    for (DrawScene *side : {front, back}) {
        if (side)
            side->setSceneRect(0, 0, width, height);
    }
    // A bound document opens its data source again; older documents have
    // no binding. The binding reports its own failures.
    if (attrs.hasAttribute(QLatin1String("DbType")) && !m_bCheckOnly) {
        m_dbControl.m_tableName = attrs.value(QLatin1String("DbTableName")).toString();
        m_dbControl.m_connectString = attrs.value(QLatin1String("DbSelectDSN")).toString();
        m_dbControl.openStored(attrs.value(QLatin1String("DbType")).toInt());
    }
    // The card rectangle follows the resolution and orientation, not the
    // stored size. A resolution outside 1 to 10000 dpi keeps the side's.
    for (DrawScene *side : {front, back}) {
        if (!side)
            continue;
        side->setDocDpi(dpiX, dpiY);
        side->setCardType(cardType);
        side->setCardDirection(layout);
    }

    readSides(reader);

    if (back) {
        back->setCardType(cardType);
        pushDbStateToScene(back);
    }
    return !reader->hasError();
}

void DrawView::readSides(QXmlStreamReader *reader)
{
    int side = 1;
    while (reader->readNextStartElement()) {
        if (reader->name() != QLatin1String("Scene")) {
            reader->skipCurrentElement();
            continue;
        }
        side = reader->attributes().value(QLatin1String("side")).toInt();
        DrawScene *target = (side == 2) ? backScene() : frontScene();
        if (target)
            readSide(target, reader);
        else
            reader->skipCurrentElement();
    }
    setCardSide(side);
}

void DrawView::readSide(DrawScene *scene, QXmlStreamReader *reader)
{
    bool chipData = false;
    ItemReading state;
    state.scene = scene;
    readItems(state, reader, &chipData);
    if (!chipData || reader->hasError() || m_bCheckOnly)
        return;
    if (state.unwritable.isEmpty()) {
        UiPrompt::information(this, tr_("Load File"), tr_("File contains smart card write data."));
        return;
    }
    // The list opens as written, to be mended; a chip job refuses these
    // entries before it writes anything.
    UiPrompt::warning(this, tr_("Load File"),
                      QStringLiteral("%1\n%2\n%3")
                          .arg(tr_("File contains smart card write data."),
                               tr_("A card of the list's type cannot take these entries as they stand; a chip job "
                                   "on such a card refuses the list before it writes anything:"),
                               state.unwritable.join(QLatin1Char('\n'))));
}

QGraphicsItem *DrawView::readGroup(ItemReading &state, QXmlStreamReader *reader)
{
    const QXmlStreamAttributes attributes = reader->attributes();
    if (state.depth == 0)
        state.topGroup = attributes.value(QLatin1String("ObjectName")).toString();
    if (state.depth >= MaxGroupDepth) {
        // Named as the operator sees it: the group on the card that holds
        // the nesting (a group inside another is never picked alone).
        reader->raiseError(state.topGroup.isEmpty()
                               ? tr_("The document nests groups more than %1 deep").arg(MaxGroupDepth)
                               : tr_("The group \"%1\" nests groups more than %2 deep")
                                     .arg(state.topGroup)
                                     .arg(MaxGroupDepth));
        return nullptr;
    }
    ++state.depth;
    const QList<QGraphicsItem *> children = readItems(state, reader, nullptr);
    --state.depth;
    // The members are in no scene yet: a failed read frees them here.
    if (reader->hasError()) {
        qDeleteAll(children);
        return nullptr;
    }
    // Built bottom-up, outside the scene: the finished top-level item enters
    // the scene once, with all it holds.
    return GraphicsItemGroup::fromElement(children, attributes, state.depth == 0);
}

QList<QGraphicsItem *> DrawView::readItems(ItemReading &state, QXmlStreamReader *reader, bool *chipData)
{
    DrawScene *scene = state.scene;
    QList<QGraphicsItem *> read;
    state.open.append(&read);
    int stacking = 0;
    while (reader->readNextStartElement()) {
        const QStringRef name = reader->name();
        if (isChipListElement(name)) {
            if (!chipData) {
                reader->skipCurrentElement();
                continue;
            }
            *chipData = true;
            WriteListRules::Kind kind = WriteListRules::Contact;
            if (name == QLatin1String("M1Sectors")) {
                kind = WriteListRules::Mifare;
                readM1Sectors(scene, reader);
            } else if (name == QLatin1String("NtagPages")) {
                kind = WriteListRules::Tag;
                readNtagPages(scene, reader);
            } else {
                read4442Pages(scene, reader);
            }
            if (!reader->hasError())
                state.unwritable << chipListNotes(scene, kind);
            continue;
        }

        QGraphicsItem *item = nullptr;
        bool takesNumber = true;
        if (name == QLatin1String("group")) {
            item = readGroup(state, reader);
            if (!item)
                continue;
        } else {
            // A reading that only checks a text builds no item: an item's
            // element never refuses a document (one that does not read is
            // left out), while the text around it, its groups and chip
            // lists are read by the rules an open reads them by.
            if (m_bCheckOnly) {
                reader->skipCurrentElement();
                continue;
            }
            takesNumber = ItemFactory::takesStackingNumber(name.toString());
            item = ItemFactory::readItem(reader, scene->sceneRect(), scene->dpiX());
            if (!item)
                continue;
        }

        // Only the items of the side itself enter the scene here; members
        // wait for their group.
        if (state.depth == 0 && !item->scene())
            scene->addItem(item);
        if (takesNumber)
            item->setZValue(stacking++);
        read.append(item);
        adoptItem(state, item);
    }
    state.open.removeLast();
    return read;
}

void DrawView::adoptItem(ItemReading &state, QGraphicsItem *item)
{
    DrawScene *scene = state.scene;
    QObject *object = nullptr;
    if (item->type() == GraphicsItem::Type)
        object = static_cast<GraphicsItem *>(item);
    else if (item->type() == GraphicsItemGroup::Type)
        object = static_cast<GraphicsItemGroup *>(item);
    if (object && object->objectName().isEmpty())
        object->setObjectName(scene->nextItemName());

    if (item->type() != GraphicsItem::Type)
        return;
    auto *card = static_cast<GraphicsItem *>(item);
    scene->connectItemSignals(card);
    if (card->itemKind() != kMagTrackKind)
        return;
    auto *track = qobject_cast<GraphicsMagTrackItem *>(card);
    if (!track)
        return;
    // The track read last of each name stays. Tracks of this name read
    // before it at an open level (a member of a group still being read, or
    // an item of the side) leave their list before they go, so nothing
    // refers to them any more.
    for (QList<QGraphicsItem *> *level : qAsConst(state.open)) {
        for (int i = level->size() - 1; i >= 0; --i) {
            QGraphicsItem *other = level->at(i);
            if (other == item || other->type() != GraphicsItem::Type)
                continue;
            auto *earlier = qobject_cast<GraphicsMagTrackItem *>(static_cast<GraphicsItem *>(other));
            if (earlier && earlier->objectName() == track->objectName()) {
                level->removeAt(i);
                if (earlier->scene())
                    earlier->scene()->removeItem(earlier);
                delete earlier;
            }
        }
    }
    track->removeDuplicateTracks(scene);
}

// A document's chip lists and card types are its own: reading one changes
// no setting, and no other document.
void DrawView::readM1Sectors(DrawScene *scene, QXmlStreamReader *reader)
{
    WriteListRules::Block block;
    if (!readChipList(reader, WriteListRules::Mifare, &block))
        return;
    scene->m_m1CardType = block.cardType;
    scene->m_m1Blocks = block.blocks;
}

void DrawView::readNtagPages(DrawScene *scene, QXmlStreamReader *reader)
{
    WriteListRules::Block block;
    if (!readChipList(reader, WriteListRules::Tag, &block))
        return;
    scene->m_ntagCardType = block.cardType;
    scene->m_ntagPages = block.pages;
}

void DrawView::read4442Pages(DrawScene *scene, QXmlStreamReader *reader)
{
    WriteListRules::Block block;
    if (!readChipList(reader, WriteListRules::Contact, &block))
        return;
    if (!scene->m_pCard4442)
        scene->m_pCard4442 = new Card4442Data;
    scene->m_pCard4442->cardType = block.cardType;
    scene->m_pCard4442->key = block.pin;
    scene->m_pCard4442->rows = block.pages;
}

// ---------------------------------------------------------------------------
// File operations

QByteArray DrawView::cryptDocument(const QByteArray &data, bool encipher)
{
    return DataCipher::cryptDocument(data, encipher);
}

void DrawView::newFile()
{
    m_bUntitled = true;
    m_heldFile.release();
    const int n = s_nUntitledCount++;
    m_strFilePath = QStringLiteral("%1%2.%3").arg(tr_("Document")).arg(n).arg(fileExtension());
    updateWindowTitle(documentName() + QStringLiteral("[*]"));
}

void DrawView::setCurrentFile(const QString &path)
{
    takeFile(path);
    m_bModified = false;
    if (m_pUndoStack)
        m_pUndoStack->setClean();
    setWindowModified(false);
}

void DrawView::fileSaved(const QString &path, const ChangeCount &begun, const QByteArray &xml, int side)
{
    takeFile(path);
    // Whatever happened while the save waited (an undo, an edit, a print
    // job's end that advanced a counter), the document is saved when it
    // still reads as the text written.
    if (m_changes == begun || documentXml(side) == xml) {
        m_bModified = false;
        if (m_pUndoStack)
            m_pUndoStack->setClean();
    } else {
        // The file holds the document as it was when the save began: a
        // step taken since leaves no state of the stack that the file
        // holds for certain, and a change marked since stays marked.
        if (m_pUndoStack) {
            if (m_changes.steps != begun.steps)
                m_pUndoStack->resetClean();
            else
                m_pUndoStack->setClean();
        }
        m_bModified = m_changes.marks != begun.marks;
    }
    setWindowModified(isModified());
}

void DrawView::takeFile(const QString &path)
{
    const QString p = QDir::toNativeSeparators(path);
    m_strFilePath = QFileInfo(p).canonicalFilePath();
    m_heldFile.hold(p);
    m_bUntitled = false;
    updateWindowTitle(documentName() + QStringLiteral("[*]"));

    AppSettings::Group g(kFileGroup);
    QStringList files = g.value(QStringLiteral("RecentFiles")).toStringList();
    files.removeAll(p);
    files.prepend(p);
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    g.setValue(QStringLiteral("RecentFiles"), files);
}

bool DrawView::save()
{
    if (refusedWhileSaving())
        return false;
    // A document without a file is saved under a name chosen now: a Save As.
    if (m_bUntitled)
        return saveAs();
    if (!hasRight(EditRight::Save)) {
        UiPrompt::warning(this, tr_("Save File"), tr_("Your account does not allow saving documents."));
        return false;
    }
    return saveFile(m_strFilePath);
}

bool DrawView::saveAs()
{
    if (refusedWhileSaving())
        return false;
    const auto refused = [this] {
        if (hasRight(EditRight::SaveAs))
            return false;
        UiPrompt::warning(this, tr_("Save File"),
                          m_bUntitled ? tr_("This document has no file yet, and your account does not allow "
                                            "saving a document under a new name.")
                                      : tr_("Your account does not allow saving a document under a new name."));
        return true;
    };
    if (refused())
        return false;
    const QString start = AppSettings::value(kFileGroup, QStringLiteral("SavePath"),
                                             QDir::toNativeSeparators(QDir::homePath())).toString();
    const QString filter = QStringLiteral("%1 (*.%3);;%2 (*.*)")
                               .arg(tr_("Card Files"), tr_("All files"), fileExtension());
    QString name = UiPrompt::getSaveFileName(nullptr, tr_("Save As"), start, filter);
    // The right as it stands when the file is chosen, however long the
    // dialog was open.
    if (name.isEmpty() || refused())
        return false;
    // The suffix in any case is a document's: card.TMB keeps its name.
    if (!DocumentFile::hasDocumentSuffix(name))
        name += QLatin1Char('.') + fileExtension();
    return saveFile(name);
}

bool DrawView::saveFile(const QString &path, RowProgress *progress)
{
    const QString messageFormat = QStringLiteral("%1 %2:\n%3.");
    auto fail = [&](const QString &reason) {
        UiPrompt::warning(this, tr_("Save File"), messageFormat.arg(tr_("Cannot write file"), path, reason));
        return false;
    };
    // The document cannot be kept here (a shared folder that takes no new
    // file, a file this account may not replace, a file another window
    // holds): the operator is told why and may save it elsewhere.
    auto offerElsewhere = [&](const QString &reason, SafeFile::Refusal refusal) {
        const QString why = refusal == SafeFile::NoNewFile
                                ? tr_("No new file can be made in its folder, and the document is never "
                                      "written over in place, where a failure would cut it short. "
                                      "Do you want to save it elsewhere?")
                                : tr_("The file is left as it is. Do you want to save the document elsewhere?");
        const QString text = QStringLiteral("%1 %2:\n%3.\n%4").arg(tr_("Cannot write file"), path, reason, why);
        if (UiPrompt::question(this, tr_("Save File"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes)
            return false;
        // This save has ended: the one elsewhere begins.
        m_bSaving = false;
        m_heldFile.reserve(QString());
        return saveAs();
    };

    // One save at a time: one asked from inside this save's wait would
    // write a newer text that this one then writes over.
    if (refusedWhileSaving())
        return false;
    // A nudge left open (or a move under way) is a step of what is saved.
    endInput();
    m_bSaving = true;
    const auto saved = qScopeGuard([this] { m_bSaving = false; });

    // Two windows never hold one file: a file another document holds is
    // refused before anything is worked out (SafeFile holds to it too).
    QString held;
    if (HeldFile::heldByAnother(path, &m_heldFile, &held))
        return offerElsewhere(held, SafeFile::HeldElsewhere);
    // No other save or write takes the file while this one waits.
    m_heldFile.reserve(path);
    const auto reserved = qScopeGuard([this] { m_heldFile.reserve(QString()); });

    // A chip list that open would refuse refuses the save before anything
    // is written, naming it: what is saved opens.
    const QString unreadableList = unreadableChipList(this);
    if (!unreadableList.isEmpty())
        return fail(QStringLiteral("%1 %2; %3").arg(tr_("The document would not open again:"), unreadableList,
                                                    tr_("nothing was written")));

    // Until the file is written nothing has changed: a save given up leaves
    // the file and the document as they were.
    RowProgress own(this, tr_("Saving the document..."));
    RowProgress *steps = progress ? progress : &own;
    const auto finished = qScopeGuard([steps] { steps->finish(); });
    constexpr int kSteps = 4;

    // Pictures that together pass a limit are refused before the document
    // is packed, by the rule every placing judges by: the room their texts
    // take as the save packs them (worked out aside where it might decide,
    // once for the same bytes), beside the rest of the document.
    // (A document without pictures is held to the limits by its packing.)
    const QList<QByteArray> pictures = storedPictures(this);
    if (!pictures.isEmpty()) {
        const PictureData::Rest rest = DrawView::documentRest();
        if (!PictureData::measureRoom(pictures, rest, [steps] { return !steps->step(0, kSteps); }))
            return false;
        bool pastText = false;
        const QString noRoom = PictureData::roomRefusal(pictures, rest, &pastText);
        if (!noRoom.isEmpty())
            return fail(
                QStringLiteral("%1%2; %3").arg(noRoom, largestPictures(this, pastText), tr_("nothing was written")));
    }

    // A text XML cannot hold refuses the save before anything is written:
    // the old file stays as it was.
    // The document as it is now is what the file will hold, whatever
    // changes it while the save waits.
    const ChangeCount begun = m_changes;
    const int shownSide = cardSide();
    QString unwritable;
    const QByteArray xml = documentXml(shownSide, &unwritable);
    if (xml.isEmpty())
        return fail(QStringLiteral("%1 (%2)").arg(tr_("A text of the document holds a character that a card "
                                                     "document cannot hold; nothing was written"),
                                                 unwritable));
    if (!steps->step(1, kSteps))
        return false;
    // A text longer than open unpacks is refused before it is read back.
    QString tooLong;
    if (!DocumentFile::textWithinLimit(xml, &tooLong))
        return fail(QStringLiteral("%1%2; %3").arg(tooLong, largestPictures(this, true), tr_("nothing was written")));
    // What is saved opens again: a document that reading would refuse is
    // refused here, for the same reason.
    QString unreadable;
    if (!opensAsDocument(xml, &unreadable))
        return fail(QStringLiteral("%1 (%2)").arg(tr_("The document would not open again; nothing was written"),
                                                 unreadable));
    if (!steps->step(2, kSteps))
        return false;

    // Packed aside, so that the window answers meanwhile; the file holds
    // the limits open holds it to (its size, and the size it unpacks to).
    quint64 key = 0;
    if (!DocumentFile::documentKey(&key))
        return fail(tr_("The document could not be enciphered; check the document key"));
    struct Packed
    {
        std::atomic<bool> done{false};
        bool ok = false;
        QByteArray data;
        QString reason;
    };
    // Shared with the packing, which a save given up leaves to end aside.
    const auto packing = std::make_shared<Packed>();
    QtConcurrent::run([xml, key, packing] {
        packing->ok = DocumentFile::pack(xml, key, &packing->data, &packing->reason);
        packing->done.store(true);
        // The wait takes it at once, not at the end of its round.
        Wait::wake();
    });
    if (!steps->step(3, kSteps))
        return false; // the packing ends aside, and is dropped
    // The window goes on drawing meanwhile, and Cancel stays in reach (the
    // progress's own step, which a termination signal also cancels).
    Wait::Steps packingWait;
    packingWait.over = [&packing] { return packing->done.load(); };
    packingWait.cancelled = [steps] { return !steps->step(3, kSteps); };
    packingWait.pollMs = 50;
    if (Wait::run(packingWait) != Wait::Done)
        return false; // the packing ends aside, and is dropped
    const Packed &packed = *packing;
    if (!packed.ok)
        return fail(QStringLiteral("%1%2; %3").arg(packed.reason, largestPictures(this), tr_("nothing was written")));
    if (!steps->step(4, kSteps))
        return false;
    const QByteArray &data = packed.data;
    // A failed save leaves the old file whole.
    QString reason;
    SafeFile::Refusal refusal = SafeFile::NotRefused;
    if (!SafeFile::write(path, data, &reason, &refusal, &m_heldFile)) {
        if (refusal == SafeFile::NotRefused)
            return fail(reason);
        return offerElsewhere(reason, refusal);
    }

    fileSaved(path, begun, xml, shownSide);
    AppSettings::setValue(kFileGroup, QStringLiteral("SavePath"), QFileInfo(path).canonicalPath());
    return true;
}

void DrawView::reportReadFailure(const QString &path, const QString &reason)
{
    const QString why = !reason.isEmpty() ? reason
                                          : tr_("The file is not a readable card document, "
                                                "or it was written with another document key");
    UiPrompt::warning(this, tr_("Load File"), QStringLiteral("%1 %2:\n%3.").arg(tr_("Cannot read file"), path, why));
}

namespace {

// Runs work aside while the program waits through the one wait, stepping
// progress at step of total (the window draws, Cancel stays in reach, and a
// termination signal ends the wait at once). False when the wait ended
// first: the work ends aside and its result is dropped.
template<typename Result>
bool waitAside(const QFuture<Result> &work, RowProgress *progress, int step, int total)
{
    Wait::Steps aside;
    aside.over = [&work] { return work.isFinished(); };
    aside.cancelled = [progress, step, total] { return !progress->step(step, total); };
    aside.pollMs = 5;
    return Wait::run(aside) == Wait::Done;
}

// Documents smaller than this decipher at once.
constexpr int kDecipherAsideBytes = 256 * 1024;

} // namespace

bool DrawView::loadFile(const QString &path, bool asUntitled, RowProgress *progress)
{
    // Only a regular file of a card document's size is read; built-in
    // templates open with the key they were made with, the site's own
    // documents with the site's key.
    QByteArray data;
    QString why;
    if (!DocumentFile::read(path, &data, &why)) {
        UiPrompt::warning(this, tr_("Load File"),
                          QStringLiteral("%1 %2:\n%3.").arg(tr_("Cannot read file"), path, why));
        return false;
    }
    // The long work of an open (unpacking, the pictures) runs aside, and the
    // program waits for it through the one wait: it shows how far it has
    // come after about a second, can be given up, and ends at once when the
    // program is asked to end. A given up open changes nothing.
    RowProgress own(this, tr_("Opening the document..."));
    RowProgress *steps = progress ? progress : &own;
    const auto finished = qScopeGuard([steps] { steps->finish(); });
    constexpr int kSteps = 3;

    int error = DataCipher::ErrorNoError;
    QByteArray plain;
    quint64 key = 0;
    if (!DocumentFile::fileKey(path, &key)) {
        error = DataCipher::ErrorNoKeySet;
    } else if (data.size() < kDecipherAsideBytes) {
        plain = DocumentFile::decipher(data, key, &error);
    } else {
        struct Deciphered
        {
            QByteArray plain;
            int error = DataCipher::ErrorNoError;
        };
        const QFuture<Deciphered> deciphering = QtConcurrent::run([data, key] {
            Deciphered done;
            done.plain = DocumentFile::decipher(data, key, &done.error);
            return done;
        });
        if (!waitAside(deciphering, steps, 1, kSteps))
            return false;
        plain = deciphering.result().plain;
        error = deciphering.result().error;
    }
    data.clear();

    // A file that is no container, or one written with another key, has no
    // document to read; nothing of it is recorded.
    if (plain.isEmpty()) {
        reportReadFailure(path, error != DataCipher::ErrorNoError ? DocumentFile::decipherFailure(error) : QString());
        return false;
    }
    if (!steps->step(2, kSteps))
        return false;

    QXmlStreamReader reader(plain);
    // The pictures hold what the document holds; what they show is worked
    // out aside below.
    QList<QPointer<GraphicsPixmapItem>> pictures;
    bool read = false;
    {
        const GraphicsPixmapItem::SettlingLater later;
        read = readDocument(&reader);
        pictures = later.pending();
    }
    if (!read) {
        qDebug() << "Reading the document failed:" << reader.errorString();
        // The reader's own reasons (too deep a nesting, no card document)
        // are told; a malformed text gets the general reason.
        reportReadFailure(path, reader.error() == QXmlStreamReader::CustomError ? reader.errorString()
                                                                                 : QString());
        return false;
    }
    if (!settlePictures(pictures, steps, 3, kSteps))
        return false;

    if (asUntitled) {
        newFile();
    } else {
        setCurrentFile(path);
        AppSettings::setValue(kFileGroup, QStringLiteral("OpenPath"), QFileInfo(path).canonicalPath());
    }
    // A picture file that no longer gives the document's picture is told;
    // the document keeps and shows its own.
    const QStringList notes = pictureNotes(this);
    if (!notes.isEmpty())
        UiPrompt::warning(this, tr_("Load File"),
                          QStringLiteral("%1 %2:\n%3").arg(tr_("Pictures of the document are shown as it holds them"),
                                                           path, notes.join(QLatin1Char('\n'))));
    return true;
}

bool DrawView::settlePictures(const QList<QPointer<GraphicsPixmapItem>> &read, RowProgress *progress, int step,
                              int total)
{
    QList<QPointer<GraphicsPixmapItem>> pending;
    QList<PictureData::HeldPicture> held;
    for (const QPointer<GraphicsPixmapItem> &picture : read) {
        if (picture && picture->settlingPending()) {
            pending.append(picture);
            held.append(picture->heldPicture());
        }
    }
    if (pending.isEmpty())
        return true;
    // Each picture decodes and meets its file on a thread of its own.
    QFuture<PictureData::ShownPicture> settling = QtConcurrent::mapped(held, PictureData::settle);
    if (!waitAside(settling, progress, step, total)) {
        settling.cancel();
        return false;
    }
    const QList<PictureData::ShownPicture> shown = settling.results();
    QList<QPointer<GraphicsPixmapItem>> fromFiles;
    for (int i = 0; i < pending.size() && i < shown.size(); ++i) {
        if (!pending.at(i))
            continue;
        pending.at(i)->finishReading(shown.at(i));
        if (shown.at(i).fromFile)
            fromFiles.append(pending.at(i));
    }
    return takeInFiles(fromFiles, progress, step, total);
}

bool DrawView::takeInFiles(const QList<QPointer<GraphicsPixmapItem>> &fromFiles, RowProgress *progress, int step,
                           int total)
{
    if (fromFiles.isEmpty())
        return true;
    // Pictures the document did not hold, whose files were found, come in
    // as placed pictures do, in the order they were read, while the
    // document has room for them (what it holds is kept whatever it
    // takes); a file that finds none is left out and told.
    QList<const QGraphicsItem *> taken;
    for (const QPointer<GraphicsPixmapItem> &picture : fromFiles)
        taken.append(picture.data());
    QList<QByteArray> held = storedPictures(this);
    QList<QByteArray> takenBytes;
    for (const QPointer<GraphicsPixmapItem> &picture : fromFiles) {
        const QByteArray bytes = picture->storedBytes();
        held.removeOne(bytes);
        takenBytes.append(bytes);
    }
    PictureData::Rest rest = DrawView::documentRest();
    rest.allowance += DrawScene::ElementAllowance * fromFiles.size();
    QList<QByteArray> room = held;
    for (int i = 0; i < fromFiles.size(); ++i) {
        GraphicsPixmapItem *picture = fromFiles.at(i);
        QList<QByteArray> with = room;
        with.append(takenBytes.at(i));
        if (!PictureData::measureRoom(with, rest, [progress, step, total] { return !progress->step(step, total); }))
            return false;
        const QString refusal = PictureData::roomRefusal(with, rest);
        if (refusal.isEmpty()) {
            room = with;
            continue;
        }
        PictureData::ShownPicture left;
        left.note = tr_("The picture file %1 is not taken into the document (%2); the picture stays as the "
                        "document holds it, without one")
                        .arg(QDir::toNativeSeparators(picture->fileName()), refusal);
        picture->finishReading(left);
    }
    return true;
}

bool DrawView::maybeSave()
{
    if (!isModified())
        return true;
    const QString text = QStringLiteral("'%1' %2\n%3")
                             .arg(documentName(), tr_("has been modified."),
                                  tr_("Do you want to save your changes?"));
    const QMessageBox::StandardButton answer =
        UiPrompt::warning(this, tr_("Document"), text,
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save) {
        if (!save())
            return false;
        // The file holds the document as it was when the save began: a
        // change made while it ran is not in it, and the window stays open
        // with the change, to be saved or given up at the next close.
        if (isModified()) {
            UiPrompt::information(this, tr_("Document"),
                                  QStringLiteral("'%1' %2").arg(documentName(),
                                                                tr_("was changed while it was being saved: the "
                                                                    "change is not saved, and the window stays "
                                                                    "open.")));
            return false;
        }
        return true;
    }
    if (answer == QMessageBox::Cancel)
        return false;
    return true;
}
