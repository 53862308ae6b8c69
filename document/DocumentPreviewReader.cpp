#include "document/DocumentPreviewReader.h"

#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "core/DataCipher.h"
#include "document/DocumentFile.h"
#include "document/ItemFactory.h"
#include "editor/DrawView.h"
#include "items/CardSide.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsItemGroup.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// The scene a side is rendered from: a card side of the document's
// resolution that tells no one about changes.
class PreviewScene : public QGraphicsScene, public CardSide
{
public:
    PreviewScene(const QRectF &rect, double dpi) : QGraphicsScene(rect), m_dpi(dpi)
    {
        // Rendered once, whole: an index of where items lie would only cost
        // (items that cover much of the card fill every cell of it).
        setItemIndexMethod(QGraphicsScene::NoIndex);
    }

    double sideDpi() const override { return m_dpi; }
    void announceItemPropertiesChanged() override {}
    QList<QGraphicsItem *> sideTopLevelItems() const override
    {
        QList<QGraphicsItem *> tops;
        for (QGraphicsItem *item : items(Qt::DescendingOrder)) {
            if (!item->parentItem())
                tops << item;
        }
        return tops;
    }

private:
    double m_dpi;
};

// The resolution of documents whose own is unknown: a new document's, as
// the editor opens them.
double settingDpi()
{
    return GraphicsItem::newDocumentDpi();
}

bool sizeAllowed(int width, int height)
{
    return width <= DocumentPreviewReader::MaxSidePixels && height <= DocumentPreviewReader::MaxSidePixels
           && qint64(width) * height <= DocumentPreviewReader::MaxPixels;
}

// One open level of a side: the side itself, or a group whose members are
// being read (its element's attributes wait for the group to be built).
struct Level
{
    QList<QGraphicsItem *> read;
    int stacking = 0;
    QXmlStreamAttributes attributes;
};

} // namespace

// Where a reading stands: the text, the side being read (its scene and its
// open levels) or drawn (its items in stacking order, drawn so far).
struct DocumentPreviewReader::Reading
{
    QByteArray text;
    std::unique_ptr<QXmlStreamReader> own;
    QXmlStreamReader *reader = nullptr;
    int width = 0;
    int height = 0;
    // The side under way: read, then drawn.
    std::unique_ptr<PreviewScene> scene;
    bool back = false;
    QList<Level> levels;
    bool drawing = false;
    QList<QGraphicsItem *> toDraw;
    int drawn = 0;
    QImage image;
    std::unique_ptr<QPainter> painter;
    // Reading the Scene element the caller's reader stands at, alone.
    bool oneSide = false;
    bool sideDone = false;
    // The view's end was read.
    bool ended = false;

    ~Reading()
    {
        painter.reset();
        // Groups of a side cut short (built, not yet on the side) go with
        // their members; the items go while the scene is still a card side.
        for (const Level &level : qAsConst(levels)) {
            for (QGraphicsItem *item : level.read) {
                if (!item->scene())
                    delete item;
            }
        }
        if (scene)
            scene->clear();
    }
};

DocumentPreviewReader::DocumentPreviewReader() = default;

DocumentPreviewReader::~DocumentPreviewReader() = default;

bool DocumentPreviewReader::readFile(const QString &filePath, QByteArray *data, quint64 *key)
{
    // Only a regular file of a card document's size is read, with the key
    // that belongs to it (built-in templates keep the key they were made
    // with).
    return DocumentFile::read(filePath, data) && DocumentFile::fileKey(filePath, key);
}

QByteArray DocumentPreviewReader::decipher(const QByteArray &data, quint64 key)
{
    int error = DataCipher::ErrorNoError;
    const QByteArray plain = DocumentFile::decipher(data, key, &error);
    return error == DataCipher::ErrorNoError ? plain : QByteArray();
}

bool DocumentPreviewReader::read(const QString &filePath)
{
    frontImage = QImage();
    backImage = QImage();
    QByteArray data;
    quint64 key = 0;
    if (!readFile(filePath, &data, &key))
        return false;
    const QByteArray text = decipher(data, key);
    data.clear();
    if (!begin(text))
        return false;
    Progress progress = Going;
    while (progress == Going)
        progress = step(256);
    return progress == Done;
}

bool DocumentPreviewReader::begin(const QByteArray &text)
{
    frontImage = QImage();
    backImage = QImage();
    m_reading.reset();
    m_steps = 0;
    if (text.isEmpty())
        return false;
    auto reading = std::make_unique<Reading>();
    reading->text = text;
    reading->own = std::make_unique<QXmlStreamReader>(reading->text);
    reading->reader = reading->own.get();
    // Only a card document has sides to show.
    QXmlStreamReader &reader = *reading->reader;
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("view"))
        return false;
    const QXmlStreamAttributes attrs = reader.attributes();
    reading->width = std::max(0, attrs.value(QLatin1String("width")).toInt());
    reading->height = std::max(0, attrs.value(QLatin1String("height")).toInt());
    if (!sizeAllowed(reading->width, reading->height))
        return false;
    const double storedDpi = attrs.value(QLatin1String("DocDpiX")).toDouble();
    m_dpi = storedDpi > 0 ? AppUnit::safeDpi(storedDpi) : settingDpi();
    m_reading = std::move(reading);
    return true;
}

DocumentPreviewReader::Progress DocumentPreviewReader::fail()
{
    m_reading.reset();
    frontImage = QImage();
    backImage = QImage();
    return Failed;
}

DocumentPreviewReader::Progress DocumentPreviewReader::step(int items)
{
    if (!m_reading)
        return Failed;
    ++m_steps;
    Reading &r = *m_reading;
    if (r.drawing) {
        drawSome(items);
        return Going;
    }
    if (!readSome(items))
        return fail();
    if (!r.ended)
        return Going;
    // The view's end: every side is drawn.
    m_reading.reset();
    return Done;
}

bool DocumentPreviewReader::readSome(int items)
{
    Reading &r = *m_reading;
    QXmlStreamReader *reader = r.reader;
    int left = std::max(1, items);
    while (left > 0) {
        if (!r.scene) {
            // Between sides: the next Scene element, or the view's end.
            if (r.oneSide)
                return !reader->hasError();
            if (!reader->readNextStartElement()) {
                r.ended = true;
                return !reader->hasError();
            }
            if (reader->name() != QLatin1String("Scene")) {
                reader->skipCurrentElement();
                continue;
            }
            r.back = reader->attributes().value(QLatin1String("side")).toInt() == 2;
            r.scene = std::make_unique<PreviewScene>(QRectF(0, 0, r.width, r.height), m_dpi > 0 ? m_dpi : settingDpi());
            r.levels = {Level()};
            continue;
        }
        if (!reader->readNextStartElement()) {
            if (reader->hasError())
                return false;
            // The end of an open level: a group is built from its members
            // (it enters the scene when it is on the side itself), the
            // side is drawn.
            if (r.levels.size() == 1) {
                endSide();
                return true;
            }
            const Level level = r.levels.takeLast();
            const int depth = r.levels.size() - 1;
            QGraphicsItem *group = GraphicsItemGroup::fromElement(level.read, level.attributes, depth == 0);
            if (group && depth == 0)
                r.scene->addItem(group);
            if (group) {
                Level &parent = r.levels.last();
                group->setZValue(parent.stacking++);
                parent.read.append(group);
            }
            continue;
        }
        const QString name = reader->name().toString();
        if (name == QLatin1String("group")) {
            if (r.levels.size() > DrawView::MaxGroupDepth) {
                reader->raiseError(tr_("The document nests groups more than %1 deep").arg(DrawView::MaxGroupDepth));
                return false;
            }
            Level level;
            level.attributes = reader->attributes();
            r.levels.append(level);
            continue;
        }
        --left;
        GraphicsItem *cardItem =
            ItemFactory::readItem(reader, QRectF(0, 0, r.width, r.height), r.scene->sideDpi(), r.scene.get());
        if (reader->hasError())
            return false;
        if (!cardItem)
            continue;
        cardItem->m_previewMode = true;
        Level &level = r.levels.last();
        if (ItemFactory::takesStackingNumber(name))
            cardItem->setZValue(level.stacking++);
        level.read.append(cardItem);
    }
    return true;
}

void DocumentPreviewReader::endSide()
{
    Reading &r = *m_reading;
    r.levels.clear();
    r.image = QImage(r.width, r.height, QImage::Format_ARGB32);
    // The items on the side, in the order the scene stacks them: drawn a
    // few at a time, each batch over the ones before.
    r.toDraw.clear();
    const QList<QGraphicsItem *> stacked = r.scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : stacked) {
        if (!item->parentItem()) {
            r.toDraw.append(item);
            item->setVisible(false);
        }
    }
    r.drawn = 0;
    r.drawing = true;
    if (!r.image.isNull()) {
        r.image.fill(Qt::white);
        r.painter = std::make_unique<QPainter>(&r.image);
        // Smoothed as the printer's colour panel is drawn.
        r.painter->setRenderHint(QPainter::Antialiasing, true);
        r.painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    if (r.toDraw.isEmpty())
        drawSome(1);
}

void DocumentPreviewReader::drawSome(int items)
{
    Reading &r = *m_reading;
    const int until = std::min<int>(r.toDraw.size(), r.drawn + std::max(1, items));
    if (r.painter && r.drawn < until) {
        for (int i = r.drawn; i < until; ++i)
            r.toDraw.at(i)->setVisible(true);
        const QRectF card(0, 0, r.width, r.height);
        r.painter->save();
        r.scene->render(r.painter.get(), QRectF(r.image.rect()), card, Qt::KeepAspectRatio);
        r.painter->restore();
        for (int i = r.drawn; i < until; ++i)
            r.toDraw.at(i)->setVisible(false);
    }
    r.drawn = until;
    if (r.drawn < r.toDraw.size())
        return;
    // The side is drawn.
    r.painter.reset();
    (r.back ? backImage : frontImage) = r.image;
    r.image = QImage();
    r.toDraw.clear();
    r.drawing = false;
    // The items go while the scene is still a card side.
    r.scene->clear();
    r.scene.reset();
    r.sideDone = true;
}

QImage DocumentPreviewReader::renderSide(int width, int height, QXmlStreamReader *reader)
{
    // The Scene element the reader stands at, read and drawn as a side of
    // a document is.
    const std::unique_ptr<Reading> outer = std::move(m_reading);
    const QImage front = frontImage;
    const QImage back = backImage;
    m_reading = std::make_unique<Reading>();
    Reading &r = *m_reading;
    r.reader = reader;
    r.width = width;
    r.height = height;
    r.oneSide = true;
    r.back = false;
    r.scene = std::make_unique<PreviewScene>(QRectF(0, 0, width, height), m_dpi > 0 ? m_dpi : settingDpi());
    r.levels = {Level()};
    frontImage = QImage();
    bool ok = true;
    while (ok && !r.sideDone) {
        if (r.drawing)
            drawSome(256);
        else
            ok = readSome(256) && (r.scene || r.sideDone);
    }
    const QImage image = ok ? frontImage : QImage();
    m_reading.reset();
    frontImage = front;
    backImage = back;
    return image;
}
