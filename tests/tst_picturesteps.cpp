#include "support/CardDocument.h"
#include "support/CardPrint.h"
#include "support/OlderPictures.h"
#include "support/PictureDocuments.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "core/TempFolder.h"
#include "core/UiPrompt.h"
#include "document/DocumentFile.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsRectItem.h"
#include "items/ItemOps.h"
#include "items/PictureData.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUndoStack>

#include <memory>

// The steps a picture goes through (a new file, its source switched to a
// record or the camera and back, its fit mode, its crop, a delete and a
// paste) and their undo and redo give back what each step held, on the side
// shown and the side not shown, whatever became of the picture's file
// meanwhile; saved, reopened and printed, the document holds and prints
// what the steps held.

namespace {

// A document as the main window holds one, with the property panel over
// the side an edit is made on.
struct Card : CardDocument
{
    PropertyController panel;

    explicit Card(bool named = true) : CardDocument(named) {}
    QUndoStack *stack() const { return view->undoStack(); }
    DrawScene *side(int number) const { return number == 2 ? back : front; }

    void select(DrawScene *scene, QGraphicsItem *item)
    {
        {
            const QSignalBlocker blocker(scene);
            scene->clearSelection();
            item->setSelected(true);
        }
        panel.updateProperties(scene);
    }
    // Sets a row of the panel as the operator would, on the item alone.
    void edit(DrawScene *scene, QGraphicsItem *item, const QString &group, const QString &name, const QVariant &value)
    {
        select(scene, item);
        auto *row = static_cast<QtVariantProperty *>(panel.row(group, name));
        QVERIFY2(row, qPrintable(name));
        row->setValue(value);
    }
    // The window paints the side it shows (and what paints queues runs).
    void paintShown(int shown)
    {
        view->setCardSide(shown);
        view->viewport()->grab();
        QCoreApplication::processEvents();
    }
};

// The panel's choices of the Source row.
int sourceChoice(GraphicsItem::ImageSource source)
{
    return source == GraphicsItem::FromDatabase ? 1 : source == GraphicsItem::FromCamera ? 2 : 0;
}

// A picture of fine detail, different for each seed.
QImage detail(const QSize &size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb((x * 255) / size.width(), (y * 255) / size.height(), int(seed >> 24));
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

using CardPrint::Print;
using CardPrint::print;
using PictureDocuments::pictureNamed;

// A picture of the side placed from a file, as the Image tool places one.
GraphicsPixmapItem *place(DrawScene *side, const QString &name, const QString &file, const QRect &frame)
{
    auto *picture = new GraphicsPixmapItem(QRect(QPoint(0, 0), frame.size()));
    picture->setObjectName(name);
    side->addItem(picture);
    picture->normalizeGeometry();
    picture->setItemPos(frame.center());
    QByteArray bytes;
    const QImage image = PictureData::readImageFile(file, &bytes);
    picture->setImageFile(file, image, bytes);
    return picture;
}

// The document saved and opened again in a document of its own.
std::unique_ptr<Card> reopened(Card &card, const QString &path)
{
    if (!card.view->saveFile(path))
        return nullptr;
    auto again = std::make_unique<Card>(false);
    if (!again->view->loadFile(path))
        return nullptr;
    return again;
}

} // namespace

class TestPictureSteps : public QObject
{
    Q_OBJECT

private slots:
    void init() { UiPrompt::clearHistory(); }

    // A picture of the back side switched to a record's picture while the
    // back is shown, then the front shown and the picture's file kept,
    // removed or replaced: the undo gives back the picture it held, with
    // its bytes, though the back is never painted again; saved it holds
    // it, printed it prints it, and nothing is told.
    void undoOnTheSideNotShownHoldsThePicture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("kept") << "kept";
        QTest::newRow("gone") << "gone";
        QTest::newRow("replaced") << "replaced";
    }

    void undoOnTheSideNotShownHoldsThePicture()
    {
        QFETCH(QString, file);
        const QString folder = TestHarness::makeFolder(QStringLiteral("notshown_%1").arg(file));
        const QString photo = folder + "/acquired_image_1.jpg";
        QVERIFY(detail(QSize(160, 120), 3).save(photo, "JPG", 90));
        Card card;
        GraphicsPixmapItem *picture = place(card.back, "Face", photo, QRect(100, 100, 320, 240));
        picture->setDbColumn(QStringLiteral("Photo"));
        const QByteArray bytes = picture->storedBytes();
        QVERIFY(!bytes.isEmpty());
        const Print before = print(card.back);

        card.paintShown(2);
        card.edit(card.back, picture, "Source", "imageSource", 1);
        QCOMPARE(card.stack()->count(), 1);
        QCOMPARE(picture->getImageSource(), GraphicsItem::FromDatabase);
        QVERIFY(picture->storedBytes().isEmpty());
        // The back, still shown, is painted with the change; then the front
        // is shown.
        card.paintShown(2);
        card.paintShown(1);
        if (file == QLatin1String("gone"))
            QVERIFY(QFile::remove(photo));
        else if (file == QLatin1String("replaced"))
            QVERIFY(detail(QSize(50, 50), 4).save(photo, "JPG", 90));

        for (int round = 0; round < 2; ++round) {
            card.stack()->undo();
            card.paintShown(1);
            QCOMPARE(picture->getImageSource(), GraphicsItem::FromDisk);
            QCOMPARE(picture->sourcePixmap().size(), QSize(160, 120));
            QVERIFY(picture->storedBytes() == bytes);
            const Print now = print(card.back);
            QVERIFY2(now.problems.isEmpty(), qPrintable(now.problems.join('|')));
            QCOMPARE(OlderPictures::largestDifference(now.colour, before.colour), 0);
            card.stack()->redo();
            card.paintShown(1);
            QVERIFY(picture->storedBytes().isEmpty());
        }
        card.stack()->undo();
        const std::unique_ptr<Card> again = reopened(card, folder + "/card.tmb");
        QVERIFY(again);
        GraphicsPixmapItem *read = pictureNamed(again->back, "Face");
        QVERIFY(read);
        QVERIFY(read->storedBytes() == bytes);
        QCOMPARE(OlderPictures::largestDifference(print(again->back).colour, before.colour), 0);
        for (const UiPrompt::Request &told : UiPrompt::history())
            QVERIFY2(told.text.contains("is not the picture the document holds"), qPrintable(told.text));
    }

    // A document holds a picture that is its file enlarged pixel for pixel
    // (a code of 33 modules at 10 pixels each); the file at its name is then
    // replaced by the code at 1 pixel a module (or 25 modules at 4 by one
    // at 2). The file is not the picture the document holds, and no copy of
    // it an older version made (it kept pictures no larger than the card
    // whole): the document shows, prints and saves its own, says so, and a
    // switch to a Crop mode keeps it.
    void enlargementOfItsFileStaysTheDocumentsOwn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("modules");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("file");
        for (int mode = GraphicsPixmapItem::FitFrame; mode <= GraphicsPixmapItem::ShrinkToFit; ++mode) {
            QTest::addRow("mode %d, 33 modules at 10 against 1", mode) << mode << 33 << 10 << 1;
            QTest::addRow("mode %d, 25 modules at 4 against 2", mode) << mode << 25 << 4 << 2;
        }
    }

    void enlargementOfItsFileStaysTheDocumentsOwn()
    {
        QFETCH(int, mode);
        QFETCH(int, modules);
        QFETCH(int, held);
        QFETCH(int, file);
        // A code of black and white modules, at a number of pixels each.
        auto code = [modules](int scale) {
            QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, ((x / scale) * 7 + (y / scale) * 13) % 3 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            return image;
        };
        const QString folder = TestHarness::makeFolder(QStringLiteral("enlarged%1_%2").arg(mode).arg(modules));
        const QString codeFile = folder + "/code.png";
        QVERIFY(code(held).save(codeFile, "PNG"));
        const QString path = folder + "/card.tmb";
        QByteArray own;
        {
            Card card;
            GraphicsPixmapItem *picture = place(card.front, "Code", codeFile, QRect(200, 150, 300, 300));
            picture->setFitMode(GraphicsPixmapItem::FitMode(mode));
            own = picture->storedBytes();
            QVERIFY(card.view->saveFile(path));
        }
        const Print before = [&] {
            Card card(false);
            card.view->loadFile(path);
            return print(card.front);
        }();
        QVERIFY(code(file).save(codeFile, "PNG"));
        UiPrompt::clearHistory();
        Card card(false);
        QVERIFY(card.view->loadFile(path));
        GraphicsPixmapItem *picture = pictureNamed(card.front, "Code");
        QCOMPARE(picture->sourcePixmap().size(), QSize(modules * held, modules * held));
        QVERIFY(picture->storedBytes() == own);
        QVERIFY2(UiPrompt::lastRequest().text.contains("is not the picture the document holds"),
                 qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(OlderPictures::largestDifference(print(card.front).colour, before.colour), 0);
        card.edit(card.front, picture, "Image", "fitMode", int(GraphicsPixmapItem::CropWithRatio));
        QVERIFY(picture->storedBytes() == own);
        QVERIFY(card.view->saveFile(path));
        QVERIFY(PictureDocuments::dataOf(PictureDocuments::documentText(path), "Code") == own);
    }

    // In a document saved and opened again, a Crop picture whose source is
    // set to a record's picture or the camera and then undone shows and
    // prints the part of it it showed, saved so.
    void sourceUndoKeepsTheCrop_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("source"); // the row's choice
        for (const int mode : {GraphicsPixmapItem::CropWithRatio, GraphicsPixmapItem::CropWithoutRatio}) {
            QTest::addRow("mode %d, database", mode) << mode << 1;
            QTest::addRow("mode %d, camera", mode) << mode << 2;
        }
    }

    void sourceUndoKeepsTheCrop()
    {
        QFETCH(int, mode);
        QFETCH(int, source);
        const QString folder = TestHarness::makeFolder(QStringLiteral("sourcecrop"));
        const QString photo = folder + "/face.png";
        QVERIFY(detail(QSize(400, 300), 5).save(photo, "PNG"));
        const QString path = folder + "/card.tmb";
        {
            Card card;
            GraphicsPixmapItem *picture = place(card.front, "Face", photo, QRect(100, 100, 240, 300));
            picture->setFitMode(GraphicsPixmapItem::FitMode(mode));
            picture->setDrawImageRange(QRectF(0, 10.5, 160, 200));
            QVERIFY(card.view->saveFile(path));
        }
        Card card(false);
        QVERIFY(card.view->loadFile(path));
        GraphicsPixmapItem *picture = pictureNamed(card.front, "Face");
        QVERIFY(picture);
        const QRectF crop = picture->drawImageRange();
        const Print before = print(card.front);
        card.edit(card.front, picture, "Source", "imageSource", source);
        QCOMPARE(card.stack()->count(), 1);
        card.paintShown(1);
        card.stack()->undo();
        card.paintShown(1);
        QCOMPARE(picture->drawImageRange(), crop);
        QCOMPARE(OlderPictures::largestDifference(print(card.front).colour, before.colour), 0);
        const std::unique_ptr<Card> again = reopened(card, path);
        QVERIFY(again);
        QCOMPARE(pictureNamed(again->front, "Face")->drawImageRange(), crop);
    }

    // A fit mode set from the panel on a Crop picture, then undone, gives
    // the crop back (and redone, the fit mode's own), and the card prints
    // the part it printed.
    void fitModeUndoKeepsTheCrop_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        for (const int from : {GraphicsPixmapItem::CropWithRatio, GraphicsPixmapItem::CropWithoutRatio}) {
            for (const int to : {int(GraphicsPixmapItem::FitFrame), int(GraphicsPixmapItem::CutToFit),
                                 int(GraphicsPixmapItem::ShrinkToFit), 7 - from})
                QTest::addRow("%d to %d", from, to) << from << to;
        }
    }

    void fitModeUndoKeepsTheCrop()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        const QString photo = TestHarness::makeFolder(QStringLiteral("fitcrop")) + "/scan.png";
        QVERIFY(detail(QSize(600, 800), 6).save(photo, "PNG"));
        Card card;
        GraphicsPixmapItem *picture = place(card.front, "Scan", photo, QRect(100, 100, 300, 400));
        picture->setFitMode(GraphicsPixmapItem::FitMode(from));
        picture->setDrawImageRange(QRectF(100.3, 200, 300, 400));
        const QRectF crop = picture->drawImageRange();
        const Print before = print(card.front);
        card.edit(card.front, picture, "Image", "fitMode", to);
        QCOMPARE(card.stack()->count(), 1);
        const QRectF fitted = picture->drawImageRange();
        for (int round = 0; round < 2; ++round) {
            card.stack()->undo();
            QCOMPARE(int(picture->fitMode()), from);
            QCOMPARE(picture->drawImageRange(), crop);
            QCOMPARE(OlderPictures::largestDifference(print(card.front).colour, before.colour), 0);
            card.stack()->redo();
            QCOMPARE(int(picture->fitMode()), to);
            QCOMPARE(picture->drawImageRange(), fitted);
        }
    }

    // A frame given another shape (Fit to card) derives another crop of the
    // frame's aspect; its undo gives the crop back as it was.
    void frameUndoKeepsTheCrop()
    {
        const QString photo = TestHarness::makeFolder(QStringLiteral("framecrop")) + "/scan.png";
        QVERIFY(detail(QSize(600, 800), 6).save(photo, "PNG"));
        Card card;
        GraphicsPixmapItem *picture = place(card.front, "Scan", photo, QRect(100, 100, 300, 400));
        picture->setFitMode(GraphicsPixmapItem::CropWithRatio);
        picture->setDrawImageRange(QRectF(100.3, 200, 300, 400));
        const QRectF crop = picture->drawImageRange();
        card.select(card.front, picture);
        QVERIFY(card.front->fitToCard());
        const QRectF fitted = picture->drawImageRange();
        QVERIFY(fitted != crop);
        for (int round = 0; round < 2; ++round) {
            card.stack()->undo();
            QCOMPARE(picture->drawImageRange(), crop);
            card.stack()->redo();
            QCOMPARE(picture->drawImageRange(), fitted);
        }
    }

    // A picture the document holds that cannot be shown (beyond the
    // decoding limits) keeps the crop it was read with through a new width
    // and a grouping, their undo and redo, in every fit mode; saved, it is
    // as it was read.
    void pictureNotShownKeepsItsCrop_data()
    {
        QTest::addColumn<int>("mode");
        for (int mode = GraphicsPixmapItem::FitFrame; mode <= GraphicsPixmapItem::CropWithoutRatio; ++mode)
            QTest::addRow("mode %d", mode) << mode;
    }

    void pictureNotShownKeepsItsCrop()
    {
        QFETCH(int, mode);
        const QString folder = TestHarness::makeFolder(QStringLiteral("notshowncrop"));
        const QString path = folder + "/card.tmb";
        // What the document holds: a picture past 64 megapixels (kept
        // small by its single colour), and its crop.
        static const QByteArray beyond = [] {
            QImage large(8192, 8193, QImage::Format_Mono);
            large.fill(0);
            return OlderPictures::png(large);
        }();
        const QRectF crop(1003, 2000, 3000, 4000);
        {
            Card card;
            auto *picture = new GraphicsPixmapItem(QRect(0, 0, 300, 400));
            picture->setObjectName("Scan");
            card.front->addItem(picture);
            picture->normalizeGeometry();
            picture->setItemPos(QPointF(300, 300));
            picture->filename = folder + "/scan.png";
            picture->setFitMode(GraphicsPixmapItem::FitMode(mode));
            picture->setDrawImageRange(crop);
            auto *other = new GraphicsPixmapItem(QRect(0, 0, 100, 100));
            other->setObjectName("Other");
            card.front->addItem(other);
            other->normalizeGeometry();
            other->setItemPos(QPointF(700, 300));
            QByteArray xml = card.view->documentXml();
            const int at = xml.indexOf("ObjectName=\"Scan\"");
            const int end = xml.indexOf("</image>", at);
            xml.insert(end, "<data>" + beyond.toBase64() + "</data>");
            QByteArray file;
            QVERIFY(DocumentFile::pack(xml, &file));
            QVERIFY(TestHarness::writeFile(path, file));
        }
        Card card(false);
        QVERIFY(card.view->loadFile(path));
        GraphicsPixmapItem *picture = pictureNamed(card.front, "Scan");
        QVERIFY(picture && picture->sourcePixmap().isNull());
        QCOMPARE(picture->drawImageRange(), crop);
        const QByteArray opened = card.view->documentXml();

        card.edit(card.front, picture, "Basic", "widthU", 40.0);
        QCOMPARE(card.stack()->count(), 1);
        QCOMPARE(picture->drawImageRange(), crop);
        QGraphicsItem *other = pictureNamed(card.front, "Other");
        card.front->clearSelection();
        picture->setSelected(true);
        other->setSelected(true);
        GraphicsItemGroup *group = card.front->createGroup(card.front->orderedSelectedItems(Qt::DescendingOrder));
        card.stack()->push(new GroupShapeCommand(group, card.front));
        QCOMPARE(card.stack()->count(), 2);
        QCOMPARE(picture->drawImageRange(), crop);
        for (int round = 0; round < 2; ++round) {
            card.stack()->undo();
            QCOMPARE(picture->drawImageRange(), crop);
            card.stack()->undo();
            QCOMPARE(picture->drawImageRange(), crop);
            card.stack()->redo();
            card.stack()->redo();
            QCOMPARE(picture->drawImageRange(), crop);
        }
        card.stack()->undo();
        card.stack()->undo();
        QVERIFY(card.view->documentXml() == opened);
    }

    // A copy (pasted or duplicated) is the picture as it is: its framing
    // and settings per database value, and its note.
    void copyHoldsTheFraming()
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("copyframing"));
        QVERIFY(detail(QSize(120, 160), 9).save(folder + "/a.png", "PNG"));
        QVERIFY(detail(QSize(200, 100), 8).save(folder + "/b.png", "PNG"));
        Card card;
        GraphicsPixmapItem *picture = place(card.front, "Face", folder + "/a.png", QRect(100, 100, 300, 240));
        picture->setfileFolder(folder);
        picture->setDbColumn(QStringLiteral("Photo"));
        picture->setImageSource(GraphicsItem::FromDatabase);
        picture->setDbRowDataMap({{QStringLiteral("Photo"), QStringLiteral("a.png")}});
        picture->setFitMode(GraphicsPixmapItem::CropWithoutRatio);
        picture->setDrawImageRange(QRectF(10, 20, 50, 60));
        picture->setBgColor(Qt::red);
        picture->setDbRowDataMap({{QStringLiteral("Photo"), QStringLiteral("b.png")}});
        picture->setFitMode(GraphicsPixmapItem::CutToFit);
        QVERIFY(picture->m_fitModeDbs.size() == 3);
        const std::unique_ptr<QGraphicsItem> copy(picture->clone());
        auto *copied = static_cast<GraphicsPixmapItem *>(ItemOps::object(copy.get()));
        QVERIFY(copied->framing() == picture->framing());
        QCOMPARE(copied->pictureNote(), picture->pictureNote());
    }

    // A camera's photo past the pixel limits is refused before anything of
    // it is written, named as the photo.
    void photoPastTheLimitsIsRefusedAsThePhoto()
    {
        Card card;
        QImage wide(17000, 1, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        const QStringList temporary = QDir(TempFolder::path()).entryList(QDir::Files);
        QImage image;
        QByteArray bytes;
        bool refused = false;
        QCOMPARE(card.front->placePhoto(wide, nullptr, &image, &bytes, &refused), QString());
        QVERIFY(refused && image.isNull() && bytes.isEmpty());
        QCOMPARE(UiPrompt::lastRequest().text,
                 QStringLiteral("The camera's photo is not placed:\nThe picture is 17000 x 1 pixels; a picture may be "
                                "at most 16384 pixels wide and high, and 64 megapixels in all."));
        QCOMPARE(QDir(TempFolder::path()).entryList(QDir::Files), temporary);
        // A photo whose JPEG passes the file limit is told as the photo
        // (never as a file the operator chose), and its file does not stay.
        QImage noise(8192, 8192, QImage::Format_RGB32);
        QRandomGenerator(9).fillRange(reinterpret_cast<quint32 *>(noise.bits()), int(noise.sizeInBytes() / 4));
        QCOMPARE(card.front->placePhoto(noise, nullptr, &image, &bytes, &refused), QString());
        QVERIFY(refused && image.isNull() && bytes.isEmpty());
        QVERIFY2(QRegularExpression("^The camera's photo is not placed:\\nThe photo takes \\d+\\.\\d MiB as a JPEG file; a "
                                    "picture file may take at most 32 MiB\\.$")
                     .match(UiPrompt::lastRequest().text)
                     .hasMatch(),
                 qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(QDir(TempFolder::path()).entryList(QDir::Files), temporary);
        // A photo within them is written and read back with its bytes.
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        const QString file = card.front->placePhoto(photo, nullptr, &image, &bytes, &refused);
        QVERIFY(!refused && QFileInfo::exists(file) && image.size() == photo.size());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == bytes);
    }

    void generatedPictureSteps_data() { TestParts::addShares(4); }
    void generatedPictureSteps();
};

namespace {

// What a step left a picture as: whether it is on its side, what the
// document stores of it, how it is fitted and where it comes from.
struct Held
{
    bool present = false;
    QByteArray stored;
    QRectF crop;
    int fitMode = 0;
    int source = 0;
    // All of its framing, the settings per database value included (in
    // the document as the steps leave it; a reopened document derives some
    // of it again).
    GraphicsPixmapItem::Framing framing;
    bool operator==(const Held &other) const
    {
        return present == other.present && stored == other.stored && crop == other.crop
               && fitMode == other.fitMode && source == other.source;
    }
};

QString describe(const Held &held)
{
    if (!held.present)
        return QStringLiteral("absent");
    return QStringLiteral("%1 bytes (%2), crop %3,%4 %5x%6, fit %7, source %8")
        .arg(held.stored.size())
        .arg(qHash(held.stored))
        .arg(held.crop.x())
        .arg(held.crop.y())
        .arg(held.crop.width())
        .arg(held.crop.height())
        .arg(held.fitMode)
        .arg(held.source);
}

Held heldOf(GraphicsPixmapItem *picture)
{
    Held held;
    if (!picture)
        return held;
    held.present = true;
    held.stored = picture->storedBytes();
    held.crop = picture->drawImageRange();
    held.fitMode = picture->fitModeField();
    held.source = int(picture->getImageSource());
    held.framing = picture->framing();
    return held;
}

// The document as every step of the history left it: each picture (one on
// each side) and each side's print.
struct State
{
    Held pictures[2];
    QImage printed[2];
};

} // namespace

// Drawn: rounds of steps on a picture of each side (a new file, the source
// switched to a record, the camera and back to its file, a fit mode, a crop
// in the Crop modes, a width, Fit to card, a group and an ungroup, a delete
// and a paste), undone and redone at random,
// with the side shown drawn too (the window paints it), and the picture's
// file kept, removed or replaced by another picture between the steps.
// After every step, undo and redo, each picture holds and each side prints
// what the step held there (the first time a step is done, it holds what it
// was asked to); saved, reopened and printed (the record given to the
// picture bound to it, as the database would), the document holds and
// prints the same.
void TestPictureSteps::generatedPictureSteps()
{
    const int rounds = TestHarness::envNumber("TOMBRA_PICTURESTEPS_ROUNDS", 16);
    const int steps = TestHarness::envNumber("TOMBRA_PICTURESTEPS_STEPS", 30);
    const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_PICTURESTEPS_SEED", 110));
    const QString pool = TestHarness::makeFolder("steppool");
    // The pictures files may hold: a photo, a palette picture, a grey one
    // and one with transparent pixels.
    QList<QByteArray> kinds;
    kinds << encoded(detail(QSize(320, 240), 1), "JPG");
    kinds << encoded(detail(QSize(200, 260), 2).convertToFormat(QImage::Format_Indexed8), "PNG");
    kinds << encoded(detail(QSize(300, 150), 3).convertToFormat(QImage::Format_Grayscale8), "PNG");
    {
        QImage alpha = detail(QSize(180, 180), 4).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < alpha.height(); ++y)
            for (int x = 0; x < 60; ++x)
                alpha.setPixel(x, y, qRgba(10, 20, 30, (x * 4) % 256));
        kinds << encoded(alpha, "PNG");
    }
    const QString records = pool + "/records";
    QVERIFY(QDir().mkpath(records));
    QVERIFY(TestHarness::writeFile(records + "/record.png", encoded(detail(QSize(120, 160), 9), "PNG")));
    const QVariantMap record{{QStringLiteral("Photo"), QStringLiteral("record.png")}};

    int checked = 0;
    int saved = 0;
    int switchedBack = 0;
    QMap<QString, int> drawn;
    for (int round = 0; round < rounds; ++round) {
        QRandomGenerator random(seed + quint32(round));
        if (!TestParts::inShare(round))
            continue;
        const QString folder = TestHarness::makeFolder(QStringLiteral("steps%1").arg(round));
        int files = 0;
        auto newFile = [&] {
            const QString path = folder + QStringLiteral("/picture%1.png").arg(files++);
            TestHarness::writeFile(path, kinds.at(int(random.bounded(kinds.size()))));
            return path;
        };
        Card card;
        const QString names[2] = {QStringLiteral("Front picture"), QStringLiteral("Back picture")};
        QGraphicsItem *frames[2] = {nullptr, nullptr};
        for (int s = 0; s < 2; ++s) {
            GraphicsPixmapItem *picture =
                place(card.side(s + 1), names[s], newFile(), QRect(150 + 60 * s, 120, 300 + 100 * s, 240));
            picture->setfileFolder(records);
            picture->setDbColumn(QStringLiteral("Photo"));
            picture->setDbRowDataMap(record);
            picture->setFitMode(GraphicsPixmapItem::FitMode(random.bounded(5)));
            // Something to group it with (not printed: the picture's print is
            // what is compared).
            auto *frame = new GraphicsRectItem(QRect(0, 0, 150, 150), false);
            card.side(s + 1)->addItem(frame);
            frame->normalizeGeometry();
            frame->setItemPos(QPointF(675, 450));
            frame->setItemPrint(false);
            frames[s] = frame;
        }
        // The clipboard of each side's picture, when one was deleted.
        std::unique_ptr<QGraphicsItem> clipboard[2];
        auto pictureOn = [&](int s) { return pictureNamed(card.side(s + 1), names[s]); };
        auto capture = [&] {
            State state;
            for (int s = 0; s < 2; ++s) {
                state.pictures[s] = heldOf(pictureOn(s));
                state.printed[s] = print(card.side(s + 1)).colour;
            }
            return state;
        };
        QList<State> history{capture()};
        auto check = [&](const QString &when) {
            const int index = card.stack()->index();
            QVERIFY2(index < history.size(), qPrintable(when));
            for (int s = 0; s < 2; ++s) {
                const Held now = heldOf(pictureOn(s));
                const Held &want = history.at(index).pictures[s];
                QVERIFY2(now == want, qPrintable(QStringLiteral("%1, %2: %3, the step held %4")
                                                     .arg(when, names[s], describe(now), describe(want))));
                QVERIFY2(now.framing == want.framing,
                         qPrintable(QStringLiteral("%1, %2: framed otherwise than the step held").arg(when, names[s])));
                const Print printed = print(card.side(s + 1));
                QVERIFY2(printed.problems.isEmpty(), qPrintable(when + ": " + printed.problems.join('|')));
                QVERIFY2(OlderPictures::largestDifference(printed.colour, history.at(index).printed[s]) == 0,
                         qPrintable(QStringLiteral("%1, %2: prints otherwise").arg(when, names[s])));
            }
            // The document saves, holding the bytes the step held.
            const QString stepFile = folder + "/step.tmb";
            QVERIFY2(card.view->saveFile(stepFile), qPrintable(when + ": not saved: " + UiPrompt::lastRequest().text));
            const QByteArray text = PictureDocuments::documentText(stepFile);
            for (int s = 0; s < 2; ++s) {
                const Held now = heldOf(pictureOn(s));
                if (now.present && now.source != GraphicsItem::FromDatabase && !now.stored.isEmpty())
                    QVERIFY2(PictureDocuments::dataOf(text, names[s]) == now.stored,
                             qPrintable(QStringLiteral("%1, %2: saved otherwise than held").arg(when, names[s])));
            }
            ++checked;
        };

        QStringList done;
        for (int step = 0; step < steps && !QTest::currentTestFailed(); ++step) {
            const int s = int(random.bounded(2));
            DrawScene *side = card.side(s + 1);
            GraphicsPixmapItem *picture = pictureOn(s);
            const int shown = 1 + int(random.bounded(2));
            card.paintShown(shown);
            const int before = card.stack()->index();
            // A panel edit of the property the step before edited on the
            // same item joins that step.
            auto joins = [&](const char *property) {
                const auto *last = before > 0 ? dynamic_cast<const SetItemParametersCommand *>(
                                                    card.stack()->command(before - 1))
                                              : nullptr;
                return last && last->m_propertyName == QLatin1String(property)
                       && last->m_items == QList<QGraphicsItem *>{picture};
            };
            bool joined = false;
            QString what;
            // Undo 20, redo 12, a new file 8, a source 10, a fit mode 10, a
            // crop 12, a delete 5, a width 5, a group or ungroup 8, the file
            // changed meanwhile 10, in a hundred.
            static const int weights[] = {20, 12, 8, 10, 10, 12, 5, 5, 8, 10};
            int kind = 0;
            int left = int(random.bounded(100));
            while (left >= weights[kind])
                left -= weights[kind++];
            // A grouped picture is edited as its group: ungrouped, or its
            // steps undone and redone.
            QGraphicsItem *group = picture ? picture->parentItem() : nullptr;
            if (group && kind != 0 && kind != 1 && kind != 8 && kind != 9)
                continue;
            Held asked;
            bool askedSet = false;
            if (kind == 0 && card.stack()->canUndo()) {
                what = QStringLiteral("undo");
                card.stack()->undo();
            } else if (kind == 1 && (card.stack()->canRedo() || card.stack()->canUndo())) {
                // Undone first where there is nothing to redo.
                if (!card.stack()->canRedo()) {
                    card.stack()->undo();
                    card.paintShown(shown);
                    check(QStringLiteral("round %1: %2, undo on side %3 to redo")
                              .arg(round)
                              .arg(done.join(QStringLiteral(", ")))
                              .arg(s + 1));
                }
                what = QStringLiteral("redo");
                card.stack()->redo();
            } else if (!picture) {
                // Pasted back, as the clipboard holds it.
                if (!clipboard[s])
                    continue;
                what = QStringLiteral("paste");
                QGraphicsItem *copy = static_cast<GraphicsItem *>(clipboard[s].get())->clone();
                // (Named as the picture it copies, to be found again.)
                ItemOps::object(copy)->setObjectName(names[s]);
                card.stack()->push(new AddShapeCommand(copy, side));
                asked = heldOf(static_cast<GraphicsPixmapItem *>(clipboard[s].get()));
                askedSet = true;
            } else if (kind == 5 && picture->fitModeField() < GraphicsPixmapItem::CropWithRatio) {
                // A crop is made in a Crop mode: the mode first.
                const int mode = GraphicsPixmapItem::CropWithRatio + int(random.bounded(2));
                what = QStringLiteral("fit mode %1").arg(mode);
                joined = joins("fitMode");
                card.edit(side, picture, "Image", "fitMode", mode);
            } else if (kind == 2 && picture->getImageSource() != GraphicsItem::FromDatabase) {
                what = QStringLiteral("new file");
                joined = joins("filename");
                const QString path = newFile();
                card.edit(side, picture, "Source", "filename", path);
                asked = heldOf(picture);
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                asked.stored = file.readAll();
                askedSet = true;
            } else if (kind == 3) {
                const GraphicsItem::ImageSource sources[3] = {GraphicsItem::FromDisk, GraphicsItem::FromDatabase,
                                                              GraphicsItem::FromCamera};
                GraphicsItem::ImageSource to = sources[random.bounded(3)];
                if (to == picture->getImageSource())
                    to = sources[(sourceChoice(to) + 1) % 3];
                what = QStringLiteral("source %1").arg(int(to));
                joined = joins("imageSource");
                card.edit(side, picture, "Source", "imageSource", sourceChoice(to));
            } else if (kind == 4) {
                int mode = int(random.bounded(5));
                if (mode == picture->fitModeField())
                    mode = (mode + 1) % 5;
                what = QStringLiteral("fit mode %1").arg(mode);
                joined = joins("fitMode");
                card.edit(side, picture, "Image", "fitMode", mode);
            } else if (kind == 5 && picture->fitModeField() >= GraphicsPixmapItem::CropWithRatio
                       && !picture->sourcePixmap().isNull()) {
                // As the crop panel makes one: within the picture, and of the
                // frame's aspect in "Crop with ratio".
                const QSizeF size = picture->sourcePixmap().size();
                QRectF crop(random.bounded(size.width() / 2), random.bounded(size.height() / 2),
                            1 + random.bounded(size.width() / 2), 1 + random.bounded(size.height() / 2));
                if (picture->fitModeField() == GraphicsPixmapItem::CropWithRatio) {
                    const QRectF frame = picture->contentRect();
                    crop.setHeight(crop.width() * frame.height() / frame.width());
                    if (crop.bottom() > size.height())
                        crop.moveTop(qMax(0.0, size.height() - crop.height()));
                }
                what = QStringLiteral("crop");
                const QRectF previous = picture->drawImageRange();
                picture->setDrawImageRange(crop);
                card.stack()->push(new SetCropRectCommand(picture, previous, false));
                asked = heldOf(picture);
                asked.crop = crop;
                askedSet = true;
            } else if (kind == 7 && random.bounded(2) == 0) {
                what = QStringLiteral("fit to card");
                card.select(side, picture);
                side->fitToCard();
            } else if (kind == 7) {
                what = QStringLiteral("width");
                joined = joins("widthU");
                card.edit(side, picture, "Basic", "widthU", 20.0 + double(random.bounded(40)));
            } else if (kind == 8 && group) {
                what = QStringLiteral("ungroup");
                card.stack()->push(new UnGroupShapeCommand(group, side));
            } else if (kind == 8 && frames[s]->scene() == side && !frames[s]->parentItem()) {
                what = QStringLiteral("group");
                side->clearSelection();
                picture->setSelected(true);
                frames[s]->setSelected(true);
                GraphicsItemGroup *made = side->createGroup(side->orderedSelectedItems(Qt::DescendingOrder));
                card.stack()->push(new GroupShapeCommand(made, side));
            } else if (kind == 6) {
                what = QStringLiteral("delete");
                clipboard[s].reset(picture->clone());
                card.select(side, picture);
                card.stack()->push(new RemoveShapeCommand(side));
                asked = Held();
                askedSet = true;
            } else {
                // The picture's file kept, removed or replaced meanwhile.
                const QString file = picture->fileName();
                const QImage shownPicture = picture->sourcePixmap().toImage();
                switch (random.bounded(5)) {
                case 0:
                    what = QStringLiteral("file removed");
                    QFile::remove(file);
                    break;
                case 1:
                    what = QStringLiteral("file replaced");
                    TestHarness::writeFile(file, kinds.at(int(random.bounded(kinds.size()))));
                    break;
                case 2:
                    // A smaller copy of the picture the item shows.
                    what = QStringLiteral("file replaced by a scaled copy");
                    if (!shownPicture.isNull())
                        TestHarness::writeFile(file, encoded(shownPicture.scaled(shownPicture.size() / 2, Qt::IgnoreAspectRatio,
                                                                                 Qt::FastTransformation),
                                                             "PNG"));
                    break;
                case 3:
                    // The picture enlarged pixel for pixel.
                    what = QStringLiteral("file replaced by an enlargement");
                    if (!shownPicture.isNull())
                        TestHarness::writeFile(file, encoded(shownPicture.scaled(shownPicture.size() * 3, Qt::IgnoreAspectRatio,
                                                                                 Qt::FastTransformation),
                                                             "PNG"));
                    break;
                default:
                    what = QStringLiteral("file kept");
                    break;
                }
            }
            done << QStringLiteral("%1 on side %2 (side %3 shown)").arg(what).arg(s + 1).arg(shown);
            ++drawn[what.section(QLatin1Char(' '), 0, 0)];
            card.paintShown(shown);
            const QString when =
                QStringLiteral("round %1: %2").arg(round).arg(done.join(QStringLiteral(", ")));
            const int index = card.stack()->index();
            const bool stepped = what != QLatin1String("undo") && what != QLatin1String("redo");
            if (stepped && index == before + 1) {
                // A new step: what it holds is what the history holds there.
                history = history.mid(0, before + 1);
                history.append(capture());
            } else if (stepped && joined && index == before) {
                // Joined to the step before, which now ends here.
                history = history.mid(0, index);
                history.append(capture());
            } else if (stepped && joined && index == before - 1) {
                // Joined to the step before, back where that one began: no
                // step is left.
                history = history.mid(0, index + 1);
            } else if (stepped) {
                QVERIFY2(index == before, qPrintable(when));
            }
            if (stepped && askedSet && index != before - 1)
                QVERIFY2(history.at(index).pictures[s] == asked,
                         qPrintable(QStringLiteral("%1: %2, asked %3")
                                        .arg(when, describe(history.at(index).pictures[s]), describe(asked))));
            check(when);
        }
        if (QTest::currentTestFailed())
            return;
        // Saved and opened again, the document holds and prints what the
        // history holds where it stands.
        const int index = card.stack()->index();
        const std::unique_ptr<Card> again = reopened(card, folder + "/card.tmb");
        QVERIFY2(again, qPrintable(UiPrompt::lastRequest().text));
        ++saved;
        for (int s = 0; s < 2; ++s) {
            GraphicsPixmapItem *read = pictureNamed(again->side(s + 1), names[s]);
            if (read && read->getImageSource() == GraphicsItem::FromDatabase)
                read->setDbRowDataMap(record);
            Held now = heldOf(read);
            const Held &want = history.at(index).pictures[s];
            // A document stores a crop with six digits, as every length; the
            // fit modes other than Crop derive theirs from the frame, which
            // it stores in its own unit: the same but for the loss of the
            // way through it.
            auto digits = [](const QRectF &r) {
                return QStringList{QString::number(r.x(), 'g', 6), QString::number(r.y(), 'g', 6),
                                   QString::number(r.width(), 'g', 6), QString::number(r.height(), 'g', 6)};
            };
            const bool derived = now.fitMode < GraphicsPixmapItem::CropWithRatio
                                 && qAbs(now.crop.x() - want.crop.x()) + qAbs(now.crop.y() - want.crop.y())
                                            + qAbs(now.crop.width() - want.crop.width())
                                            + qAbs(now.crop.height() - want.crop.height())
                                        < 0.01;
            if (now.present && want.present && (derived || digits(now.crop) == digits(want.crop)))
                now.crop = want.crop;
            QVERIFY2(now == want, qPrintable(QStringLiteral("round %1 reopened, %2: %3, the steps held %4; after %5")
                                                 .arg(round)
                                                 .arg(names[s], describe(now), describe(want),
                                                      done.join(QStringLiteral(", ")))));
            const Print printed = print(again->side(s + 1));
            QVERIFY2(printed.problems.isEmpty(), qPrintable(printed.problems.join('|')));
            QVERIFY2(OlderPictures::largestDifference(printed.colour, history.at(index).printed[s]) == 0,
                     qPrintable(QStringLiteral("round %1 reopened, %2 prints otherwise").arg(round).arg(names[s])));
        }
        // Reopened, a picture bound to a record holds nothing of its own:
        // set back to File it takes its file in (as it stands now), and
        // the document saves and opens with it.
        for (int s = 0; s < 2; ++s) {
            GraphicsPixmapItem *read = pictureNamed(again->side(s + 1), names[s]);
            // (A grouped picture is edited as its group.)
            if (!read || read->getImageSource() != GraphicsItem::FromDatabase || read->parentItem())
                continue;
            QByteArray fileBytes;
            PictureData::readImageFile(read->fileName(), &fileBytes);
            again->edit(again->side(s + 1), read, "Source", "imageSource", 0);
            QVERIFY2(read->storedBytes() == fileBytes,
                     qPrintable(QStringLiteral("round %1, %2 set back to File: %3 bytes, its file %4")
                                    .arg(round)
                                    .arg(names[s])
                                    .arg(read->storedBytes().size())
                                    .arg(fileBytes.size())));
            const QString backFile = folder + "/back.tmb";
            QVERIFY2(again->view->saveFile(backFile), qPrintable(UiPrompt::lastRequest().text));
            QVERIFY(fileBytes.isEmpty()
                    || PictureDocuments::dataOf(PictureDocuments::documentText(backFile), names[s]) == fileBytes);
            ++switchedBack;
        }
    }
    QStringList counts;
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
        counts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    qInfo("%d checks after steps, each saved (%s), %d documents saved and reopened, %d pictures set back to File "
          "after it",
          checked, qPrintable(counts.join(QStringLiteral(", "))), saved, switchedBack);
}

TOMBRA_TEST_MAIN(TestPictureSteps)
#include "tst_picturesteps.moc"
