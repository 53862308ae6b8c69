#include "support/CardDocument.h"
#include "support/PictureDocuments.h"
#include "support/PictureFiles.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "core/DataCipher.h"
#include "core/DocumentLimits.h"
#include "core/PackedText.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsPixmapItem.h"
#include "items/PictureData.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUndoStack>
#include <QUrl>

#include <memory>

// The room pictures take in a document file is judged once, on what the
// save writes, on every path that brings a picture in (a drop, a new file
// or a Source switched back to a file in the panel, the open that finds
// files) and at saving alike: what is placed is saved, and a document this
// program saved is saved again.

namespace {

using PictureDocuments::pictureNamed;

constexpr qint64 kMiB = 1024 * 1024;

// A document as the main window holds one, with the property panel over
// its front side.
struct Card : CardDocument
{
    PropertyController panel;

    explicit Card(bool named = true) : CardDocument(named) {}
    QUndoStack *stack() const { return view->undoStack(); }

    void edit(GraphicsPixmapItem *item, const QString &group, const QString &name, const QVariant &value)
    {
        {
            const QSignalBlocker blocker(front);
            front->clearSelection();
            item->setSelected(true);
        }
        panel.updateProperties(front);
        auto *row = static_cast<QtVariantProperty *>(panel.row(group, name));
        QVERIFY2(row, qPrintable(name));
        row->setValue(value);
    }
};

// A picture of the front placed from a file as it stands (what a document
// already holds), named.
GraphicsPixmapItem *hold(Card &card, const QString &name, const QString &file)
{
    auto *picture = new GraphicsPixmapItem(QRect(0, 0, 200, 150));
    picture->setObjectName(name);
    card.front->addItem(picture);
    QByteArray bytes;
    const QImage image = PictureData::readImageFile(file, &bytes);
    picture->setImageFile(file, image, bytes);
    return picture;
}

// Bytes of a picture file of `size` that pack as `kind` says: badly (a
// photo's), well (a scan's), in parts (runs of each), or well only where
// an estimate from samples would look (the middle of each sixteenth).
QByteArray pictureBytes(const QString &kind, qint64 size, quint32 seed)
{
    QByteArray bytes = PictureFiles::unpacking(size, seed);
    if (kind == "badly")
        return bytes;
    QRandomGenerator random(seed);
    const int head = 200; // the small PNG stays readable
    if (kind == "well") {
        for (qint64 i = head; i < size; ++i)
            bytes[int(i)] = char(i % 5);
    } else if (kind == "parts") {
        for (qint64 at = head; at < size;) {
            const qint64 run = 1 + qint64(random.bounded(4 * 1024 * 1024));
            if (random.bounded(2))
                for (qint64 i = at; i < qMin(size, at + run); ++i)
                    bytes[int(i)] = char(i % 3);
            at += run;
        }
    } else if (kind == "sampled") {
        const qint64 slice = 48 * 1024;
        for (int s = 0; s < 16; ++s) {
            const qint64 from = qMax<qint64>(head, (2 * s + 1) * size / 32 - slice);
            for (qint64 i = from; i < qMin(size, from + 2 * slice); ++i)
                bytes[int(i)] = 'A';
        }
    }
    return bytes;
}

QString writePicture(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + "/" + name + ".png";
    return TestHarness::writeFile(path, bytes) ? path : QString();
}

} // namespace

class TestPictureRoom : public QObject
{
    Q_OBJECT

private slots:
    void init() { UiPrompt::clearHistory(); }

    // A picture that shows a record's picture stores none; saved and
    // reopened it holds none aside either. Its Source set back to File
    // brings its file in, held to the room as a new file is: past it the
    // switch is refused, and the document saves.
    void sourceBackToFileAfterReopenIsHeldToTheRoom()
    {
        const QString folder = TestHarness::makeFolder("backtofile");
        QStringList files;
        for (int i = 0; i < 3; ++i)
            files << writePicture(folder, QStringLiteral("p%1").arg(i), PictureFiles::unpacking(31 * kMiB, quint32(i + 3)));
        const QString path = folder + "/card.tmb";
        {
            Card card;
            GraphicsPixmapItem *p = hold(card, "P", files.at(0));
            p->setDbColumn(QStringLiteral("Photo"));
            card.edit(p, "Source", "imageSource", 1);
            QCOMPARE(p->getImageSource(), GraphicsItem::FromDatabase);
            hold(card, "Q", files.at(1));
            hold(card, "R", files.at(2));
            QVERIFY(card.view->saveFile(path));
        }
        Card card(false);
        QVERIFY(card.view->loadFile(path));
        GraphicsPixmapItem *p = pictureNamed(card.front, "P");
        QVERIFY(p && p->storedBytes().isEmpty());
        UiPrompt::clearHistory();
        card.edit(p, "Source", "imageSource", 0);
        QCOMPARE(card.stack()->count(), 0);
        QCOMPARE(p->getImageSource(), GraphicsItem::FromDatabase);
        QVERIFY2(UiPrompt::lastRequest().text.startsWith("The source is not changed:\nThe document's pictures would "
                                                         "take 93."),
                 qPrintable(UiPrompt::lastRequest().text));
        QVERIFY(card.view->saveFile(path));
        QVERIFY(QFileInfo(path).size() <= DocumentLimits::MaxFileSize);

        // A camera's photo past the room is told as the camera's, in a box
        // of the camera's.
        QImage noise(2400, 1800, QImage::Format_RGB32);
        QRandomGenerator(4).fillRange(reinterpret_cast<quint32 *>(noise.bits()), int(noise.sizeInBytes() / 4));
        QImage image;
        QByteArray bytes;
        bool refused = false;
        UiPrompt::clearHistory();
        QCOMPARE(card.front->placePhoto(noise, nullptr, &image, &bytes, &refused), QString());
        QVERIFY(refused);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Camera"));
        QVERIFY2(UiPrompt::lastRequest().text.startsWith("The camera's photo is not placed:\nThe document's pictures "
                                                         "would take"),
                 qPrintable(UiPrompt::lastRequest().text));
    }

    // Pictures saved while their files were absent, whose files appear
    // later: the open takes them in while the document has room, in the
    // order they are read, and tells of the one it leaves out; the
    // document opens unmodified and saves again.
    void filesThatAppearAfterTheSaveAreHeldToTheRoom()
    {
        const QString folder = TestHarness::makeFolder("appear");
        const QString path = folder + "/card.tmb";
        QStringList files;
        {
            Card card;
            for (int i = 0; i < 3; ++i) {
                files << folder + QStringLiteral("/p%1.png").arg(i);
                auto *picture = new GraphicsPixmapItem(QRect(0, 0, 200, 150));
                picture->setObjectName(QStringLiteral("P%1").arg(i));
                card.front->addItem(picture);
                picture->setItemPos(QPointF(200 + 100 * i, 300));
                picture->filename = files.last();
            }
            QVERIFY(card.view->saveFile(path));
        }
        for (int i = 0; i < 3; ++i)
            QVERIFY(TestHarness::writeFile(files.at(i), PictureFiles::unpacking(31 * kMiB, quint32(i + 7))));
        UiPrompt::clearHistory();
        Card card(false);
        QVERIFY(card.view->loadFile(path));
        QVERIFY(!card.view->isModified());
        int taken = 0;
        for (int i = 0; i < 3; ++i)
            taken += !pictureNamed(card.front, QStringLiteral("P%1").arg(i))->storedBytes().isEmpty();
        QCOMPARE(taken, 2);
        QVERIFY(pictureNamed(card.front, "P2")->storedBytes().isEmpty());
        QVERIFY2(UiPrompt::lastRequest().text.contains("The picture file " + files.at(2) + " is not taken"),
                 qPrintable(UiPrompt::lastRequest().text));
        QVERIFY(card.view->saveFile(path));
        QVERIFY(QFileInfo(path).size() <= DocumentLimits::MaxFileSize);
    }

    // What a picture takes is what the save writes, never less: two
    // pictures of 33,259,520 bytes that do not pack, or three of 32 MiB
    // that pack well only where a sample of them would look, are not
    // placed side by side; what is placed saves, and a refusal names the
    // pictures with the room they take.
    void roomIsNeverCountedBelowWhatTheSaveWrites_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("fit"); // how many fit side by side
        QTest::newRow("two that do not pack") << "badly" << qint64(33259520) << 2 << 1;
        QTest::newRow("three that pack where sampled") << "sampled" << qint64(32 * kMiB) << 3 << 2;
    }

    void roomIsNeverCountedBelowWhatTheSaveWrites()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(int, count);
        QFETCH(int, fit);
        const QString folder = TestHarness::makeFolder("below");
        Card card;
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls << QUrl::fromLocalFile(writePicture(folder, QStringLiteral("p%1").arg(i), pictureBytes(kind, size, quint32(i + 1))));
        const int placed = card.front->addPictureFiles(urls, QPointF(500, 300));
        QCOMPARE(placed, fit);
        QVERIFY2(UiPrompt::lastRequest().text.contains("The document's pictures would take 6")
                     || UiPrompt::lastRequest().text.contains("The document's pictures would take 9"),
                 qPrintable(UiPrompt::lastRequest().text));
        QVERIFY(card.view->saveFile(folder + "/card.tmb"));
    }

    void placingVerdictIsTheSaves_data() { TestParts::addShares(16); }
    void placingVerdictIsTheSaves();
};

// Drawn: documents that already hold pictures that pack badly, and a last
// picture that packs well, badly, in parts or well only where sampled,
// sized so that the document lands within 1 % of the file limit on either
// side (each path under and over it, half the cases within 0.2 %, where an estimate's error would
// decide), each kind brought in by every path: a drop, a new file in the panel, a Source switched
// back to File after a save and reopen, or an open that finds its file.
// Each placing's verdict is the save's: a picture let in saves (the file
// within the limit), one kept out would make the save refuse (forced in,
// the save refuses it, and the document's file would take more than the
// limit less the room kept for its element).
void TestPictureRoom::placingVerdictIsTheSaves()
{
    const int cases = TestHarness::envNumber("TOMBRA_PICTUREROOM_CASES", 16);
    // (Each case packs a document of about 64 MiB: the cases go by shares.)
    const QStringList kinds{"well", "badly", "parts", "sampled"};
    const QStringList paths{"drop", "file", "source", "open"};
    int admitted = 0;
    int refused = 0;
    QStringList ran;
    for (int c = 0; c < cases; ++c) {
        if (!TestParts::inShare(c))
            continue;
        QRandomGenerator random(119 + quint32(c));
        const QString kind = kinds.at(c % kinds.size());
        const QString way = paths.at((c / kinds.size()) % paths.size());
        const bool near = (c % kinds.size() + c / kinds.size()) % 2 == 0;
        const QString folder = TestHarness::makeFolder(QStringLiteral("verdict%1").arg(c));
        const QString when = QStringLiteral("case %1 (%2, %3, within %4 %)").arg(c).arg(kind, way, near ? "0.2" : "1");
        // The last picture, then what the document holds beside it so that
        // the whole lands within 1 % of the limit.
        const qint64 lastSize = 8 * kMiB + qint64(random.bounded(24 * 1024 * 1024));
        const QByteArray last = pictureBytes(kind, lastSize, 1000 + quint32(c));
        const QString lastFile = writePicture(folder, "last", last);
        const int spread = near ? 200 : 1000;
        // Each path lands near and far, under and over the limit.
        const int side = (c % kinds.size() / 2 + c / kinds.size()) % 2 ? 1 : -1;
        const double landing = 1.0 + side * int(random.bounded(spread + 1)) / 100000.0;
        const qint64 target = qint64(double(DocumentLimits::MaxFileSize) * landing);
        // The held pictures fit on their own (they were saved): a last
        // picture that packs to little lands the whole just past them.
        qint64 left = qMin(target - PackedText::dataRoom(last), DocumentLimits::MaxFileSize - 256 * 1024) - 64 * 1024;
        QStringList heldFiles;
        for (int h = 0; left > 0 && h < 3; ++h) {
            // Bytes that do not pack take about 1 % more than their number.
            const qint64 size = qMin<qint64>(PictureData::MaxEncodedBytes, qint64(double(left) / 1.0101));
            const QByteArray bytes = PictureFiles::unpacking(size, 2000 + quint32(c * 4 + h));
            heldFiles << writePicture(folder, QStringLiteral("held%1").arg(h), bytes);
            left -= PackedText::dataRoom(bytes);
        }
        const QString path = folder + "/card.tmb";
        std::unique_ptr<Card> card = std::make_unique<Card>();
        for (int h = 0; h < heldFiles.size(); ++h)
            hold(*card, QStringLiteral("Held%1").arg(h), heldFiles.at(h));
        // Brought in by the way drawn.
        bool in = false;
        UiPrompt::clearHistory();
        if (way == "drop") {
            in = card->front->addPictureFiles({QUrl::fromLocalFile(lastFile)}, QPointF(500, 300)) == 1;
        } else if (way == "file") {
            auto *picture = new GraphicsPixmapItem(QRect(0, 0, 200, 150));
            picture->setObjectName("Last");
            card->front->addItem(picture);
            card->edit(picture, "Source", "filename", lastFile);
            in = !picture->storedBytes().isEmpty();
        } else if (way == "source") {
            // Set to a record's picture, saved and reopened (its own picture
            // is then no part of the document), and set back to File.
            GraphicsPixmapItem *picture = hold(*card, "Last", lastFile);
            picture->setDbColumn(QStringLiteral("Photo"));
            card->edit(picture, "Source", "imageSource", 1);
            QVERIFY2(card->view->saveFile(path), qPrintable(when));
            card = std::make_unique<Card>(false);
            QVERIFY2(card->view->loadFile(path), qPrintable(when));
            picture = pictureNamed(card->front, "Last");
            card->edit(picture, "Source", "imageSource", 0);
            in = !picture->storedBytes().isEmpty();
        } else {
            // Saved while its file was absent; the file appears.
            auto *picture = new GraphicsPixmapItem(QRect(0, 0, 200, 150));
            picture->setObjectName("Last");
            card->front->addItem(picture);
            const QString absent = folder + "/appears.png";
            picture->filename = absent;
            QVERIFY2(card->view->saveFile(path), qPrintable(when));
            QVERIFY(QFile::copy(lastFile, absent));
            card = std::make_unique<Card>(false);
            QVERIFY2(card->view->loadFile(path), qPrintable(when));
            in = !pictureNamed(card->front, "Last")->storedBytes().isEmpty();
        }
        if (QTest::currentTestFailed())
            return;
        ran << QStringLiteral("%1 landing at %2 of the limit: %3").arg(when).arg(landing, 0, 'f', 5).arg(in ? "let in" : "kept out");
        if (in) {
            ++admitted;
            QVERIFY2(card->view->saveFile(path), qPrintable(when + ": let in, the save refused: "
                                                            + UiPrompt::lastRequest().text));
            QVERIFY2(QFileInfo(path).size() <= DocumentLimits::MaxFileSize, qPrintable(when));
            continue;
        }
        ++refused;
        // Forced in, as the verdict kept it out: the save refuses, and the
        // file it would write passes the limit less the element's room.
        GraphicsPixmapItem *picture = pictureNamed(card->front, "Last");
        if (!picture) {
            picture = new GraphicsPixmapItem(QRect(0, 0, 200, 150));
            picture->setObjectName("Last");
            card->front->addItem(picture);
        }
        picture->setImageSource(GraphicsItem::FromDisk);
        QByteArray bytes;
        const QImage image = PictureData::readImageFile(lastFile, &bytes);
        picture->setImageFile(lastFile, image, bytes);
        // (The pictures' pieces are known: only the rest is packed.)
        const qint64 file = PackedText::packedSize(card->view->documentXml()) + 23;
        QVERIFY2(file > DocumentLimits::MaxFileSize - DrawScene::ElementAllowance,
                 qPrintable(QStringLiteral("%1: kept out, the file would take %2 bytes").arg(when).arg(file)));
        UiPrompt::clearHistory();
        QVERIFY2(!card->view->saveFile(folder + "/forced.tmb") || file <= DocumentLimits::MaxFileSize,
                 qPrintable(when + ": forced in, the save took it"));
    }
    qInfo("%d placings let in and saved, %d kept out whose save is refused: %s", admitted, refused,
          qPrintable(ran.join(QStringLiteral("; "))));
}

TOMBRA_TEST_MAIN(TestPictureRoom)
#include "tst_pictureroom.moc"
