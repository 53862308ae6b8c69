#include "support/CardDocument.h"
#include "support/CardPrint.h"
#include "support/OlderPictures.h"
#include "support/PictureDocuments.h"
#include "support/PictureFiles.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "core/UiPrompt.h"
#include "document/DocumentFile.h"
#include "items/GraphicsPixmapItem.h"
#include "items/ItemOps.h"
#include "items/PictureData.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QUndoStack>

#include <functional>
#include <memory>

// Documents the previous version saved, with pictures of every pixel format
// and stored form a picture file gives it, open with what they hold, print
// as that version printed them and save again as they hold it.

namespace {

// A picture of fine detail everywhere (a copy made of another picture, or
// scaled otherwise, prints otherwise), different for each seed, in a
// pattern that packs.
QImage detail(const QSize &size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    const int s = int(seed % 97);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255) / size.width(), (y * 255) / size.height(), ((x * (7 + s)) ^ (y * 13)) & 255);
    }
    return image;
}

// Grain that does not pack, in every channel.
QImage grain(const QSize &size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), size.width());
    return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, format == QByteArray("JPG") ? 90 : -1);
    return bytes;
}

// The kinds of picture files, each from a picture of detail: the file's
// bytes.
struct Kind
{
    const char *name;
    std::function<QByteArray(const QImage &)> file;
};
QList<Kind> kinds()
{
    auto alpha = [](const QImage &image) {
        QImage a = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < a.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(a.scanLine(y));
            for (int x = 0; x < a.width(); ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), (x * 7 + y * 3) % 256);
        }
        return a;
    };
    auto palette = [](const QImage &image) { return image.convertToFormat(QImage::Format_Indexed8); };
    auto seeThrough = [palette](const QImage &image) {
        QImage indexed = palette(image);
        QVector<QRgb> colours = indexed.colorTable();
        colours[0] = qRgba(0, 0, 0, 0);
        indexed.setColorTable(colours);
        return indexed;
    };
    auto mono = [](const QImage &image) { return image.convertToFormat(QImage::Format_Mono); };
    auto grey = [](const QImage &image) { return image.convertToFormat(QImage::Format_Grayscale8); };
    return {
        {"JPEG", [](const QImage &i) { return encoded(i, "JPG"); }},
        {"grey JPEG", [grey](const QImage &i) { return encoded(grey(i), "JPG"); }},
        {"PNG", [](const QImage &i) { return encoded(i, "PNG"); }},
        {"transparent PNG", [alpha](const QImage &i) { return encoded(alpha(i), "PNG"); }},
        {"palette PNG", [palette](const QImage &i) { return encoded(palette(i), "PNG"); }},
        {"palette PNG with a clear colour", [seeThrough](const QImage &i) { return encoded(seeThrough(i), "PNG"); }},
        {"grey PNG", [grey](const QImage &i) { return encoded(grey(i), "PNG"); }},
        {"16-bit grey PNG",
         [](const QImage &i) { return encoded(i.convertToFormat(QImage::Format_Grayscale16), "PNG"); }},
        {"1-bit PNG", [mono](const QImage &i) { return encoded(mono(i), "PNG"); }},
        {"BMP", [](const QImage &i) { return encoded(i, "BMP"); }},
        {"palette BMP", [palette](const QImage &i) { return encoded(palette(i), "BMP"); }},
        {"1-bit BMP", [mono](const QImage &i) { return encoded(mono(i), "BMP"); }},
        {"GIF", [palette](const QImage &i) { return OlderPictures::gif(palette(i)); }},
        {"GIF with a clear colour", [palette](const QImage &i) { return OlderPictures::gif(palette(i), 0); }},
    };
}

QImage decoded(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// A picture on the front, as placed from a file: 450 x 300 pixels at 300
// dpi (whole tenths of a millimetre), in a fit mode with its crop.
GraphicsPixmapItem *placed(CardDocument &doc, const QString &name, const QPointF &at, const QString &file,
                           const QImage &image, const QByteArray &bytes, int mode, const QRectF &crop)
{
    auto *item = new GraphicsPixmapItem(QRect(0, 0, 450, 300));
    item->setObjectName(name);
    doc.front->addItem(item);
    item->normalizeGeometry();
    item->setItemPos(at);
    item->setImageFile(file, image, bytes);
    item->setFitMode(GraphicsPixmapItem::FitMode(mode));
    if (mode >= GraphicsPixmapItem::CropWithRatio)
        item->setDrawImageRange(crop);
    return item;
}

using CardPrint::Print;
using CardPrint::print;
using PictureDocuments::dataOf;
using PictureDocuments::documentText;
using PictureDocuments::pictureNamed;
using PictureDocuments::withData;

bool writeDocument(const QString &path, const QByteArray &xml)
{
    QByteArray file;
    return DocumentFile::pack(xml, &file) && TestHarness::writeFile(path, file);
}

} // namespace

class TestOlderPictures : public QObject
{
    Q_OBJECT

private slots:
    void init() { UiPrompt::clearHistory(); }

    // Three Crop pictures stored as uncompressed BMP scans, 67 MiB of
    // picture bytes that pack to a little, which the previous version
    // saved: the document opens and saves again, holding them. (The scans
    // are small pages with zeros after them, which pack as a large page
    // does.)
    void scansThatPackSaveAgain()
    {
        const QString folder = TestHarness::makeFolder("scans");
        const QString path = folder + "/scans.tmb";
        QList<QByteArray> scans;
        QByteArray xml;
        {
            CardDocument doc(false);
            for (int i = 0; i < 3; ++i) {
                // A white page with a little ink as a BMP of 22.5 MiB, its
                // end filled with zeros.
                QImage page(1200, 1600, QImage::Format_RGB32);
                page.fill(Qt::white);
                QRandomGenerator random(quint32(i + 1));
                for (int k = 0; k < 4000; ++k)
                    page.setPixel(int(random.bounded(1200)), int(random.bounded(1600)), qRgb(20, 20, 20 + i));
                QByteArray bmp = encoded(page, "BMP");
                bmp.append(QByteArray(int(22.5 * 1024 * 1024) - bmp.size(), '\0'));
                scans << bmp;
                const QString file = folder + QStringLiteral("/scan%1.bmp").arg(i);
                QVERIFY(TestHarness::writeFile(file, scans.last()));
                placed(doc, QStringLiteral("Scan %1").arg(i), QPointF(250 + 250 * i, 300), file, page, scans.last(),
                       GraphicsPixmapItem::CropWithoutRatio, QRectF(100, 200, 1200, 900));
            }
            xml = doc.view->documentXml();
        }
        QVERIFY(scans.at(0).size() * 3 > DocumentFile::MaxFileSize);
        QVERIFY(writeDocument(path, xml));

        CardDocument doc(false);
        QVERIFY(doc.view->loadFile(path));
        QVERIFY(UiPrompt::history().isEmpty());
        QVERIFY2(doc.view->saveFile(path), qPrintable(UiPrompt::lastRequest().text));
        QVERIFY(UiPrompt::history().isEmpty());
        const QByteArray saved = documentText(path);
        for (int i = 0; i < 3; ++i)
            QVERIFY(dataOf(saved, QStringLiteral("Scan %1").arg(i)) == scans.at(i));
    }

    // The copy scaled to the card that the previous version stored of a
    // picture in the fit modes other than Crop, and the picture as PNG that
    // it (and the versions before it) stored whole, are known as made of
    // the file at the picture's name whatever the file's pixel format: the
    // card shows and prints the file as the previous version did, and
    // nothing is told.
    void olderPicturesOfEveryPixelFormatAreKnown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mode");
        const QList<Kind> all = kinds();
        for (int k = 0; k < all.size(); ++k) {
            QTest::addRow("%s, copy, landscape", all.at(k).name) << k << QSize(1240, 800) << 0;
            QTest::addRow("%s, copy, upright", all.at(k).name) << k << QSize(800, 1240) << 0;
            QTest::addRow("%s, PNG, whole", all.at(k).name) << k << QSize(400, 260) << 0;
            QTest::addRow("%s, PNG, cropped", all.at(k).name) << k << QSize(1240, 800) << 4;
        }
    }

    void olderPicturesOfEveryPixelFormatAreKnown()
    {
        QFETCH(int, kind);
        QFETCH(QSize, size);
        QFETCH(int, mode);
        const QString folder = TestHarness::makeFolder("copies");
        const QString file = folder + "/picture";
        const QByteArray bytes = kinds().at(kind).file(detail(size, quint32(kind + 1)));
        QVERIFY(TestHarness::writeFile(file, bytes));
        const QImage picture = decoded(bytes);
        QCOMPARE(picture.size(), size);
        CardDocument placedDoc(false);
        placed(placedDoc, "Picture", QPointF(400, 300), file, picture, bytes, mode, QRectF(50, 60, 700, 500));
        const Print expected = print(placedDoc.front);
        const bool copy = mode == GraphicsPixmapItem::FitFrame && size.width() * size.height() > 500000;
        const QByteArray held = OlderPictures::storedByOlder(picture, bytes, mode, false);
        QCOMPARE(decoded(held).size() != size, copy);
        const QString path = folder + "/older.tmb";
        QVERIFY(writeDocument(path, withData(placedDoc.view->documentXml(), "Picture", held)));

        CardDocument doc(false);
        QVERIFY(doc.view->loadFile(path));
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
        GraphicsPixmapItem *item = pictureNamed(doc.front, "Picture");
        QCOMPARE(item->sourcePixmap().size(), size);
        QCOMPARE(OlderPictures::largestDifference(print(doc.front).colour, expected.colour), 0);
        QVERIFY(item->storedBytes() == held);
    }

    // An older picture whose file is too large to keep (it shows its file,
    // and the document stores the copy it holds) switched to a Crop mode
    // stores the picture whole, as PNG: the room that is judged is what
    // the save writes, so a switch that would take the document past the
    // file limit is refused as the switch is made.
    void pictureWithoutBytesOfItsOwnCountsWhatIsWritten()
    {
        const QString folder = TestHarness::makeFolder("toolarge");
        const QString scanFile = folder + "/scan.bmp";
        // Grain that does not pack, 9 MiB as a BMP and about as much as
        // PNG, in a file grown past the file limit.
        const QImage scan = grain(QSize(2000, 1600), 7);
        const QByteArray scanBytes = encoded(scan, "BMP");
        QVERIFY(TestHarness::writeFile(scanFile, scanBytes));
        QVERIFY(QFile(scanFile).resize(PictureData::MaxEncodedBytes + 1));
        const QByteArray copy = OlderPictures::storedByOlder(scan, scanBytes, GraphicsPixmapItem::FitFrame, true);
        const QString path = folder + "/older.tmb";
        {
            CardDocument doc(false);
            placed(doc, "Scan", QPointF(300, 300), scanFile, scan, copy, GraphicsPixmapItem::FitFrame, QRectF());
            QVERIFY(writeDocument(path, doc.view->documentXml()));
        }
        CardDocument doc(false);
        QVERIFY(doc.view->loadFile(path));
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
        GraphicsPixmapItem *item = pictureNamed(doc.front, "Scan");
        QCOMPARE(item->sourcePixmap().size(), scan.size());
        QVERIFY(item->storedBytes() == copy);
        // Two pictures of 28 MiB whose bytes do not pack beside it.
        QList<GraphicsPixmapItem *> others;
        for (int i = 0; i < 2; ++i) {
            const QString otherFile = folder + QStringLiteral("/other%1.png").arg(i);
            QVERIFY(PictureFiles::writeUnpacking(otherFile, 28LL * 1024 * 1024, quint32(i + 3)));
            QByteArray otherBytes;
            const QImage other = PictureData::readImageFile(otherFile, &otherBytes);
            others << placed(doc, QStringLiteral("Other %1").arg(i), QPointF(500 + 200 * i, 300), otherFile, other,
                             otherBytes, GraphicsPixmapItem::FitFrame, QRectF());
        }

        PropertyController panel;
        auto setFitMode = [&](int mode) {
            doc.front->clearSelection();
            item->setSelected(true);
            panel.updateProperties(doc.front);
            static_cast<QtVariantProperty *>(panel.row("Image", "fitMode"))->setValue(mode);
        };
        setFitMode(GraphicsPixmapItem::CropWithoutRatio);
        QCOMPARE(doc.view->undoStack()->count(), 0);
        QCOMPARE(item->fitModeField(), int(GraphicsPixmapItem::FitFrame));
        QVERIFY2(UiPrompt::lastRequest().text.startsWith("The fit mode is not changed:\nThe document's pictures "
                                                         "would take "),
                 qPrintable(UiPrompt::lastRequest().text));

        // Without the others it fits, and the save writes what was judged.
        for (GraphicsPixmapItem *other : qAsConst(others)) {
            doc.front->removeItem(other);
            delete other;
        }
        setFitMode(GraphicsPixmapItem::CropWithoutRatio);
        QCOMPARE(doc.view->undoStack()->count(), 1);
        const QByteArray stored = item->storedBytes();
        QVERIFY(decoded(stored) == scan);
        QVERIFY(doc.view->saveFile(path));
        QVERIFY(dataOf(documentText(path), "Scan") == stored);
    }

    void generatedOlderDocuments_data() { TestParts::addShares(4); }
    void generatedOlderDocuments();
};

// Drawn: older documents of one picture each, of every kind of file (every
// pixel format it gives), size (whole, larger than the card, upright, a
// strip a copy grows to cover the card), fit mode and stored form (the
// file's own bytes or PNG where it is stored whole, else the copy scaled to
// the card), as the previous version's save wrote them; the picture's file
// kept, gone, replaced by another picture, or grown past the file limit.
// Opened, each shows and prints the picture the previous version printed
// (the file where the document holds its copy or the same picture, else its
// own), tells only a file that holds another picture or cannot be read, is
// not modified, and saved and reopened holds and prints the same.
void TestOlderPictures::generatedOlderDocuments()
{
    const int rounds = TestHarness::envNumber("TOMBRA_OLDERPICTURES_ROUNDS", 56);
    const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_OLDERPICTURES_SEED", 3));
    const QList<Kind> all = kinds();
    const QList<QSize> sizes{{400, 260}, {1240, 800}, {800, 1240}, {1300, 120}};
    const QStringList files{"kept", "gone", "replaced", "past the file limit"};
    int opened = 0;
    for (int round = 0; round < rounds; ++round) {
        QRandomGenerator random(seed * 1000 + quint32(round));
        // Every kind of file meets every fate of its file.
        const int kind = round % all.size();
        const QString file = files.at((round / all.size()) % files.size());
        const QSize size = sizes.at(int(random.bounded(sizes.size())));
        const int mode = int(random.bounded(5));
        const bool ownBytes = random.bounded(2) == 0;
        if (!TestParts::inShare(round))
            continue;
        const QString when = QStringLiteral("round %1: %2, %3 x %4, fit mode %5, %6, file %7")
                                 .arg(round)
                                 .arg(all.at(kind).name)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(mode)
                                 .arg(ownBytes ? "own bytes" : "PNG")
                                 .arg(file);
        const QString folder = TestHarness::makeFolder(QStringLiteral("older%1").arg(round));
        const QString pictureFile = folder + "/picture";
        const QByteArray bytes = all.at(kind).file(detail(size, quint32(round + 1)));
        QVERIFY(TestHarness::writeFile(pictureFile, bytes));
        const QImage picture = decoded(bytes);
        QVERIFY2(picture.size() == size, qPrintable(when));
        const QRectF crop(size.width() * 0.1, size.height() * 0.2, size.width() * 0.45, size.width() * 0.3);

        // The document as the previous version saved it.
        const QByteArray held = OlderPictures::storedByOlder(picture, bytes, mode, ownBytes);
        const QImage heldPicture = decoded(held);
        const bool copy = heldPicture.size() != size;
        CardDocument placedDoc(false);
        GraphicsPixmapItem *item =
            placed(placedDoc, "Picture", QPointF(400, 300), pictureFile, picture, bytes, mode, crop);
        const QString path = folder + "/older.tmb";
        QVERIFY(writeDocument(path, withData(placedDoc.view->documentXml(), "Picture", held)));

        // What it prints, as the previous version printed it: the file
        // where it is the picture, else what the document holds.
        const bool fileShown = copy && (file == QLatin1String("kept") || file == QLatin1String("past the file limit"));
        if (!fileShown) {
            item->setImageFile(pictureFile, heldPicture, held);
            if (mode >= GraphicsPixmapItem::CropWithRatio)
                item->setDrawImageRange(crop);
        }
        const QImage expected = print(placedDoc.front).colour;
        QString told;
        if (file == QLatin1String("gone")) {
            QVERIFY(QFile::remove(pictureFile));
        } else if (file == QLatin1String("replaced")) {
            QVERIFY(TestHarness::writeFile(pictureFile, all.at(kind).file(detail(size, quint32(round + 500)))));
            told = QStringLiteral("is not the picture the document holds");
        } else if (file == QLatin1String("past the file limit")) {
            QFile grown(pictureFile);
            QVERIFY(grown.resize(PictureData::MaxEncodedBytes + 1));
            if (!copy)
                told = QStringLiteral("a picture file may take at most 32 MiB");
        }

        for (int again = 0; again < 2; ++again) {
            const QString at = when + (again ? QStringLiteral(", saved and reopened") : QString());
            CardDocument doc(false);
            UiPrompt::clearHistory();
            QVERIFY2(doc.view->loadFile(path), qPrintable(at));
            if (told.isEmpty()) {
                QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(at + ": " + UiPrompt::lastRequest().text));
            } else {
                QVERIFY2(UiPrompt::history().size() == 1 && UiPrompt::lastRequest().text.contains(told),
                         qPrintable(at + ": " + UiPrompt::lastRequest().text));
            }
            QVERIFY2(!doc.view->isModified(), qPrintable(at));
            GraphicsPixmapItem *read = pictureNamed(doc.front, "Picture");
            QVERIFY2(read && read->sourcePixmap().size() == (fileShown ? size : heldPicture.size()), qPrintable(at));
            const Print printed = print(doc.front);
            QVERIFY2(printed.problems.isEmpty(), qPrintable(at + ": " + printed.problems.join('|')));
            const int difference = OlderPictures::largestDifference(printed.colour, expected);
            QVERIFY2(difference == 0, qPrintable(at + QStringLiteral(": prints %1 levels apart").arg(difference)));
            // What it holds is what the file holds: the older one, and the
            // one saved again.
            QVERIFY2(read->storedBytes() == held, qPrintable(at + ": holds another picture"));
            UiPrompt::clearHistory();
            QVERIFY2(doc.view->saveFile(path), qPrintable(at + ": " + UiPrompt::lastRequest().text));
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(at + ": " + UiPrompt::lastRequest().text));
            ++opened;
        }
        QVERIFY2(dataOf(documentText(path), "Picture") == held, qPrintable(when + ": saved another picture"));
    }
    qInfo("%d older documents opened, printed and saved", opened);
}

TOMBRA_TEST_MAIN(TestOlderPictures)
#include "tst_olderpictures.moc"
