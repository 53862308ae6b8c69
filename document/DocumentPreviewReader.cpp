#include "document/DocumentPreviewReader.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "core/DataCipher.h"
#include "document/DocumentFile.h"
#include "document/ItemFactory.h"
#include "items/CardSide.h"
#include "items/GraphicsItem.h"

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

// The resolution of documents whose own is unknown.
double settingDpi()
{
    return AppUnit::safeDpi(
        AppSettings::value(QStringLiteral("Application"), QStringLiteral("DocDpiX"), 300.0).toDouble());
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

QImage DocumentPreviewReader::renderSide(int width, int height, QXmlStreamReader *reader)
{
    const QRectF card(0, 0, width, height);
    PreviewScene scene(card, m_dpi > 0 ? m_dpi : settingDpi());
    int stacking = 0;
    while (reader->readNextStartElement()) {
        const QString name = reader->name().toString();
        // Groups and the chip lists are not shown.
        if (name == QLatin1String("group")) {
            reader->skipCurrentElement();
            continue;
        }
        GraphicsItem *item = ItemFactory::readItem(reader, card, &scene);
        if (!item)
            continue;
        item->m_previewMode = true;
        if (ItemFactory::takesStackingNumber(name))
            item->setZValue(stacking++);
    }

    QImage image(width, height, QImage::Format_ARGB32);
    if (!image.isNull()) {
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(image.rect()), card, Qt::KeepAspectRatio);
    }
    // The items go while the scene is still a card side.
    scene.clear();
    return image;
}
