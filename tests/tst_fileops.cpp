#include "support/TestHarness.h"
#include "support/CardDocument.h"
#include "support/ChildProcess.h"
#include "support/SpecialFiles.h"
#include "support/CountingProgress.h"
#include "support/TestParts.h"
#include "support/OlderPictures.h"
#include "support/PictureDocuments.h"
#include "support/PictureFiles.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "core/DataCipher.h"
#include "core/SafeFile.h"
#include "core/HeldFile.h"
#include "document/DocumentFile.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "smartcard/WriteListRecords.h"
#include "core/TempFolder.h"
#include "items/PictureData.h"

#include <QBuffer>
#include <QLinearGradient>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Document : CardDocument
{
    explicit Document(bool named = true) : CardDocument(named) {}

    void edit() { view->undoStack()->push(new QUndoCommand(QStringLiteral("edit"))); }

    // A little content on both sides, so saved documents differ.
    void fill(int n)
    {
        NtagPageValue p;
        p.pageNum = n;
        p.data = QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
        front->m_ntagPages << p;
        BlockValue b;
        b.sector = n % 16;
        b.block = (n / 16) % 3;
        back->m_m1Blocks << b;
    }
};

QStringList recentFiles()
{
    return AppSettings::value("File", "RecentFiles").toStringList();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text with every decimal number in an attribute rounded to two places.
QString roundedNumbers(const QByteArray &xml)
{
    QString text = QString::fromUtf8(xml);
    const QRegularExpression number(QStringLiteral("=\"(-?\\d+\\.\\d+)\""));
    QString out;
    int last = 0;
    auto it = number.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(last, m.capturedStart(1) - last);
        out += QString::number(m.captured(1).toDouble(), 'f', 2);
        last = m.capturedEnd(1);
    }
    out += text.midRef(last);
    return out;
}

QString defaultKeyHex()
{
    QSettings keys(TOMBRA_SOURCE_DIR "/resources/keys.ini", QSettings::IniFormat);
    return keys.value("Security/DocumentKey").toString();
}

// A document with a text of random data on its back, far longer than
// 16 KiB even once compressed, that opens again: 32 hexadecimal digits for
// each of `pieces`.
constexpr int kNoisePieces = 3000;
QString noise(int pieces)
{
    QRandomGenerator random(15);
    QString text;
    for (int i = 0; i < pieces; ++i)
        text += QString::number(random.generate64(), 16).rightJustified(16, '0')
                + QString::number(random.generate64(), 16).rightJustified(16, '0');
    return text;
}
void fillWithNoise(Document *doc, int pieces)
{
    auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 100, 40), noise(pieces), false);
    text->setObjectName(QStringLiteral("noise"));
    doc->back->addItem(text);
}
// The length of the noise a document holds, 0 for none.
int noiseLength(Document &doc)
{
    for (QGraphicsItem *item : doc.back->items()) {
        if (auto *text = dynamic_cast<GraphicsSimpleTextItem *>(item); text && text->objectName() == "noise")
            return text->sourceText(false).size();
    }
    return 0;
}

// The system's text for an error number, as Qt reports it.
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}


// A photo of the size as a camera writes one: a JPEG of about 0.3 bytes a
// pixel (fine grain over a run of colour, as a 24 megapixel photo of 7 MB),
// drawn once for each size.
QByteArray cameraJpeg(const QSize &size)
{
    static QMap<QPair<int, int>, QByteArray> made;
    const QPair<int, int> key(size.width(), size.height());
    if (made.contains(key))
        return made.value(key);
    QImage grain(509, 317, QImage::Format_RGB32);
    quint32 seed = 88;
    for (int y = 0; y < grain.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grain.scanLine(y));
        for (int x = 0; x < grain.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int((seed >> 24) % 61) - 30;
            line[x] = qRgb(128 + n, 120 + n, 110 + n);
        }
    }
    QImage photo(size, QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.fillRect(photo.rect(), QBrush(grain));
    QLinearGradient run(0, 0, size.width(), size.height());
    run.setColorAt(0, QColor(200, 60, 40, 150));
    run.setColorAt(1, QColor(30, 90, 200, 150));
    painter.fillRect(photo.rect(), run);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 90);
    made.insert(key, bytes);
    return bytes;
}

QStringList temporaryFiles()
{
    return QDir(TempFolder::path()).entryList(QDir::Files);
}

// A picture of colours running across it, different for each seed.
QImage gradient(const QSize &size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255) / size.width(), (y * 255) / size.height(), (seed * 70) % 256);
    }
    return image;
}

// The room a refusal says the document's pictures would take, in MiB.
double roomTold(const QString &text)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("pictures would take (\\d+\\.\\d) MiB")).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// A card side as the printer gets it at 300 dpi.
QImage printedSide(DrawScene *side)
{
    QImage image(side->sceneRect().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    side->render(&painter, QRectF(image.rect()), side->sceneRect());
    painter.end();
    return image;
}

using PictureDocuments::dataOf;
using PictureDocuments::documentText;
using PictureDocuments::pictureNamed;
using PictureDocuments::withData;

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        UiPrompt::clearHistory();
        AppSettings::remove("File", "RecentFiles");
        AppSettings::remove("File", "OpenPath");
        AppSettings::remove("Security", "DocumentKey");
        // New sides start without the tracks of a magnetic stripe.
        AppSettings::setValue("Application", "MagCardType", 0u);
    }

    void untitledNamesCountUp()
    {
        const int n = DrawView::nextUntitledNumber();
        QStringList names;
        {
            Document a;
            names << a.view->filePath();
        }
        Document b;
        Document c;
        names << b.view->filePath() << c.view->filePath();
        QCOMPARE(names, (QStringList{QStringLiteral("Document%1.tmb").arg(n), QStringLiteral("Document%1.tmb").arg(n + 1),
                                     QStringLiteral("Document%1.tmb").arg(n + 2)}));
        QVERIFY(b.view->isUntitled());
        QCOMPARE(b.view->documentName(), QStringLiteral("Document%1").arg(n + 1));
    }

    void saveAsAddsTheExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no suffix") << "card" << "card.tmb";
        QTest::newRow("upper case") << "card.TMB" << "card.TMB";
        QTest::newRow("mixed case") << "card.Tmb" << "card.Tmb";
        QTest::newRow("backup") << "card.tmb.bak" << "card.tmb.bak.tmb";
        QTest::newRow("suffix") << "card.tmb" << "card.tmb";
    }

    void saveAsAddsTheExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        const QString folder = TestHarness::makeFolder("saveas_" + stored);
        Document doc;
        doc.edit();
        UiPrompt::queueReply(UiPrompt::Reply::file(folder + "/" + chosen));
        QVERIFY(doc.view->save());
        const UiPrompt::Request asked = UiPrompt::history().first();
        QCOMPARE(asked.kind, UiPrompt::SaveFile);
        QCOMPARE(asked.title, QStringLiteral("Save As"));
        QCOMPARE(asked.filter, QStringLiteral("Card Files (*.tmb);;All files (*.*)"));
        QVERIFY(QFile::exists(folder + "/" + stored));
        QCOMPARE(doc.view->filePath(), QFileInfo(folder + "/" + stored).canonicalFilePath());
        QVERIFY(!doc.view->isUntitled());
        QVERIFY(!doc.view->isModified());
        QCOMPARE(AppSettings::value("File", "SavePath").toString(), QFileInfo(folder).canonicalFilePath());
        QCOMPARE(recentFiles().first(), folder + "/" + stored);
    }

    // Save, close, open: the same document, and a file that the reference
    // reader of the container deciphers to the same text.
    void savedFileRoundTrip()
    {
        const QString path = TestHarness::makeFolder("roundtrip") + "/card.tmb";
        QByteArray xml;
        {
            Document doc;
            doc.fill(4);
            doc.fill(7);
            doc.view->setCardSide(2);
            xml = doc.view->documentXml();
            QVERIFY(doc.view->saveFile(path));
        }

        QProcess python;
        python.start("python3", {TOMBRA_TEST_DATA "/cipher/make_golden.py", "--decrypt", path, "--key",
                                 defaultKeyHex()});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        QCOMPARE(python.readAllStandardOutput(), xml);

        Document copy(false);
        UiPrompt::clearHistory();
        QVERIFY(copy.view->loadFile(path));
        QCOMPARE(copy.view->documentXml(), xml);
        QCOMPARE(copy.view->cardSide(), 2);
        QVERIFY(!copy.view->isUntitled());
        QCOMPARE(copy.view->documentName(), QStringLiteral("card"));
        QCOMPARE(AppSettings::value("File", "OpenPath").toString(), QFileInfo(path).canonicalPath());
    }

    // A document with items of every kind on both sides and chip lists
    // comes back with the same XML, read from its text and from its file.
    void everyKindSurvivesSaveAndOpen()
    {
        QFile fixture(TOMBRA_TEST_DATA "/document/every_kind.xml");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        Document doc(false);
        QXmlStreamReader reader(fixture.readAll());
        QVERIFY(doc.view->readDocument(&reader));

        // A picture with its image data, placed as the editor places one.
        const QString folder = TestHarness::makeFolder("everykind");
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QPainter(&picture).fillRect(5, 5, 10, 10, Qt::yellow);
        QVERIFY(picture.save(folder + "/photo.png"));
        auto *photo = new GraphicsPixmapItem(QRect(0, 0, 250, 250), folder + "/photo.png");
        doc.front->addItem(photo);
        photo->setObjectName("Photo");
        photo->setWidthU(25);
        photo->setHeightU(30);
        photo->setLeftTopByValue(QPointF(300, 200), false);
        photo->setZValue(11); // the next stacking number: the print block takes none

        const QByteArray xml = doc.view->documentXml();
        for (const char *name : {"<rect ", "<roundrect ", "<ellipse ", "<polygon ", "<line ", "<bezier ",
                                 "<polyline ", "<printBlock ", "<text ", "<date ", "<image ", "<barcode ",
                                 "<barcode2d ", "<MagTrack ", "<group ", "<M1Sectors ", "<NtagPages ",
                                 "<Pages4442 ", "<data"})
            QVERIFY2(xml.contains(name), name);

        Document fromText(false);
        QXmlStreamReader again(xml);
        QVERIFY(fromText.view->readDocument(&again));
        const QByteArray textCopy = fromText.view->documentXml();
        QCOMPARE(roundedNumbers(textCopy), roundedNumbers(xml));
        QCOMPARE(QString::fromUtf8(textCopy), QString::fromUtf8(xml));

        QVERIFY(doc.view->saveFile(folder + "/every.tmb"));
        Document fromFile(false);
        QVERIFY(fromFile.view->loadFile(folder + "/every.tmb"));
        QCOMPARE(fromFile.view->documentXml(), textCopy);
    }

    void recentFilesKeepFiveNewestFirst()
    {
        const QString folder = TestHarness::makeFolder("recent");
        QStringList paths;
        for (int i = 0; i < 6; ++i) {
            Document doc;
            doc.fill(i);
            paths << QStringLiteral("%1/card%2.tmb").arg(folder).arg(i);
            QVERIFY(doc.view->saveFile(paths.last()));
        }
        AppSettings::remove("File", "RecentFiles");
        for (const QString &path : paths) {
            Document doc(false);
            QVERIFY(doc.view->loadFile(path));
        }
        QCOMPARE(recentFiles(), (QStringList{paths[5], paths[4], paths[3], paths[2], paths[1]}));

        Document again(false);
        QVERIFY(again.view->loadFile(paths[3]));
        QCOMPARE(recentFiles(), (QStringList{paths[3], paths[5], paths[4], paths[2], paths[1]}));
    }

    // Files that hold no readable document: the operator is told, and the
    // file is neither current nor among the recent files.
    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray good = DataCipher::cryptDocument("<view/>", true);
        QByteArray flipped = good;
        flipped[10] = char(flipped[10] ^ 0x20);
        QTest::newRow("plain XML") << QByteArray("<?xml version=\"1.0\"?><view width=\"1\"/>");
        QTest::newRow("changed byte") << flipped;
        QTest::newRow("shorter than a block") << QByteArray("\x09\x35", 2);
        QTest::newRow("other root") << DataCipher::cryptDocument("<card/>", true);
        QTest::newRow("broken XML") << DataCipher::cryptDocument("<view><Scene side=\"1\"></view>", true);
        // A valid digest over a compressed payload that claims 1.5 GB.
        DataCipher writer(AppSettings::securityKey("DocumentKey"));
        writer.setCompressionMode(DataCipher::CompressionNever);
        writer.setIntegrityMode(DataCipher::ProtectionHash);
        QByteArray huge = writer.encrypt(QByteArray("\x5A\0\0\0", 4) + QByteArray(1400, 'x'));
        huge[1] = '5';
        QTest::newRow("stored length too large") << huge;
    }

    void unreadableFiles()
    {
        QFETCH(QByteArray, content);
        const QString path = TestHarness::makeFolder("unreadable") + "/bad.tmb";
        QVERIFY(TestHarness::writeFile(path, content));
        Document doc(false);
        QVERIFY(!doc.view->loadFile(path));
        QVERIFY(doc.view->isUntitled());
        QVERIFY(recentFiles().isEmpty());
        QVERIFY(!AppSettings::contains("File", "OpenPath"));
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Load File"));
        QVERIFY(UiPrompt::lastRequest().text.startsWith("Cannot read file " + path + ":\n"));
    }

    // Groups nested too deep are a read error that names its reason, and
    // the group on the card that holds them when it has a name.
    void tooDeepNestingIsTold_data()
    {
        QTest::addColumn<QByteArray>("outer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unnamed") << QByteArray("<group>")
                                 << QStringLiteral("The document nests groups more than %1 deep")
                                        .arg(DrawView::MaxGroupDepth);
        QTest::newRow("named") << QByteArray("<group ObjectName=\"Badge\">")
                               << QStringLiteral("The group \"Badge\" nests groups more than %1 deep")
                                      .arg(DrawView::MaxGroupDepth);
    }
    void tooDeepNestingIsTold()
    {
        QFETCH(QByteArray, outer);
        QFETCH(QString, reason);
        QByteArray groups = outer;
        for (int i = 1; i <= DrawView::MaxGroupDepth; ++i)
            groups += "<group ObjectName=\"inner\">";
        groups += "<rect width=\"10\" height=\"10\"/>";
        for (int i = 0; i <= DrawView::MaxGroupDepth; ++i)
            groups += "</group>";
        const QString path = TestHarness::makeFolder("deep") + "/deep.tmb";
        QVERIFY(TestHarness::writeFile(
            path, DataCipher::cryptDocument("<view><Scene side=\"1\">" + groups + "</Scene></view>", true)));
        Document doc(false);
        QVERIFY(!doc.view->loadFile(path));
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Cannot read file %1:\n%2.").arg(path, reason));
    }

    // What Save writes opens again: a document Open would refuse (groups
    // the editor nested one level deeper than a document may hold) is
    // refused at save with Open's reason, and the old file stays; one level
    // less saves and opens.
    void saveRefusesWhatOpenRefuses_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("saved");
        QTest::newRow("as deep as a document holds") << DrawView::MaxGroupDepth << true;
        QTest::newRow("one level deeper") << DrawView::MaxGroupDepth + 1 << false;
    }
    void saveRefusesWhatOpenRefuses()
    {
        QFETCH(int, depth);
        QFETCH(bool, saved);
        Document doc(false);
        QGraphicsItem *group = new GraphicsRectItem(QRect(0, 0, 20, 20), false);
        doc.front->addItem(group);
        for (int level = 0; level < depth; ++level) {
            auto *other = new GraphicsRectItem(QRect(0, 0, 20, 20), false);
            doc.front->addItem(other);
            auto *made = doc.front->createGroup({group, other});
            QVERIFY(made);
            made->setObjectName(QStringLiteral("Group %1").arg(level + 1));
            group = made;
        }
        const QString path = TestHarness::makeFolder("groups") + "/deep.tmb";
        QVERIFY(TestHarness::writeFile(path, "older card"));
        UiPrompt::clearHistory();
        QCOMPARE(doc.view->saveFile(path), saved);
        if (!saved) {
            QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save File"));
            QCOMPARE(UiPrompt::lastRequest().text,
                     QStringLiteral("Cannot write file %1:\nThe document would not open again; nothing was "
                                    "written (The group \"Group %2\" nests groups more than %3 deep).")
                         .arg(path)
                         .arg(depth)
                         .arg(DrawView::MaxGroupDepth));
            QCOMPARE(readAll(path), QByteArray("older card"));
            return;
        }
        QVERIFY(UiPrompt::history().isEmpty());
        Document reopened(false);
        QVERIFY(reopened.view->loadFile(path));
    }


    // Photos an operator takes with a camera save and open again, several
    // on a card, in every fit mode: a picture stored whole keeps its
    // JPEG's own bytes, one stored scaled covers the card. Opened with the
    // photo's file gone, each picture comes from the document itself.
    void cameraPhotosSaveAndOpen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("modes");
        QTest::newRow("three 24 MP photos cropped") << QSize(6000, 4000) << QList<int>{3, 3, 4};
        QTest::newRow("one photo of 64 megapixels") << QSize(8000, 8000) << QList<int>{3};
        QTest::newRow("24 MP in every fit mode") << QSize(6000, 4000) << QList<int>{0, 1, 2, 3, 4};
        // Every photo is kept whole: four of about 14 MB fit in the 64 MiB of
        // a document file.
        QTest::newRow("four 48 MP photos, fit and crop modes") << QSize(8000, 6000) << QList<int>{0, 1, 2, 4};
    }
    void cameraPhotosSaveAndOpen()
    {
        QFETCH(QSize, size);
        QFETCH(QList<int>, modes);
        const QString folder = TestHarness::makeFolder(QStringLiteral("photos_%1").arg(QTest::currentDataTag()));
        const QString photo = folder + "/photo.jpg";
        const QByteArray jpeg = cameraJpeg(size);
        QVERIFY(TestHarness::writeFile(photo, jpeg));
        const QString path = folder + "/photos.tmb";

        struct Expected
        {
            int mode;
            QSize stored;
            QRectF crop;
        };
        QList<Expected> expected;
        {
            Document doc(false);
            QByteArray bytes;
            const QImage image = PictureData::readImageFile(photo, &bytes);
            QCOMPARE(image.size(), size);
            QCOMPARE(bytes, jpeg);
            for (int i = 0; i < modes.size(); ++i) {
                auto *item = new GraphicsPixmapItem(QRect(0, 0, 250, 320));
                doc.front->addItem(item);
                item->setObjectName(QStringLiteral("Photo %1").arg(i + 1));
                item->setImageFile(photo, image, bytes);
                item->setFitMode(GraphicsPixmapItem::FitMode(modes.at(i)));
                const bool crop = modes.at(i) >= GraphicsPixmapItem::CropWithRatio;
                if (crop)
                    item->setDrawImageRange(QRectF(100 + 10 * i, 200, 1500, 2000));
                double w = 0;
                double h = 0;
                const QSize stored = PictureData::embeddedImageNeedsScaling(item, item->sourcePixmap(), &w, &h)
                                         ? size.scaled(int(w), int(h), Qt::KeepAspectRatioByExpanding)
                                         : size;
                expected.append({modes.at(i), stored, crop ? item->drawImageRange() : QRectF()});
            }
            UiPrompt::clearHistory();
            QVERIFY(doc.view->saveFile(path));
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
        }
        QVERIFY(QFileInfo(path).size() <= DocumentFile::MaxFileSize);

        QVERIFY(QFile::remove(photo));
        Document reopened(false);
        UiPrompt::clearHistory();
        QVERIFY(reopened.view->loadFile(path));
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
        for (int i = 0; i < expected.size(); ++i) {
            GraphicsPixmapItem *picture = pictureNamed(reopened.front, QStringLiteral("Photo %1").arg(i + 1));
            QVERIFY(picture);
            QCOMPARE(int(picture->fitMode()), expected.at(i).mode);
            QCOMPARE(picture->fileName(), photo);
            QCOMPARE(picture->sourcePixmap().size(), expected.at(i).stored);
            if (expected.at(i).stored == size)
                QVERIFY(picture->sourceBytes() == jpeg);
            if (expected.at(i).mode >= GraphicsPixmapItem::CropWithRatio)
                QCOMPARE(picture->drawImageRange(), expected.at(i).crop);
        }
    }

    // What save writes opens: a document whose text would unpack past what
    // open unpacks is refused at save, naming the limit, and the old file
    // stays; one just within it saves and opens again. Drawn: how many
    // texts share the length, and how far from the limit it lands (each
    // character of the texts takes five in the document).
    void textsAroundTheUnpackedLimit_data() { TestParts::addShares(2); }
    void textsAroundTheUnpackedLimit()
    {
        QFETCH(int, share);
        QFETCH(int, shares);
        QVERIFY(shares == 2);
        const QString path = TestHarness::makeFolder(QStringLiteral("unpacked_%1").arg(share)) + "/texts.tmb";
        QVERIFY(TestHarness::writeFile(path, "older card"));
        QRandomGenerator random(88 + quint32(share));
        // One share lands within the limit, the other past it.
        for (int draw = 0; draw < 1; ++draw) {
            const int texts = 1 + int(random.bounded(4));
            const qint64 off = 16 * 1024 + random.bounded(2 * 1024 * 1024);
            const qint64 target = DocumentFile::MaxTextSize + (share == 1 ? off : -off);
            bool fits = false;
            QVector<int> lengths;
            {
                Document doc(false);
                for (int t = 0; t < texts; ++t) {
                    const int length = int(target / 5 / texts);
                    auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 100, 40), QString(length, '&'), false);
                    text->setObjectName(QStringLiteral("Text %1").arg(t + 1));
                    doc.back->addItem(text);
                    lengths << length;
                }
                fits = doc.view->documentXml().size() <= DocumentFile::MaxTextSize;
                const QByteArray before = readAll(path);
                UiPrompt::clearHistory();
                QCOMPARE(doc.view->saveFile(path), fits);
                if (!fits) {
                    QVERIFY2(UiPrompt::lastRequest().text.startsWith("Cannot write file " + path
                                                                     + ":\nThe document's text would take "),
                             qPrintable(UiPrompt::lastRequest().text));
                    QVERIFY(UiPrompt::lastRequest().text.contains("a card document unpacks to at most 256 MiB"));
                    QCOMPARE(readAll(path), before);
                    continue;
                }
                QVERIFY(UiPrompt::history().isEmpty());
            }
            Document reopened(false);
            QVERIFY(reopened.view->loadFile(path));
            for (int t = 0; t < texts; ++t) {
                bool found = false;
                for (QGraphicsItem *item : reopened.back->items()) {
                    auto *text = dynamic_cast<GraphicsSimpleTextItem *>(item);
                    if (text && text->objectName() == QStringLiteral("Text %1").arg(t + 1)) {
                        QCOMPARE(text->sourceText(false).size(), lengths.at(t));
                        found = true;
                    }
                }
                QVERIFY(found);
            }
        }
    }

    // A file whose text unpacks past the limit (260 texts of 1 MiB) is
    // refused by open naming the limit, never as damaged or of another key.
    void openNamesTheUnpackedLimit()
    {
        QByteArray xml = "<view><Scene side=\"1\">";
        const QByteArray text(1024 * 1024, 'x');
        for (int i = 0; i < 260; ++i)
            xml += "<text string=\"" + text + "\"/>";
        xml += "</Scene></view>";
        const QByteArray data = DataCipher::cryptDocument(xml, true);
        xml.clear();
        QVERIFY(data.size() < 1024 * 1024);
        const QString path = TestHarness::makeFolder("unpacked") + "/crafted.tmb";
        QVERIFY(TestHarness::writeFile(path, data));
        Document doc(false);
        QVERIFY(!doc.view->loadFile(path));
        QCOMPARE(UiPrompt::lastRequest().text,
                 "Cannot read file " + path
                     + ":\nThe document is too large to open; a card document unpacks to at most 256 MiB.");
    }

    // A save shows how far it has come and can be given up at every step:
    // given up, the file and the document stay as they were.
    void saveCancelledAtEveryStep()
    {
        const QString path = TestHarness::makeFolder("cancelled") + "/card.tmb";
        Document doc(false);
        doc.fill(3);
        doc.edit();
        QVERIFY(doc.view->isModified());
        CountingProgress progress;
        QVERIFY(doc.view->saveFile(path, &progress));
        QVERIFY(progress.steps >= 4);
        QCOMPARE(progress.lastDone, qint64(4));
        QCOMPARE(progress.finished, 1);
        const QByteArray saved = readAll(path);
        doc.fill(9);
        doc.edit();
        for (int step = 1; step <= 4; ++step) {
            progress.reset(step);
            UiPrompt::clearHistory();
            QVERIFY(!doc.view->saveFile(path, &progress));
            QCOMPARE(progress.steps, step);
            QCOMPARE(progress.finished, 1);
            QVERIFY(UiPrompt::history().isEmpty());
            QCOMPARE(readAll(path), saved);
            QVERIFY(doc.view->isModified());
        }
    }

    // What arrives while a save waits, at each of its steps: the file holds
    // the document as it was when the save began, and the document is
    // saved only when it is still that; a change made meanwhile stays a
    // change, the undo stack stays where the event left it, and a second
    // save or a close asked meanwhile is refused with a word and writes
    // nothing. The next save then writes the document as it is.
    void changesDuringASaveStayChanges_data()
    {
        QTest::addColumn<QString>("event");
        for (const char *event : {"nothing", "an undo", "an undo and its redo", "an edit", "an edit by a timer",
                                  "a print job's end", "a print job's end that changed nothing", "a second save",
                                  "a Save As", "a close"})
            QTest::newRow(event) << QString::fromLatin1(event);
    }
    void changesDuringASaveStayChanges()
    {
        QFETCH(QString, event);
        // A change of the document through its undo stack.
        struct Change : QUndoCommand
        {
            Document *doc;
            int n;
            Change(Document *d, int number) : doc(d), n(number) {}
            void redo() override { doc->fill(n); }
            void undo() override
            {
                doc->front->m_ntagPages.removeLast();
                doc->back->m_m1Blocks.removeLast();
            }
        };
        // Delivers the event at one step of the save, once.
        struct Delivering : CountingProgress
        {
            std::function<void()> deliver;
            qint64 at = 0;
            bool step(qint64 done, qint64 total) override
            {
                if (done == at && deliver) {
                    const auto once = std::move(deliver);
                    deliver = nullptr;
                    once();
                }
                return CountingProgress::step(done, total);
            }
        };
        const auto textOf = [](const QString &path) {
            QByteArray data;
            return DocumentFile::read(path, &data) ? DocumentFile::decipher(path, data) : QByteArray();
        };

        for (int at = 1; at <= 4; ++at) {
            const QString where = QStringLiteral("%1 at step %2: ").arg(event).arg(at);
            const QString path = TestHarness::makeFolder(QStringLiteral("during%1").arg(at)) + "/card.tmb";
            Document doc;
            doc.view->undoStack()->push(new Change(&doc, 1));
            QVERIFY(doc.view->saveFile(path));
            doc.view->undoStack()->push(new Change(&doc, 2));
            const QByteArray begun = doc.view->documentXml();

            Delivering progress;
            progress.at = at;
            int refusals = 0;
            bool closed = true;
            UiPrompt::clearHistory();
            progress.deliver = [&] {
                QUndoStack *stack = doc.view->undoStack();
                if (event == "an undo") {
                    stack->undo();
                } else if (event == "an undo and its redo") {
                    stack->undo();
                    stack->redo();
                } else if (event == "an edit") {
                    stack->push(new Change(&doc, 3));
                } else if (event == "an edit by a timer") {
                    QTimer::singleShot(0, doc.view, [&] { doc.view->undoStack()->push(new Change(&doc, 3)); });
                    QCoreApplication::processEvents();
                } else if (event == "a print job's end") {
                    doc.fill(4); // a counter moved on, outside the undo stack
                    doc.view->setModified(true);
                } else if (event == "a print job's end that changed nothing") {
                    doc.view->setModified(true);
                } else if (event == "a second save") {
                    stack->push(new Change(&doc, 3));
                    refusals += !doc.view->saveFile(path) + !doc.view->save();
                } else if (event == "a Save As") {
                    refusals += !doc.view->saveAs();
                } else if (event == "a close") {
                    closed = doc.view->close();
                }
            };
            QVERIFY2(doc.view->saveFile(path, &progress), qPrintable(where + "the save failed"));
            QVERIFY2(!progress.deliver, qPrintable(where + "the event was not delivered"));
            QVERIFY2(doc.view, qPrintable(where + "the document went"));
            const int index = doc.view->undoStack()->index();
            const int count = doc.view->undoStack()->count();

            const QByteArray now = doc.view->documentXml();
            QVERIFY2(textOf(path) == begun, qPrintable(where + "the file does not hold the document as it began"));
            QVERIFY2(doc.view->isModified() == (now != begun),
                     qPrintable(where + QStringLiteral("modified %1, the document %2 the file")
                                            .arg(doc.view->isModified())
                                            .arg(now == begun ? "equals" : "differs from")));
            QCOMPARE(doc.view->isWindowModified(), doc.view->isModified());
            const bool asked = event == "a second save" || event == "a Save As" || event == "a close";
            if (asked) {
                QVERIFY2(UiPrompt::lastRequest().text.contains("is being saved"), qPrintable(where + "not told"));
                const int expected = event == "a second save" ? 2 : event == "a Save As" ? 1 : 0;
                QVERIFY2(refusals == expected && closed == (event != "a close"),
                         qPrintable(where + "a second save or close went through"));
            } else {
                QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(where + "something was asked"));
            }

            // The next save writes the document as it is, and saves it.
            QVERIFY(doc.view->saveFile(path));
            QCOMPARE(doc.view->undoStack()->index(), index);
            QCOMPARE(doc.view->undoStack()->count(), count);
            QVERIFY2(textOf(path) == now, qPrintable(where + "the next save"));
            QVERIFY(!doc.view->isModified());
        }
    }

    // The name a document is being saved to is held while the save runs:
    // another document's save and any other write of it meanwhile are
    // refused, so that the two never hold one file and neither text is
    // lost under the other.
    void aNameBeingSavedToIsHeld()
    {
        struct Delivering : CountingProgress
        {
            std::function<void()> deliver;
            bool step(qint64 done, qint64 total) override
            {
                if (done == 3 && deliver) {
                    const auto once = std::move(deliver);
                    deliver = nullptr;
                    once();
                }
                return CountingProgress::step(done, total);
            }
        };
        const QString path = TestHarness::makeFolder("savingto") + "/new.tmb";
        Document saving;
        saving.fill(1);
        Document other;
        other.fill(2);
        bool otherSaved = true;
        bool written = true;
        SafeFile::Refusal refusal = SafeFile::NotRefused;
        Delivering progress;
        progress.deliver = [&] {
            otherSaved = other.view->saveFile(path);
            written = SafeFile::write(path, "another writer", nullptr, &refusal);
        };
        QVERIFY(saving.view->saveFile(path, &progress));
        QVERIFY(!otherSaved);
        QVERIFY(!written);
        QCOMPARE(refusal, SafeFile::HeldElsewhere);
        QVERIFY(other.view->isUntitled());
        QVERIFY(!other.view->heldFile().isHolding());
        QCOMPARE(saving.view->filePath(), QFileInfo(path).canonicalFilePath());
        QByteArray data;
        QVERIFY(DocumentFile::read(path, &data));
        QCOMPARE(DocumentFile::decipher(path, data), saving.view->documentXml());
        // Once saved, the name is the document's own as before.
        QVERIFY(!HeldFile::heldByAnother(path, &saving.view->heldFile()));
        QVERIFY(HeldFile::heldByAnother(path, &other.view->heldFile()));
    }

    // A picture whose file is gone comes from the document, however often
    // the document is saved and opened: nothing piles up in the private
    // temporary folder.
    void missingPictureFilesLeaveNothingBehind()
    {
        const QString folder = TestHarness::makeFolder("gonepicture");
        const QString photo = folder + "/face.jpg";
        QImage face(64, 48, QImage::Format_RGB32);
        face.fill(Qt::darkGreen);
        QVERIFY(face.save(photo));
        const QString path = folder + "/card.tmb";
        {
            Document doc(false);
            auto *picture = new GraphicsPixmapItem(QRect(0, 0, 100, 100), photo);
            picture->setObjectName("Face");
            doc.front->addItem(picture);
            QVERIFY(doc.view->saveFile(path));
        }
        QVERIFY(QFile::remove(photo));
        TempFolder::clear();
        Document doc(false);
        QVERIFY(doc.view->loadFile(path));
        for (int save = 0; save < 3; ++save)
            QVERIFY(doc.view->saveFile(path));
        Document again(false);
        QVERIFY(again.view->loadFile(path));
        QCOMPARE(pictureNamed(again.front, "Face")->sourcePixmap().size(), QSize(64, 48));
        QCOMPARE(temporaryFiles(), QStringList());
    }

    // A document keeps its own copy of each picture whatever became of the
    // file at the picture's name; a file that cannot be read, or holds
    // another picture, is told when the document opens, and the document
    // is not changed by it: saved again, it holds its picture.
    void changedPictureFilesAreToldAtOpen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("told"); // empty: nothing is told
        QTest::newRow("kept") << "kept" << "";
        QTest::newRow("gone") << "gone" << "";
        QTest::newRow("another picture") << "another picture" << "is not the picture the document holds";
        QTest::newRow("text") << "text" << "cannot be read (it holds no picture)";
        QTest::newRow("over the file limit") << "over the file limit" << "a picture file may take at most 32 MiB";
    }

    void changedPictureFilesAreToldAtOpen()
    {
        QFETCH(QString, file);
        QFETCH(QString, told);
        const QString folder = TestHarness::makeFolder(QStringLiteral("changed_%1").arg(QTest::currentDataTag()));
        const QString photo = folder + "/face.jpg";
        const QByteArray jpeg = cameraJpeg(QSize(1600, 1200));
        QVERIFY(TestHarness::writeFile(photo, jpeg));
        const QString path = folder + "/card.tmb";
        {
            Document doc(false);
            auto *picture = new GraphicsPixmapItem(QRect(0, 0, 300, 200));
            picture->setObjectName("Face");
            doc.front->addItem(picture);
            QVERIFY(picture->loadImageFile(photo));
            QVERIFY(doc.view->saveFile(path));
        }
        if (file == QLatin1String("gone")) {
            QVERIFY(QFile::remove(photo));
        } else if (file == QLatin1String("another picture")) {
            QImage other(1600, 1200, QImage::Format_RGB32);
            other.fill(Qt::red);
            QVERIFY(other.save(photo, "JPG"));
        } else if (file == QLatin1String("text")) {
            QVERIFY(TestHarness::writeFile(photo, "no picture"));
        } else if (file == QLatin1String("over the file limit")) {
            QFile big(photo);
            QVERIFY(big.resize(33LL * 1024 * 1024));
        }
        Document doc(false);
        UiPrompt::clearHistory();
        QVERIFY(doc.view->loadFile(path));
        if (told.isEmpty()) {
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
        } else {
            QCOMPARE(UiPrompt::history().size(), 1);
            const QString text = UiPrompt::lastRequest().text;
            QVERIFY2(text.contains(QLatin1String("\"Face\": The picture file ") + photo) && text.contains(told),
                     qPrintable(text));
        }
        QVERIFY(!doc.view->isModified());
        GraphicsPixmapItem *face = pictureNamed(doc.front, "Face");
        QVERIFY(face);
        QVERIFY(face->sourceBytes() == jpeg);
        QVERIFY(doc.view->saveFile(path));
        Document again(false);
        QVERIFY(again.view->loadFile(path));
        QVERIFY(pictureNamed(again.front, "Face")->sourceBytes() == jpeg);
    }

    // A document an older version saved opens with every picture it holds,
    // prints as it printed and saves again as it holds them: three pictures
    // of the fit modes other than Crop, whose 25 MiB files are still at
    // their names, show their files while the document goes on storing the
    // copies it holds (the files together would pass the file limit); a
    // Crop picture at the pixel limit of older versions (64 x 1024 x 1024)
    // shows; one beyond it is told and kept. Saved and opened again, it is
    // the same document.
    void olderDocumentsSaveAsTheyOpen()
    {
        const QString folder = TestHarness::makeFolder("older");
        const QString path = folder + "/older.tmb";
        struct Picture
        {
            QString name;
            int mode;
            QImage image;
            QString file; // empty: gone
            QByteArray held = OlderPictures::stored(image, mode);
        };
        QList<Picture> pictures;
        for (int i = 0; i < 3; ++i) {
            const QString file = folder + QStringLiteral("/face%1.png").arg(i);
            const QImage face = gradient(QSize(1300, 1000), i);
            // The picture's PNG, and bytes that do not pack after it.
            QByteArray bytes = OlderPictures::png(face);
            bytes += PictureFiles::unpacking(25LL * 1024 * 1024 - bytes.size(), quint32(i + 5));
            QVERIFY(TestHarness::writeFile(file, bytes));
            pictures.append({QStringLiteral("Face %1").arg(i), i, face, file});
        }
        pictures.append({"At the limit", GraphicsPixmapItem::CropWithRatio, OlderPictures::blocks(QSize(8192, 8192)), QString()});
        pictures.append({"Beyond it", GraphicsPixmapItem::CropWithoutRatio, OlderPictures::blocks(QSize(8192, 8193)), QString()});

        QByteArray older;
        QImage before;
        {
            Document doc(false);
            for (int i = 0; i < pictures.size(); ++i) {
                const Picture &p = pictures.at(i);
                // Sizes and places in whole tenths of a millimetre at 300 dpi
                // (a multiple of 75 pixels is one of 63.5 tenths).
                auto *item = new GraphicsPixmapItem(QRect(0, 0, 150, 300));
                item->setObjectName(p.name);
                (i < 4 ? doc.front : doc.back)->addItem(item);
                item->normalizeGeometry();
                item->setItemPos(QPointF(150 + 225 * (i % 4), 300));
                // (Its picture is replaced by what the older version stored;
                // the back side is not printed here.)
                const QImage shown = i < 4 ? p.image : p.image.copy(0, 0, 64, 64);
                item->setImageFile(p.file.isEmpty() ? folder + "/gone.png" : p.file, shown,
                                   OlderPictures::png(shown));
                item->setFitMode(GraphicsPixmapItem::FitMode(p.mode));
            }
            before = printedSide(doc.front);
            older = doc.view->documentXml();
            for (const Picture &p : qAsConst(pictures))
                older = withData(older, p.name, p.held);
        }
        QByteArray file;
        QVERIFY(DocumentFile::pack(older, &file));
        QVERIFY(TestHarness::writeFile(path, file));

        for (int round = 0; round < 2; ++round) {
            Document doc(false);
            UiPrompt::clearHistory();
            QVERIFY(doc.view->loadFile(path));
            QCOMPARE(UiPrompt::history().size(), 1);
            QVERIFY2(UiPrompt::lastRequest().text.contains("\"Beyond it\": The document's own picture cannot be "
                                                           "shown (The picture is 8192 x 8193 pixels"),
                     qPrintable(UiPrompt::lastRequest().text));
            for (const Picture &p : qAsConst(pictures)) {
                GraphicsPixmapItem *item = pictureNamed(p.mode < 4 ? doc.front : doc.back, p.name);
                QVERIFY(item);
                QCOMPARE(item->sourcePixmap().size(), p.name == "Beyond it" ? QSize(0, 0) : p.image.size());
            }
            QCOMPARE(OlderPictures::largestDifference(printedSide(doc.front), before), 0);
            UiPrompt::clearHistory();
            QVERIFY(doc.view->saveFile(path));
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
            const QByteArray saved = documentText(path);
            for (const Picture &p : qAsConst(pictures))
                QVERIFY2(dataOf(saved, p.name) == p.held, qPrintable(p.name));
        }
    }

    // Pictures that together pass the file limit refuse the save before
    // anything is packed, naming the limit and the largest pictures.
    void picturesPastTheFileLimitAreRefusedBeforePacking()
    {
        const QString folder = TestHarness::makeFolder("pastlimit");
        QImage face(16, 16, QImage::Format_RGB32);
        face.fill(Qt::blue);
        Document doc(false);
        for (const QString &name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}) {
            const QString file = folder + "/" + name + ".png";
            // 32 MiB and one byte less that do not pack: past 64 MiB.
            if (name != QLatin1String("Three"))
                QVERIFY(PictureFiles::writeUnpacking(
                    file, PictureData::MaxEncodedBytes - (name == QLatin1String("Two") ? 1 : 0), name.at(1).unicode()));
            else
                QVERIFY(face.save(file, "PNG"));
            QByteArray bytes;
            const QImage image = PictureData::readImageFile(file, &bytes);
            auto *picture = new GraphicsPixmapItem(QRect(0, 0, 100, 100));
            picture->setObjectName(name);
            (name == QLatin1String("Two") ? doc.back : doc.front)->addItem(picture);
            picture->setImageFile(file, image, bytes);
        }
        const QString path = folder + "/card.tmb";
        UiPrompt::clearHistory();
        QVERIFY(!doc.view->saveFile(path));
        const QString text = UiPrompt::lastRequest().text;
        QVERIFY2(text.contains(QLatin1String("The document's pictures would take 64.6 MiB, and its file 64.6 MiB; a "
                                             "card document file takes at most 64 MiB; its largest pictures: "))
                     && text.contains("\"One\" 32.3 MiB") && text.contains("\"Two\" 32.3 MiB"),
                 qPrintable(text));
        QVERIFY(!QFileInfo::exists(path));
    }

    // The room the document file would take is judged on what it stores,
    // in every fit mode: a picture placed from a file stores the file's
    // bytes; one an older document held stores what it held (in the fit
    // modes other than Crop the copy scaled to the card, though it shows
    // its file). With a 25 MiB file at the picture's name, two pictures of
    // 20 MiB placed after it fit beside the opened picture and not beside
    // the placed one; saved, the file holds what is judged.
    void roomIsJudgedOnWhatIsStored_data()
    {
        QTest::addColumn<int>("mode");
        for (int mode = GraphicsPixmapItem::FitFrame; mode <= GraphicsPixmapItem::CropWithoutRatio; ++mode)
            QTest::addRow("mode %d", mode) << mode;
    }

    void roomIsJudgedOnWhatIsStored()
    {
        QFETCH(int, mode);
        const QString folder = TestHarness::makeFolder("judged");
        const QImage face = gradient(QSize(1300, 1000), mode);
        const QString faceFile = folder + "/face.png";
        // The picture's PNG, and bytes that do not pack after it.
        QByteArray faceBytes = OlderPictures::png(face);
        faceBytes += PictureFiles::unpacking(25LL * 1024 * 1024 - faceBytes.size(), quint32(mode + 1));
        QVERIFY(TestHarness::writeFile(faceFile, faceBytes));
        QStringList fillers;
        for (int i = 0; i < 2; ++i) {
            fillers << folder + QStringLiteral("/filler%1.png").arg(i);
            QVERIFY(PictureFiles::writeUnpacking(fillers.last(), 20LL * 1024 * 1024, quint32(i + 10)));
        }
        auto place = [](Document &doc, const QString &name, const QString &file) {
            QByteArray bytes;
            const QImage image = PictureData::readImageFile(file, &bytes);
            if (image.isNull() || !doc.front->admitsPicture(file, bytes))
                return false;
            auto *item = new GraphicsPixmapItem(QRect(0, 0, 300, 200));
            item->setObjectName(name);
            doc.front->addItem(item);
            item->setImageFile(file, image, bytes);
            return true;
        };

        // The document as an older version saved it, holding the picture as
        // it stored it in the fit mode.
        const QByteArray held = OlderPictures::stored(face, mode);
        const QString path = folder + "/older.tmb";
        {
            Document doc(false);
            auto *item = new GraphicsPixmapItem(QRect(0, 0, 300, 200));
            item->setObjectName("Face");
            doc.front->addItem(item);
            item->setImageFile(faceFile, face, held);
            item->setFitMode(GraphicsPixmapItem::FitMode(mode));
            QByteArray file;
            QVERIFY(DocumentFile::pack(withData(doc.view->documentXml(), "Face", held), &file));
            QVERIFY(TestHarness::writeFile(path, file));
        }

        for (const bool opened : {true, false}) {
            Document doc(false);
            if (opened) {
                QVERIFY(doc.view->loadFile(path));
            } else {
                QVERIFY(place(doc, "Face", faceFile));
                pictureNamed(doc.front, "Face")->setFitMode(GraphicsPixmapItem::FitMode(mode));
            }
            GraphicsPixmapItem *item = pictureNamed(doc.front, "Face");
            QVERIFY(item);
            QVERIFY(item->storedBytes() == (opened ? held : readAll(faceFile)));
            if (opened) {
                // Saved, the file holds what is judged.
                QVERIFY(doc.view->saveFile(path));
                QVERIFY(dataOf(documentText(path), "Face") == held);
            }
            UiPrompt::clearHistory();
            QVERIFY(place(doc, "One", fillers.at(0)));
            QCOMPARE(place(doc, "Two", fillers.at(1)), opened);
            if (opened)
                QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
            else
                QVERIFY2(roomTold(UiPrompt::lastRequest().text) > 65.0, qPrintable(UiPrompt::lastRequest().text));
        }
    }

    // Bytes that do not pack (a photo's) take a little more room in the
    // file than their own number: two pictures just under the file limit
    // together are refused before anything is packed (the save takes no
    // step), with the room they would take; placing the second is refused
    // by the same rule.
    void picturesThatWouldPackPastTheLimitAreRefusedBeforePacking()
    {
        const QString folder = TestHarness::makeFolder("packpastlimit");
        Document doc(false);
        QStringList files;
        for (const QString &name : {QStringLiteral("One"), QStringLiteral("Two")}) {
            files << folder + "/" + name + ".png";
            QVERIFY(PictureFiles::writeUnpacking(files.last(), PictureData::MaxEncodedBytes - 64 * 1024,
                                                 quint32(files.size() + 17)));
        }
        QList<QByteArray> read;
        for (int i = 0; i < files.size(); ++i) {
            QByteArray bytes;
            const QImage image = PictureData::readImageFile(files.at(i), &bytes);
            QVERIFY(!image.isNull());
            read << bytes;
            if (i == 1) {
                UiPrompt::clearHistory();
                QVERIFY(!doc.front->admitsPicture(files.at(i), bytes));
                QVERIFY2(roomTold(UiPrompt::lastRequest().text) > 64.0, qPrintable(UiPrompt::lastRequest().text));
            }
            auto *picture = new GraphicsPixmapItem(QRect(0, 0, 100, 100));
            picture->setObjectName(i == 0 ? "One" : "Two");
            doc.front->addItem(picture);
            picture->setImageFile(files.at(i), image, bytes);
        }
        QVERIFY(read.at(0).size() + read.at(1).size() < DocumentFile::MaxFileSize);

        const QString path = folder + "/card.tmb";
        CountingProgress progress;
        UiPrompt::clearHistory();
        QVERIFY(!doc.view->saveFile(path, &progress));
        QCOMPARE(progress.steps, 0);
        const QString text = UiPrompt::lastRequest().text;
        QVERIFY2(roomTold(text) > 64.0 && text.contains(" MiB; a card document file takes at most 64 MiB; its "
                                                        "largest pictures: "),
                 qPrintable(text));
        QVERIFY(!QFileInfo::exists(path));
    }

    // An open shows how far it has come and can be given up at every step:
    // given up, nothing is opened, recorded or told.
    void openCancelledAtEveryStep()
    {
        const QString folder = TestHarness::makeFolder("opencancelled");
        const QString path = folder + "/card.tmb";
        const QString photo = folder + "/photo.jpg";
        QVERIFY(TestHarness::writeFile(photo, cameraJpeg(QSize(1600, 1200))));
        {
            Document doc(false);
            // Noise past what opens at once, and a picture.
            fillWithNoise(&doc, kNoisePieces * 4);
            auto *picture = new GraphicsPixmapItem(QRect(0, 0, 100, 100));
            doc.front->addItem(picture);
            QVERIFY(picture->loadImageFile(photo));
            QVERIFY(doc.view->saveFile(path));
        }
        // Given up at the first step of the one chosen (1 unpacking, 2 text
        // unpacked, 3 pictures settling; 0 never).
        struct GivenUp : CountingProgress
        {
            qint64 at = 0;
            QSet<qint64> seen;
            bool step(qint64 done, qint64 total) override
            {
                CountingProgress::step(done, total);
                seen << done;
                return done != at;
            }
        };
        for (const int at : {0, 1, 2, 3}) {
            AppSettings::setValue("File", "OpenPath", QStringLiteral("/nowhere"));
            AppSettings::setValue("File", "RecentFiles", QStringList());
            Document doc(false);
            GivenUp progress;
            progress.at = at;
            UiPrompt::clearHistory();
            QCOMPARE(doc.view->loadFile(path, false, &progress), at == 0);
            QCOMPARE(progress.finished, 1);
            QVERIFY(UiPrompt::history().isEmpty());
            if (at == 0) {
                QCOMPARE(progress.seen, (QSet<qint64>{1, 2, 3}));
                QCOMPARE(recentFiles().size(), 1);
                continue;
            }
            QCOMPARE(progress.lastDone, qint64(at));
            QCOMPARE(AppSettings::value("File", "OpenPath").toString(), QStringLiteral("/nowhere"));
            QVERIFY(recentFiles().isEmpty());
        }
    }

    void missingFile()
    {
        Document doc(false);
        QVERIFY(!doc.view->loadFile(TestHarness::sandbox() + "/no such file.tmb"));
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
        QVERIFY(UiPrompt::lastRequest().text.startsWith("Cannot read file "));
        QVERIFY(recentFiles().isEmpty());
    }

    void builtInTemplateOpensUntitled()
    {
        Document doc(false);
        const int n = DrawView::nextUntitledNumber();
        QVERIFY(doc.view->loadFile(":/Template/Template.tmb", true));
        QVERIFY(doc.view->isUntitled());
        QCOMPARE(doc.view->documentName(), QStringLiteral("Document%1").arg(n));
        QVERIFY(recentFiles().isEmpty());
        QVERIFY(!AppSettings::contains("File", "OpenPath"));
        QCOMPARE(doc.front->sceneRect(), QRectF(0, 0, 1012, 648));
        QCOMPARE(doc.view->cardSide(), 1);
        QCOMPARE(doc.front->topLevelItems().size(), 9);
        QCOMPARE(doc.back->topLevelItems().size(), 5);
    }

    // The built-in template is program data: it opens whatever document key
    // the site sets, and the document made from it is saved with the site's
    // key.
    void builtInTemplateOpensUnderAnySiteKey()
    {
        const QString siteKey = QStringLiteral("0123456789ABCDEF");
        QVERIFY(siteKey != defaultKeyHex());
        AppSettings::setValue("Security", "DocumentKey", siteKey);
        const QString path = TestHarness::makeFolder("sitekey") + "/from template.tmb";
        {
            Document doc(false);
            QVERIFY(doc.view->loadFile(":/Template/Template.tmb", true));
            QVERIFY(UiPrompt::history().isEmpty());
            QCOMPARE(doc.front->topLevelItems().size(), 9);
            UiPrompt::queueReply(UiPrompt::Reply::file(path));
            QVERIFY(doc.view->saveAs());
        }
        DataCipher site(siteKey.toULongLong(nullptr, 16));
        site.setRequireIntegrity(true);
        QVERIFY(site.decrypt(readAll(path)).startsWith("<"));
        Document reopened(false);
        QVERIFY(reopened.view->loadFile(path));
        QCOMPARE(reopened.front->topLevelItems().size(), 9);

        // Under the default key again, the site's document no longer opens.
        AppSettings::remove("Security", "DocumentKey");
        UiPrompt::clearHistory();
        Document other(false);
        QVERIFY(!other.view->loadFile(path));
        QVERIFY(UiPrompt::lastRequest().text.contains("written with another document key"));
        QVERIFY(other.view->loadFile(":/Template/Template.tmb", true));
    }

    // Only a regular file of a card document's size is read: a FIFO would
    // block the window until someone writes to it, a device or a huge file
    // would never end. The operator is told why before anything is read.
    void specialFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString tooLarge = QStringLiteral("The file is too large for a card document (64 MiB)");
        QTest::newRow("fifo") << "fifo" << "The file is not a regular file";
        QTest::newRow("sparse file above the cap") << "sparse" << tooLarge;
        QTest::newRow("readable document above the cap") << "document" << tooLarge;
        QTest::newRow("link to a device") << "device" << "The file is not a regular file";
    }

    void specialFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = TestHarness::makeFolder("special") + "/x.tmb";
        if (kind == "fifo")
            QVERIFY(SpecialFiles::makeFifo(path));
        else if (kind == "sparse")
            QVERIFY(SpecialFiles::makeSparse(path, DocumentFile::MaxFileSize + 1));
        else if (kind == "document")
            QVERIFY(SpecialFiles::makeOversizedDocument(path));
        else
            QVERIFY(QFile::link("/dev/null", path));
        Document doc(false);
        SpecialFiles::FifoGuard guard(path, TestHarness::EventWaitMs);
        const bool loaded = doc.view->loadFile(path);
        guard.dismiss();
        QVERIFY2(!guard.fired(), "opening the file blocked");
        QVERIFY(!loaded);
        QVERIFY(doc.view->isUntitled());
        QVERIFY(recentFiles().isEmpty());
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Cannot read file %1:\n%2.").arg(path, reason));
    }

    // Save As onto a target that exists and is no regular file is refused
    // before anything is written: it neither waits for a reader of a FIFO
    // nor reports success with nothing on disk.
    void saveOntoSpecialTargetIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to a fifo") << "link";
        QTest::newRow("folder") << "folder";
    }

    void saveOntoSpecialTargetIsRefused()
    {
        QFETCH(QString, kind);
        const QString folder = TestHarness::makeFolder("special save");
        const QString path = folder + "/w.tmb";
        const QString fifo = kind == "link" ? folder + "/pipe" : path;
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(SpecialFiles::makeFifo(fifo));
            if (kind == "link")
                QVERIFY(QFile::link(fifo, path));
        }
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        Document doc;
        doc.edit();
        const QString title = doc.view->windowTitle();
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        SpecialFiles::FifoGuard guard(fifo, TestHarness::EventWaitMs, SpecialFiles::FifoGuard::Writer);
        const bool saved = doc.view->save();
        guard.dismiss();
        QVERIFY2(!guard.fired(), "the save waited for a reader of the FIFO");
        QVERIFY(!saved);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save File"));
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot write file " + path + ":\nNot a regular file.");
        QVERIFY(doc.view->isUntitled());
        QVERIFY(doc.view->isModified());
        QCOMPARE(doc.view->windowTitle(), title);
        QVERIFY(recentFiles().isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
    }

    // A save that fails while writing reports it and leaves the old file
    // as it was.
    void failedSaveKeepsTheOldFile()
    {
        const QString path = TestHarness::makeFolder("failing") + "/card.tmb";
        const QByteArray old("old document");
        QVERIFY(TestHarness::writeFile(path, old));
        Document doc;
        for (int i = 0; i < 40; ++i)
            doc.fill(i);
        doc.edit();

        // Writes beyond 32 bytes fail.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 32;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool saved_ = doc.view->saveFile(path);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        QVERIFY(!saved_);
        QCOMPARE(readAll(path), old);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save File"));
        // The write stopped part-way; the system's reason is told.
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot write file " + path + ":\n" + systemText(EFBIG) + ".");
        QVERIFY(doc.view->isUntitled());
        QVERIFY(doc.view->isModified());
        QStringList leftovers = QDir(QFileInfo(path).path()).entryList(QDir::Files);
        QCOMPARE(leftovers, QStringList{"card.tmb"});
    }

    // A save writes a hidden file marked as the program's beside the
    // document and renames it at the end; a save that is killed leaves that
    // file behind. The next save of the document removes those leftovers
    // and nothing else: not the operator's copies (card.tmb.backup, a name
    // of a dot and six letters), not another document's, not a name near
    // the mark, not what is no regular file or a link, not the file of a
    // save still running.
    void killedSavesLeaveNothingAfterTheNextSave()
    {
        const QString folder = TestHarness::makeFolder("leftovers");
        const QString path = folder + "/card.tmb";
        Document doc;
        doc.fill(1);
        QVERIFY(doc.view->saveFile(path));
        const QByteArray saved = readAll(path);

        // Leftovers: empty, cut short, and whole.
        const QStringList leftovers{".card.tmb.tombra-aB3dEf", ".card.tmb.tombra-000000", ".card.tmb.tombra-ZZZzzz",
                                    ".card.tmb.tombra-x1Y2z3"};
        const QList<QByteArray> contents{QByteArray(), saved.left(1), saved.left(1000), saved};
        for (int i = 0; i < leftovers.size(); ++i)
            QVERIFY(TestHarness::writeFile(folder + "/" + leftovers.at(i), contents.at(i)));

        // What stays.
        const QByteArray start = saved.left(64);
        for (const char *name : {"card.tmb.backup", "card.tmb.aBcDeF", ".other.tmb.tombra-aBcDeF", "card.tmb.tombra-aBcDeF",
                                 ".card.TMB.tombra-aBcDeF", ".card.tmb.tombra-aBcDe", ".card.tmb.tombra-aBcDeFg",
                                 ".card.tmb.tombra_aBcDeF", ".card.tmb.tombra-aBc-eF", "elsewhere"})
            QVERIFY(TestHarness::writeFile(folder + "/" + name, start));
        QVERIFY(QFile::link(folder + "/elsewhere", folder + "/.card.tmb.tombra-LiNkEd"));
        QVERIFY(QDir(folder).mkdir(".card.tmb.tombra-FoLdEr"));
        QVERIFY(SpecialFiles::makeFifo(folder + "/.card.tmb.tombra-FiFoXx"));
        QVERIFY(TestHarness::writeFile(folder + "/.card.tmb.tombra-RuNnIn", start));
        const int running = ::open(QFile::encodeName(folder + "/.card.tmb.tombra-RuNnIn").constData(), O_RDONLY);
        QVERIFY(running >= 0);
        QCOMPARE(::flock(running, LOCK_EX), 0);
        QStringList staying{".card.TMB.tombra-aBcDeF", ".card.tmb.tombra-FiFoXx", ".card.tmb.tombra-FoLdEr",
                            ".card.tmb.tombra-LiNkEd", ".card.tmb.tombra-RuNnIn", ".card.tmb.tombra-aBc-eF",
                            ".card.tmb.tombra-aBcDe", ".card.tmb.tombra-aBcDeFg", ".card.tmb.tombra_aBcDeF",
                            ".other.tmb.tombra-aBcDeF", "card.tmb", "card.tmb.aBcDeF", "card.tmb.backup",
                            "card.tmb.tombra-aBcDeF", "elsewhere"};

        doc.edit();
        QVERIFY(doc.view->saveFile(path));
        ::close(running);
        QDir dir(folder);
        QStringList now = dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        staying.sort();
        now.sort();
        QCOMPARE(now, staying);
        QCOMPARE(readAll(folder + "/elsewhere"), start);
        QCOMPARE(readAll(folder + "/card.tmb.backup"), start);
        Document reopened(false);
        QVERIFY(reopened.view->loadFile(path));

        // Once its write has ended, the held one goes at the next save too.
        QVERIFY(doc.view->saveFile(path));
        QVERIFY(!QFile::exists(folder + "/.card.tmb.tombra-RuNnIn"));
    }

    // At start, what killed saves left in the folders the program knows
    // documents in (the recent files', the last save's and open's) goes:
    // leftovers of any document name, of documents saved there under a new
    // name too; not a leftover of another kind of file, not one a running
    // write holds, not a link, not a near name, nothing in other folders.
    void killedSavesGoAtStart()
    {
        const QString known = TestHarness::makeFolder("startknown");
        const QString recentGone = TestHarness::makeFolder("startrecent");
        const QString savedTo = TestHarness::makeFolder("startsaved");
        const QString openedFrom = TestHarness::makeFolder("startopened");
        const QString unknown = TestHarness::makeFolder("startunknown");
        QVERIFY(TestHarness::writeFile(known + "/card.tmb", "document"));
        AppSettings::setValue("File", "RecentFiles", QStringList{known + "/card.tmb", recentGone + "/gone.tmb"});
        AppSettings::setValue("File", "SavePath", savedTo);
        AppSettings::setValue("File", "OpenPath", openedFrom + "/../" + QFileInfo(openedFrom).fileName());

        const QStringList going{known + "/.card.tmb.tombra-aB3dEf", known + "/.saved as.TMB.tombra-000000",
                                recentGone + "/.gone.tmb.tombra-zzzzzz", savedTo + "/.new.tmb.tombra-x1Y2z3",
                                openedFrom + "/.card.tmb.tombra-Q9q9q9"};
        const QStringList staying{known + "/.notes.txt.tombra-aBcDeF", known + "/.card.tmb.tombra-aBcDe",
                                  known + "/card.tmb.tombra-aBcDeF", known + "/.card.tmb.tombra-RuNnIn",
                                  known + "/card.tmb.backup", known + "/.tmb.tombra-aBcDeF",
                                  unknown + "/.card.tmb.tombra-aB3dEf"};
        for (const QString &file : going + staying)
            QVERIFY(TestHarness::writeFile(file, "part of a document"));
        QVERIFY(QFile::link(unknown + "/.card.tmb.tombra-aB3dEf", known + "/.card.tmb.tombra-LiNkEd"));
        const int running = ::open(QFile::encodeName(known + "/.card.tmb.tombra-RuNnIn").constData(), O_RDONLY);
        QVERIFY(running >= 0);
        QCOMPARE(::flock(running, LOCK_EX), 0);

        QCOMPARE(DocumentFile::removeKilledSaves(), going.size());
        ::close(running);
        for (const QString &file : going)
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        for (const QString &file : staying)
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QVERIFY(QFileInfo(known + "/.card.tmb.tombra-LiNkEd").isSymLink());
        QVERIFY(QFileInfo::exists(known + "/card.tmb"));
    }

    // The rule over generated names: an entry beside the document goes
    // exactly when its name is the document's, hidden, with the program's
    // mark and six letters or digits, and it is a regular file; whatever it
    // holds. A fixed seed here; TOMBRA_LEFTOVER_ROUNDS=N runs N more rounds.
    void leftoverRuleOverGeneratedEntries()
    {
        const int rounds = 1 + qMax(0, qEnvironmentVariableIntValue("TOMBRA_LEFTOVER_ROUNDS"));
        const QByteArray letters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        const QByteArray others("._-~ %");
        const QStringList stems{".card.tmb.tombra-", ".card.tmb.tombra-", ".card.tmb.tombra-", "card.tmb.tombra-",
                                ".card.TMB.tombra-", ".card.tmb.", "card.tmb.", ".card.tmb.tombra_", ".cardXtmb.tombra-"};
        for (int round = 0; round < rounds; ++round) {
            QRandomGenerator random(5200 + round);
            const QString folder = TestHarness::makeFolder(QStringLiteral("generated_%1").arg(round));
            const QString path = folder + "/card.tmb";
            QSet<QString> expectedGone;
            QSet<QString> names;
            for (int i = 0; i < 60; ++i) {
                // A name near the leftover form.
                QByteArray tail;
                const int length = 4 + random.bounded(4);
                for (int c = 0; c < length; ++c)
                    tail += random.bounded(8) == 0 ? others.at(random.bounded(others.size()))
                                                   : letters.at(random.bounded(letters.size()));
                const QString name = stems.at(random.bounded(stems.size())) + QString::fromLatin1(tail);
                if (names.contains(name) || name.contains(QLatin1Char('/')))
                    continue;
                names << name;
                const QString entry = folder + "/" + name;
                // Its kind and content.
                QByteArray content;
                switch (random.bounded(4)) {
                case 0: break;
                case 1: content = QByteArray(1, DataCipher::Version) + char('0' + random.bounded(8)) + "xyz"; break;
                case 2: content = "<?xml version=\"1.0\"?>"; break;
                default: content = QByteArray(1, char(random.bounded(256))) + "data"; break;
                }
                const int kind = random.bounded(8);
                if (kind == 0) {
                    QVERIFY(QDir(folder).mkdir(name));
                } else if (kind == 1) {
                    QVERIFY(TestHarness::writeFile(folder + "/target_" + QString::number(i), content));
                    QVERIFY(QFile::link(folder + "/target_" + QString::number(i), entry));
                    names << "target_" + QString::number(i);
                } else {
                    QVERIFY(TestHarness::writeFile(entry, content));
                }
                const bool form =
                    QRegularExpression(QRegularExpression::anchoredPattern("\\.card\\.tmb\\.tombra-[A-Za-z0-9]{6}"))
                        .match(name)
                        .hasMatch();
                if (form && kind >= 2)
                    expectedGone << name;
            }
            QCOMPARE(SafeFile::removeLeftovers(path), expectedGone.size());
            QSet<QString> left;
            for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
                left << name;
            QCOMPARE(left, names - expectedGone);
        }
    }

    // A save never replaces a file the account may not write, although
    // the folder lets everyone make files (a shared template folder, with
    // or without the sticky bit): the operator's own document set
    // read-only, another account's document, and another account's that
    // everyone may write (whose owner the saving account cannot keep) stay
    // as they were, bytes, owner and mode, and nothing is left beside them.
    // The reason is told and Save As offered; every other writer, through
    // the same write, is refused alike. As root (who may write any file)
    // the saves run as another account.
    void saveNeverReplacesAFileTheAccountMayNotWrite_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("owner"); // 0: the saving account, else another
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("reason");
        const QString readOnly = QStringLiteral("This account may not write the file");
        const QString others = QStringLiteral("The file belongs to another account");
        for (const int folderMode : {01777, 0777}) {
            const char *folder = folderMode == 01777 ? "sticky folder" : "open folder";
            QTest::addRow("%s, own file read-only", folder) << folderMode << 0 << 0444 << readOnly;
            QTest::addRow("%s, another account's file", folder) << folderMode << 1 << 0644 << readOnly;
            QTest::addRow("%s, another account's file everyone may write", folder)
                << folderMode << 1 << 0666 << others;
            QTest::addRow("%s, own file", folder) << folderMode << 0 << 0640 << QString();
        }
    }

    void saveNeverReplacesAFileTheAccountMayNotWrite()
    {
        QFETCH(QString, reason);
        if (ChildProcess::task() == "save as another account") {
            const QString path = qEnvironmentVariable("TOMBRA_FOLDER") + "/card.tmb";
            const QString other = qEnvironmentVariable("TOMBRA_FOLDER") + "/Schema.ini";
            Document doc;
            doc.fill(2);
            doc.edit();
            // Asked to save elsewhere, the operator cancels the file dialog.
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
            UiPrompt::queueReply(UiPrompt::Reply::cancel());
            const bool saved = doc.view->saveFile(path);
            QString why;
            SafeFile::Refusal refusal = SafeFile::NotRefused;
            const bool replaced = SafeFile::replace(other, "[data.csv]\n", &why, &refusal);
            if (reason.isEmpty()) {
                QVERIFY(saved && replaced);
                QVERIFY(UiPrompt::history().isEmpty());
                return;
            }
            QVERIFY(!saved && !replaced);
            QCOMPARE(refusal, SafeFile::FileNotWritable);
            QCOMPARE(why, reason);
            const QList<UiPrompt::Request> asked = UiPrompt::history();
            QCOMPARE(asked.size(), 2);
            QCOMPARE(asked.at(0).title, QStringLiteral("Save File"));
            QCOMPARE(asked.at(0).text, "Cannot write file " + path + ":\n" + reason + ".\n"
                                           + "The file is left as it is. Do you want to save the document "
                                             "elsewhere?");
            QCOMPARE(asked.at(1).kind, UiPrompt::SaveFile);
            QVERIFY(doc.view->isUntitled() && doc.view->isModified());
            return;
        }
        QFETCH(int, folderMode);
        QFETCH(int, owner);
        QFETCH(int, fileMode);
        const bool root = ::geteuid() == 0;
        if (!root && owner != 0)
            QSKIP("another account's file can be made by root only");
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (root && setpriv.isEmpty())
            QSKIP("setpriv is not installed");
        // The saving account (nobody, as root) and another one.
        const uid_t saver = root ? 65534 : ::geteuid();
        const gid_t saverGroup = root ? 65534 : ::getegid();
        const uid_t fileOwner = owner == 0 ? saver : 65533;
        const gid_t fileGroup = owner == 0 ? saverGroup : 65533;
        // The other account reaches the system's temporary folder.
        QTemporaryDir shared(QStringLiteral("/tmp/tombra-shared-XXXXXX"));
        QVERIFY(shared.isValid());
        const QString folder = shared.path();
        const QString schemaIni = folder + "/Schema.ini";
        Document old;
        old.fill(1);
        QVERIFY(old.view->saveFile(folder + "/card.tmb"));
        QVERIFY(TestHarness::writeFile(schemaIni, "[old.csv]\nFormat=CSVDelimited\n"));
        for (const QString &file : {folder + "/card.tmb", schemaIni}) {
            const QByteArray name = QFile::encodeName(file);
            if (root)
                QCOMPARE(::chown(name.constData(), fileOwner, fileGroup), 0);
            QCOMPARE(::chmod(name.constData(), mode_t(fileMode)), 0);
        }
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
        const QByteArray oldDocument = readAll(folder + "/card.tmb");
        const QByteArray oldSchema = readAll(schemaIni);
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot);

        QProcessEnvironment env;
        env.insert("TOMBRA_FOLDER", folder);
        env.insert("TMPDIR", "/tmp");
        const QStringList wrapper =
            root ? QStringList{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"}
                 : QStringList{QStandardPaths::findExecutable("env")};
        QByteArray output;
        const QString function = "saveNeverReplacesAFileTheAccountMayNotWrite:" + QString(QTest::currentDataTag());
        QCOMPARE(ChildProcess::run(wrapper, function, "save as another account", env, &output), 0);

        for (const QString &file : {folder + "/card.tmb", schemaIni}) {
            struct stat now {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &now), 0);
            // Kept or replaced, the file keeps its owner and mode.
            QCOMPARE(now.st_uid, fileOwner);
            QCOMPARE(now.st_gid, fileGroup);
            QCOMPARE(int(now.st_mode & 07777), fileMode);
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 before);
        if (reason.isEmpty()) {
            QVERIFY(readAll(folder + "/card.tmb") != oldDocument);
            QCOMPARE(readAll(schemaIni), QByteArray("[data.csv]\n"));
        } else {
            QCOMPARE(readAll(folder + "/card.tmb"), oldDocument);
            QCOMPARE(readAll(schemaIni), oldSchema);
        }
    }

    // Root replacing another account's document keeps its owner and group.
    void replacedFileKeepsItsOwner()
    {
        if (::geteuid() != 0)
            QSKIP("another account's file can be made by root only");
        const QString path = TestHarness::makeFolder("kept owner") + "/card.tmb";
        Document doc;
        doc.fill(1);
        QVERIFY(doc.view->saveFile(path));
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(::chown(name.constData(), 65533, 65532), 0);
        QCOMPARE(::chmod(name.constData(), 0604), 0);
        doc.edit();
        QVERIFY(doc.view->saveFile(path));
        struct stat now {};
        QCOMPARE(::stat(name.constData(), &now), 0);
        QCOMPARE(now.st_uid, uid_t(65533));
        QCOMPARE(now.st_gid, gid_t(65532));
        QCOMPARE(int(now.st_mode & 07777), 0604);
    }

    // The new file of a write is held until it has its name: a clean-up of
    // leftovers (another program's, at the moment this write is whole and
    // about to be renamed) never takes it, and the write succeeds.
    void cleanUpNeverTakesTheFileOfARunningWrite()
    {
        const QString path = TestHarness::makeFolder("running write") + "/card.tmb";
        QVERIFY(TestHarness::writeFile(path, "old"));
        int removed = 0;
        int calls = 0;
        SafeFile::setWriteObserver([&](qint64, qint64) {
            ++calls;
            removed += SafeFile::removeLeftovers(path);
        });
        QString why;
        const bool written = SafeFile::write(path, QByteArray(40000, 'x'), &why);
        SafeFile::setWriteObserver({});
        QVERIFY2(written, qPrintable(why));
        QCOMPARE(removed, 0);
        // Each piece, and once more when the file is whole.
        QCOMPARE(calls, 4);
        QCOMPARE(readAll(path), QByteArray(40000, 'x'));
    }

    void cannotOpenForWriting()
    {
        Document doc;
        QVERIFY(!doc.view->saveFile(TestHarness::sandbox() + "/missing folder/card.tmb"));
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save File"));
        QVERIFY(doc.view->isUntitled());
    }

    // Save in the prompt of an untitled document opens the save dialog;
    // cancelling it keeps the document open and modified.
    void maybeSaveOnUntitled()
    {
        Document doc;
        QVERIFY(doc.view->maybeSave());
        QVERIFY(UiPrompt::history().isEmpty());

        doc.edit();
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Save));
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        QVERIFY(!doc.view->maybeSave());
        QCOMPARE(UiPrompt::history().size(), 2);
        QCOMPARE(UiPrompt::history().at(0).title, QStringLiteral("Document"));
        QCOMPARE(UiPrompt::history().at(1).kind, UiPrompt::SaveFile);
        QVERIFY(doc.view->isModified());

        const QString path = TestHarness::makeFolder("maybesave") + "/kept.tmb";
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Save));
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        QVERIFY(doc.view->maybeSave());
        QVERIFY(QFile::exists(path));
        QVERIFY(!doc.view->isModified());
    }

    // A print run that advanced a counter marks the document modified even
    // with a clean undo stack; saving clears it.
    void modifiedWithoutUndoStep()
    {
        Document doc;
        doc.view->setModified(true);
        QVERIFY(doc.view->isModified());
        QVERIFY(doc.view->saveFile(TestHarness::makeFolder("counter") + "/c.tmb"));
        QVERIFY(!doc.view->isModified());
        QVERIFY(!doc.view->isWindowModified());
    }

    // A disk that fills up part-way through a save: the message says so.
    // A tiny file system of its own comes from a mount namespace; where
    // none can be made the test is skipped.
    void fullDiskIsTold()
    {
        if (ChildProcess::task() == "full disk") {
            const QString path = qEnvironmentVariable("TOMBRA_FULL_DISK") + "/card.tmb";
            Document doc;
            fillWithNoise(&doc, kNoisePieces);
            QVERIFY(!doc.view->saveFile(path));
            QCOMPARE(UiPrompt::lastRequest().text,
                     "Cannot write file " + path + ":\n" + systemText(ENOSPC) + ".");
            return;
        }
        const QString disk = TestHarness::makeFolder("fulldisk");
        QProcessEnvironment env;
        env.insert("TOMBRA_FULL_DISK", disk);
        QByteArray output;
        const int code = ChildProcess::onSmallDisk(disk, "16k", "fullDiskIsTold", "full disk", env, &output);
        if (code == ChildProcess::NoSmallDisk)
            QSKIP("no mount namespace with a small file system here");
        QVERIFY2(code == 0, output.constData());
    }

    // Saves killed part-way never leave the document cut short: it opens
    // afterwards as the old document or the new one. In a folder the account
    // may not write (a shared folder, a network share) no new file can be
    // made beside the document: the save is refused before anything is
    // written, the file stays whole, and the operator is told why and asked
    // to save elsewhere. A save is stopped by killing it from the write
    // seam after its first piece, half-way and with every byte written. As
    // root (who may write any folder) the saves run as another user.
    void killedSavesNeverCutTheDocument_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::newRow("writable folder") << true;
        QTest::newRow("folder the account may not write") << false;
    }

    void killedSavesNeverCutTheDocument()
    {
        const QString task = ChildProcess::task();
        if (task == "killed save") {
            const QString path = qEnvironmentVariable("TOMBRA_FOLDER") + "/card.tmb";
            const double at = qEnvironmentVariable("TOMBRA_KILL_AT").toDouble();
            Document doc;
            fillWithNoise(&doc, kNoisePieces);
            // The settings the document's making left to be written go now:
            // the save lets events through, and the killing seam watches
            // every safe write.
            AppSettings::sync();
            SafeFile::setWriteObserver([at](qint64 done, qint64 total) {
                if (done >= qint64(at * double(total)))
                    ::raise(SIGKILL);
            });
            // Asked to save elsewhere, the operator cancels the file dialog.
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
            UiPrompt::queueReply(UiPrompt::Reply::cancel());
            const bool saved = doc.view->saveFile(path);
            SafeFile::setWriteObserver({});
            // Only a refused save comes back.
            QVERIFY(!saved);
            const QList<UiPrompt::Request> asked = UiPrompt::history();
            QCOMPARE(asked.size(), 2);
            QCOMPARE(asked.at(0).title, QStringLiteral("Save File"));
            QCOMPARE(asked.at(0).text, "Cannot write file " + path + ":\n" + systemText(EACCES) + ".\n"
                                           + "No new file can be made in its folder, and the document is never "
                                             "written over in place, where a failure would cut it short. "
                                             "Do you want to save it elsewhere?");
            QCOMPARE(asked.at(1).kind, UiPrompt::SaveFile);
            QCOMPARE(asked.at(1).title, QStringLiteral("Save As"));
            return;
        }
        QFETCH(bool, folderWritable);
        const bool otherUser = !folderWritable && ::geteuid() == 0;
        // The other user reaches neither the test's private folders nor
        // root's: the folder lies in the system's temporary folder.
        const QString systemTemp = QStringLiteral("/tmp");
        QTemporaryDir rootFolder(systemTemp + "/tombra-killed-XXXXXX");
        QVERIFY(rootFolder.isValid());
        const QString folder = otherUser ? rootFolder.path() : TestHarness::makeFolder(QTest::currentDataTag());
        const QString path = folder + "/card.tmb";
        Document old;
        old.fill(1);
        QVERIFY(old.view->saveFile(path));
        const QByteArray oldBytes = readAll(path);
        // The operator's own copies beside it.
        QVERIFY(TestHarness::writeFile(folder + "/card.tmb.backup", oldBytes));
        QVERIFY(TestHarness::writeFile(folder + "/card.tmb.aBcDeF", oldBytes));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                                | QFile::ReadOther | QFile::WriteOther));
        const QFile::Permissions writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                            | QFile::ReadOther | QFile::ExeOther;
        if (!folderWritable)
            QVERIFY(QFile::setPermissions(folder, otherUser ? readOnly | QFile::WriteOwner : readOnly));
        const QStringList wrapper = otherUser ? QStringList{QStandardPaths::findExecutable("setpriv"), "--reuid=65534",
                                                            "--regid=65534", "--clear-groups"}
                                              : QStringList{QStandardPaths::findExecutable("env")};
        if (wrapper.first().isEmpty())
            QSKIP("setpriv is not installed");

        for (const char *at : {"0", "0.5", "1"}) {
            QProcessEnvironment env;
            env.insert("TOMBRA_FOLDER", folder);
            env.insert("TOMBRA_KILL_AT", at);
            if (otherUser)
                env.insert("TMPDIR", systemTemp);
            QByteArray output;
            const QString function = QStringLiteral("killedSavesNeverCutTheDocument:") + QTest::currentDataTag();
            const int code = ChildProcess::run(wrapper, function, "killed save", env, &output);
            // Killed while writing (-1), or refused and asked (0).
            QVERIFY2(folderWritable ? code == -1 : code == 0, output.constData());
            const QByteArray now = readAll(path);
            if (!folderWritable)
                QVERIFY2(now == oldBytes, at);
            Document reopened(false);
            QVERIFY2(reopened.view->loadFile(path), at);
            const int length = noiseLength(reopened);
            QVERIFY2(length == 0 || length == 32 * kNoisePieces, at);
        }
        QFile::setPermissions(folder, writable);

        // The next save removes what the killed ones left, and nothing of
        // the operator's.
        old.edit();
        QVERIFY(old.view->saveFile(path));
        QStringList now = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                 QDir::Name);
        QCOMPARE(now, (QStringList{"card.tmb", "card.tmb.aBcDeF", "card.tmb.backup"}));
        QCOMPARE(readAll(folder + "/card.tmb.backup"), oldBytes);
        QCOMPARE(readAll(folder + "/card.tmb.aBcDeF"), oldBytes);
    }
};

TOMBRA_TEST_MAIN(TestFileOps)
#include "tst_fileops.moc"
