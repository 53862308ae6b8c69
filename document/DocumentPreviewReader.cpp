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
    PreviewScene(const QRectF &rect, double dpi) : QGraphicsScene(rect), m_dpi(dpi) {}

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

} // namespace

bool DocumentPreviewReader::read(const QString &filePath)
{
    frontImage = QImage();
    backImage = QImage();

    // Only a regular file of a card document's size is read, with the key
    // that belongs to it (built-in templates keep the key they were made
    // with).
    QByteArray data;
    if (!DocumentFile::read(filePath, &data))
        return false;
    int error = DataCipher::ErrorNoError;
    const QByteArray plain = DocumentFile::decipher(filePath, data, &error);
    if (error != DataCipher::ErrorNoError)
        return false;

    // Only a card document has sides to show.
    QXmlStreamReader reader(plain);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("view"))
        return false;
    const QXmlStreamAttributes attrs = reader.attributes();
    const int width = std::max(0, attrs.value(QLatin1String("width")).toInt());
    const int height = std::max(0, attrs.value(QLatin1String("height")).toInt());
    if (!sizeAllowed(width, height))
        return false;
    const double storedDpi = attrs.value(QLatin1String("DocDpiX")).toDouble();
    m_dpi = storedDpi > 0 ? AppUnit::safeDpi(storedDpi) : settingDpi();

    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Scene")) {
            reader.skipCurrentElement();
            continue;
        }
        const bool back = reader.attributes().value(QLatin1String("side")).toInt() == 2;
        const QImage image = renderSide(width, height, &reader);
        (back ? backImage : frontImage) = image;
    }
    if (reader.hasError()) {
        frontImage = QImage();
        backImage = QImage();
        return false;
    }
    return true;
}

namespace {

// The items of one level of a side (the side itself, or a group's members
// at depth > 0), stacked and grouped as the document reader builds them.
// Every item reads in the scene, at the document's resolution; a group is
// built from its members and enters the scene when it is on the side itself.
QList<QGraphicsItem *> readLevel(QXmlStreamReader *reader, const QRectF &card, PreviewScene *scene, int depth)
{
    QList<QGraphicsItem *> read;
    int stacking = 0;
    while (reader->readNextStartElement()) {
        const QString name = reader->name().toString();
        QGraphicsItem *item = nullptr;
        bool takesNumber = true;
        if (name == QLatin1String("group")) {
            if (depth >= DrawView::MaxGroupDepth) {
                reader->raiseError(tr_("The document nests groups more than %1 deep").arg(DrawView::MaxGroupDepth));
                break;
            }
            const QXmlStreamAttributes attributes = reader->attributes();
            const QList<QGraphicsItem *> members = readLevel(reader, card, scene, depth + 1);
            if (reader->hasError()) {
                // Members the scene does not hold (groups built below)
                // go here; the scene frees the rest.
                for (QGraphicsItem *member : members) {
                    if (!member->scene())
                        delete member;
                }
                break;
            }
            item = GraphicsItemGroup::fromElement(members, attributes, depth == 0);
            if (item && depth == 0)
                scene->addItem(item);
        } else {
            GraphicsItem *cardItem = ItemFactory::readItem(reader, card, scene->sideDpi(), scene);
            if (cardItem) {
                cardItem->m_previewMode = true;
                takesNumber = ItemFactory::takesStackingNumber(name);
            }
            item = cardItem;
        }
        if (!item)
            continue;
        if (takesNumber)
            item->setZValue(stacking++);
        read.append(item);
    }
    return read;
}

} // namespace

QImage DocumentPreviewReader::renderSide(int width, int height, QXmlStreamReader *reader)
{
    const QRectF card(0, 0, width, height);
    PreviewScene scene(card, m_dpi > 0 ? m_dpi : settingDpi());
    // The chip lists have no picture: they are passed over like any other
    // element that is no item.
    readLevel(reader, card, &scene, 0);

    QImage image(width, height, QImage::Format_ARGB32);
    if (!image.isNull()) {
        image.fill(Qt::white);
        QPainter painter(&image);
        // Smoothed as the printer's colour panel is drawn.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        scene.render(&painter, QRectF(image.rect()), card, Qt::KeepAspectRatio);
    }
    // The items go while the scene is still a card side.
    scene.clear();
    return image;
}
