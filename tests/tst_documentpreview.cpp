/*
 * Tests how document files become preview images and how those images are shown. Each test builds
 * a card, either as document XML passed through DataCipher::cryptDocument or as a CardDocument
 * saved from scene items. It then reads the card through DocumentPreviewReader, the step-wise
 * PreviewFileWidget panel, TemplateDialog or MainWindow, and checks pixels, sizes, label texts and
 * signals. The helpers in the anonymous namespace convert card positions to pixels and build the
 * XML. The write and document members give every file its own folder. init clears the prompt
 * history and the site document key, so no test inherits another's key or prompts.
 */
#include "support/CardDocument.h"
#include "support/TestHarness.h"
#include "support/SpecialFiles.h"
#include "support/HeapBytes.h"

#include "app/MainWindow.h"
#include "core/AppSettings.h"
#include "core/DataCipher.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"
#include "document/DocumentPreviewReader.h"
#include "document/PreviewFileWidget.h"
#include "document/TemplateDialog.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "printing/CardRenderer.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>

#include <csignal>

namespace {

// One filled rectangle element; lengths in tenths of a millimetre.
QString rect(const char *colour, int left, int top, int width, int height, int z = 0,
             const char *kind = "rect")
{
    // QString::arg fills the lowest remaining placeholder first, so the calls follow the numbers
    // and not the attribute order. The first call fills %1 and both uses of %2, so pen and brush
    // share a colour. z is %5 and comes before width (%6). kind swaps the element name, for
    // example to "ellipse".
    return QStringLiteral("<%1 ObjectName=\"r\" IsPrint=\"1\" RibbonType=\"0\" IsLock=\"0\" Opacity=\"100\" "
                          "PenWidth=\"0\" PenStyle=\"0\" PenCapStyle=\"16\" PenColor=\"%2\" BrushColor=\"%2\" "
                          "rotate=\"0\" Left=\"%3\" Top=\"%4\" z=\"%5\" width=\"%6\" height=\"%7\"/>")
        .arg(QLatin1String(kind), QLatin1String(colour))
        .arg(left)
        .arg(top)
        .arg(z)
        .arg(width)
        .arg(height);
}

// Builds a whole document: a view element sized in pixels, then a Scene for each side that was
// given, then the NtagPages element. Width is taken as text so malformed sizes can be tested.
QString documentText(const QString &front, const QString &back, int dpi = 300, const QString &width = "1012")
{
    // Integer division, so only multiples of 300 scale the height. At 600 dpi the card is 648 * 2
    // = 1296 pixels high.
    const int scale = dpi / 300;
    QString text = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE TOMBRA>"
                                  "<view width=\"%1\" height=\"%2\" DocDpiX=\"%3\" DocDpiY=\"%3\" Layout=\"1\" "
                                  "CardType=\"0\">")
                       .arg(width)
                       .arg(648 * scale)
                       .arg(dpi);
    // Only a null QString leaves a side out. An empty but non-null string still writes an empty
    // Scene.
    if (!front.isNull())
        text += "<Scene side=\"1\">" + front + "</Scene>";
    if (!back.isNull())
        text += "<Scene side=\"2\">" + back + "</Scene>";
    return text + "<NtagPages NtagCardType=\"2\"/></view>";
}

// Pixel of a tenths-of-millimetre position at the resolution.
QPoint at(double x, double y, int dpi = 300)
{
    // Tenths of a millimetre times 0.003937 gives inches, times dpi gives pixels. For example,
    // (150, 120) at 300 dpi becomes (177, 142).
    return QPoint(qRound(x * 0.003937 * dpi), qRound(y * 0.003937 * dpi));
}

// The picture a label shows (null when none).
QPixmap shown(const QLabel *label)
{
    // Qt::ReturnByValue hands back a copy, which is null when the label shows text or nothing.
    return label->pixmap(Qt::ReturnByValue);
}

QRgb pixel(const QImage &image, const QPoint &p)
{
    // Masks off alpha, so the result compares with plain 0xRRGGBB constants whatever the image
    // format.
    return image.pixel(p) & 0xffffff;
}

// Lets the panel read the file it was given to the end (its steps run
// from the event loop, its unpacking aside).
bool readToTheEnd(PreviewFileWidget &panel)
{
    // Returns false if the panel is still reading after four event waits, so callers can QVERIFY
    // it.
    return QTest::qWaitFor([&] { return !panel.isReading(); }, TestHarness::EventWaitMs * 4);
}

} // namespace

// Each test works in folders that it names with m_run, so files written by earlier tests or rows
// never collide.
class TestDocumentPreview : public QObject
{
    Q_OBJECT

    int m_run = 0;

    // Returns an empty path when the write fails. The caller then reads a missing file, and the
    // test fails there.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("card.tmb"))
    {
        // m_run is incremented before use, so every call gets a new folder, such as preview1 or
        // preview2.
        const QString path = TestHarness::makeFolder(QStringLiteral("preview%1").arg(++m_run)) + "/" + name;
        return TestHarness::writeFile(path, bytes) ? path : QString();
    }

    // Writes text in the saved-document form the reader expects. The "plain" row of unreadable
    // shows that raw XML is refused.
    QString document(const QString &text, const QString &name = QStringLiteral("card.tmb"))
    {
        return write(DataCipher::cryptDocument(text.toUtf8(), true), name);
    }

private slots:
    // Runs before every test function. builtInTemplateUnderASiteKey sets a DocumentKey, and
    // without this removal later documents would fail to read.
    void init()
    {
        UiPrompt::clearHistory();
        AppSettings::remove("Security", "DocumentKey");
    }

    // Both sides, in file order over each other; a group's members too.
    void bothSidesRendered()
    {
        // Red has z 9 and blue z 2, yet blue must show on top where they overlap, so file order
        // and not z decides. The unknown element must be skipped without failing the read.
        const QString front = rect("#ff0000", 100, 100, 200, 100, 9)          // red, z 9
                              + rect("#0000ff", 200, 150, 200, 100, 2)        // blue over it, z 2
                              + "<group rotate=\"0\">" + rect("#00ff00", 500, 300, 100, 100) + "</group>"
                              + "<unknown><rect/></unknown>";
        // An ellipse inside its 300..500 by 200..400 box. The box corner near (310, 210) stays
        // white.
        const QString back = rect("#00ff00", 300, 200, 200, 200, 0, "ellipse");
        DocumentPreviewReader reader;
        QVERIFY(reader.read(document(documentText(front, back))));
        QCOMPARE(reader.frontImage.size(), QSize(1012, 648));
        QCOMPARE(reader.backImage.size(), QSize(1012, 648));

        QCOMPARE(pixel(reader.frontImage, at(150, 120)), 0xff0000u);
        // (250, 170) maps to pixel (295, 201), which lies inside both the red (100..300, 100..200)
        // and blue (200..400, 150..250) rectangles.
        QCOMPARE(pixel(reader.frontImage, at(250, 170)), 0x0000ffu); // the later one on top
        QCOMPARE(pixel(reader.frontImage, at(550, 350)), 0x00ff00u); // grouped
        // (800, 500) is outside every element, so the background is white.
        QCOMPARE(pixel(reader.frontImage, at(800, 500)), 0xffffffu);
        QCOMPARE(pixel(reader.backImage, at(400, 300)), 0x00ff00u);
        QCOMPARE(pixel(reader.backImage, at(310, 210)), 0xffffffu); // outside the ellipse
    }

    // The preview is the card as it prints: a document whose items are all
    // in groups (nested, turned, one locked) shows each of them where the
    // printer's colour panel has it, pixel for pixel, and is no blank card.
    void groupsShownAsPrinted()
    {
        CardDocument doc;
        QList<QGraphicsItem *> items;
        const QColor colours[] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta, Qt::darkYellow, Qt::cyan};
        for (int i = 0; i < 6; ++i) {
            // Even indices make rectangles and odd ones ellipses. The pen colour is three places
            // on in the list, so each outline differs from its fill.
            GraphicsItem *item = i % 2 ? static_cast<GraphicsItem *>(new GraphicsEllipseItem(QRect(0, 0, 140, 90)))
                                       : static_cast<GraphicsItem *>(new GraphicsRectItem(QRect(0, 0, 160, 70), false));
            doc.front->addItem(item);
            item->setBrushColor(colours[i]);
            item->setPenColor(colours[(i + 3) % 6]);
            item->setItemPos(QPointF(150 + 140 * i, 120 + 80 * (i % 4)));
            items << item;
        }
        // Rotations are set at every level: a member, an inner group, its outer group and a
        // separate group. A mismatch in any transform would move pixels.
        items[4]->setRotation(20);
        GraphicsItemGroup *inner = doc.front->createGroup({items[0], items[1]}, true);
        inner->setRotation(15);
        GraphicsItemGroup *outer = doc.front->createGroup({inner, items[2]}, true);
        outer->setRotation(-10);
        GraphicsItemGroup *turned = doc.front->createGroup({items[3], items[4], items[5]}, true);
        turned->setRotation(30);
        // Sets the lock on a group member, checking that a locked item inside a group is still
        // drawn.
        static_cast<GraphicsItem *>(items[5])->setProperty("islock", true);
        const QString path = TestHarness::makeFolder(QStringLiteral("grouped%1").arg(++m_run)) + "/card.tmb";
        QVERIFY(doc.view->saveFile(path));

        DocumentPreviewReader reader;
        QVERIFY(reader.read(path));
        // The card as the printer gets it, from the document as it opens.
        CardDocument opened(false);
        // The reference image comes from the printer path (CardRenderer on the reopened document),
        // not from the scene that built it.
        QVERIFY(opened.view->loadFile(path));
        CardRenderer renderer{PrintRaster()};
        QImage colour, black, overlay;
        renderer.renderSide(opened.front, &colour, &black, &overlay);
        QCOMPARE(reader.frontImage.size(), colour.size());
        const QImage shown = reader.frontImage.convertToFormat(QImage::Format_RGB32);
        const QImage printed = colour.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        int coloured = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // Counts every pixel that differs between the preview and the printed colour
                // plane. The expected count is zero.
                differing += shown.pixel(x, y) != printed.pixel(x, y);
                coloured += (printed.pixel(x, y) & 0xffffff) != 0xffffff;
            }
        }
        // The check guards against both images being blank, in which case zero differences would
        // prove nothing.
        QVERIFY2(coloured > 20000, qPrintable(QString::number(coloured)));
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(coloured)));

        // The template picker shows the same picture.
        TemplateDialog dialog;
        dialog.loadTemplates(QFileInfo(path).absolutePath());
        // The template thumbnail is keyed by file path and must equal the printed colour image
        // exactly.
        QCOMPARE(dialog.thumbnails().value(path).toImage().convertToFormat(QImage::Format_RGB32), printed);
    }

    // Items convert at the document's own resolution, whatever the last
    // opened document left in the settings.
    void documentResolution()
    {
        // Puts a conflicting resolution in the settings. The reader must still use the document's
        // DocDpiX of 600.
        AppSettings::setValue("Application", "DocDpiX", 300);
        DocumentPreviewReader reader;
        QVERIFY(reader.read(document(documentText(rect("#ff0000", 100, 100, 200, 100), QString(), 600,
                                                  "2024"))));
        // At 600 dpi the card is 2024 wide as given, and 648 * 2 = 1296 high.
        QCOMPARE(reader.frontImage.size(), QSize(2024, 1296));
        // (150, 120) at 600 dpi is pixel (354, 283), inside the red rectangle. (350, 250) lies
        // beyond its 100..300 by 100..200 extent.
        QCOMPARE(pixel(reader.frontImage, at(150, 120, 600)), 0xff0000u);
        QCOMPARE(pixel(reader.frontImage, at(350, 250, 600)), 0xffffffu);
        // No back scene was written, so no back image is made.
        QVERIFY(reader.backImage.isNull());
    }

    void sizes_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("frontShown");
        // A width that is not a plain number, or is negative, still counts as read but gives no
        // front image. An oversized width makes the read fail.
        QTest::newRow("not a plain integer") << "12a" << true << false;
        QTest::newRow("negative") << "-5" << true << false;
        QTest::newRow("too large") << "100000" << false << false;
    }

    void sizes()
    {
        QFETCH(QString, width);
        QFETCH(bool, readable);
        QFETCH(bool, frontShown);
        DocumentPreviewReader reader;
        QCOMPARE(reader.read(document(documentText(rect("#ff0000", 0, 0, 10, 10), QString(), 300, width))),
                 readable);
        // The back image is null in every row, because documentText gets a null back.
        QCOMPARE(!reader.frontImage.isNull(), frontShown);
        QVERIFY(reader.backImage.isNull());
    }

    // Files that give no preview read as failures with no images.
    void unreadable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain XML") << "plain";
        QTest::newRow("other root") << "root";
        QTest::newRow("broken text") << "broken";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        // One group level beyond DrawView::MaxGroupDepth must make the whole read fail, not just
        // drop the deep item.
        QTest::newRow("groups nested too deep") << "deep";
    }

    void unreadable()
    {
        QFETCH(QString, kind);
        const QString good = documentText(rect("#ff0000", 0, 0, 100, 100), rect("#ff0000", 0, 0, 100, 100));
        QString path;
        // Each kind fails at a different stage. "plain" is unencoded XML, "root" has a wrong root
        // element, "broken" has a mismatched end tag, "garbage" is not a document, "missing" is an
        // absent file and "folder" is a directory named like a document.
        if (kind == "plain")
            path = write(good.toUtf8());
        else if (kind == "root")
            path = document("<card><Scene side=\"1\"/></card>");
        else if (kind == "broken")
            path = document(QString(good).replace("</view>", "</vie>"));
        else if (kind == "garbage")
            path = write("\x09\x35garbage");
        else if (kind == "deep")
            path = document(documentText(QString("<group>").repeated(DrawView::MaxGroupDepth + 1)
                                             + rect("#ff0000", 0, 0, 100, 100)
                                             + QString("</group>").repeated(DrawView::MaxGroupDepth + 1),
                                         QString()));
        else if (kind == "missing")
            path = TestHarness::sandbox() + "/none.tmb";
        else
            path = TestHarness::makeFolder("a folder.tmb");
        DocumentPreviewReader reader;
        // Failure must leave both images null, not partly filled.
        QVERIFY(!reader.read(path));
        QVERIFY(reader.frontImage.isNull());
        QVERIFY(reader.backImage.isNull());
    }

    void previewPanel()
    {
        PreviewFileWidget panel;
        // The label starts at 200 by 200, the box the thumbnail is fitted into.
        QCOMPARE(panel.frontImageLabel()->size(), QSize(200, 200));
        const QList<QLabel *> labels = panel.findChildren<QLabel *>();
        QCOMPARE(labels.first()->text(), QString("Front side"));

        // 857 by 540 tenths of a millimetre covers the whole 1012 by 648 card with red.
        panel.updatePreview(document(documentText(rect("#ff0000", 0, 0, 857, 540), QString())));
        QVERIFY(readToTheEnd(panel));
        // Fitting 1012 by 648 into 200 by 200 keeps the aspect: 648 * 200 / 1012 = 128.06, which
        // rounds to 128.
        QCOMPARE(shown(panel.frontImageLabel()).size(), QSize(200, 128));
        QCOMPARE(panel.frontImageLabel()->alignment(), Qt::AlignCenter);
        QVERIFY(shown(panel.backImageLabel()).isNull());

        // A file that fails to read says so; a folder just empties both.
        panel.updatePreview(write("no document"));
        QVERIFY(readToTheEnd(panel));
        QVERIFY(shown(panel.frontImageLabel()).isNull());
        QCOMPARE(panel.frontImageLabel()->text(), QString("No preview"));
        // The sandbox is a folder. The text checks right after the call show that the panel
        // empties without waiting for a reading step.
        panel.updatePreview(TestHarness::sandbox());
        QVERIFY(panel.frontImageLabel()->text().isEmpty());
        QVERIFY(shown(panel.backImageLabel()).isNull());
    }

    void templatesListed()
    {
        TemplateDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Select Template"));
        // The list must be reachable both by object name and through list(), and both must give
        // the same widget.
        QListWidget *list = dialog.findChild<QListWidget *>("TemplateListWgt");
        QCOMPARE(list, dialog.list());
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("Template"));
        QCOMPARE(list->item(0)->toolTip(), QString("Template.tmb"));
        QCOMPARE(dialog.templatePath(), QString(":/Template/Template.tmb"));
        // With no folder loaded, only the built-in resource template is listed, and its thumbnail
        // is the full 1012 by 648 card.
        QCOMPARE(dialog.thumbnails().value(":/Template/Template.tmb").size(), QSize(1012, 648));

        // A folder of templates: the unreadable one and one without a front
        // image are left out.
        const QString folder = TestHarness::makeFolder("templates");
        const QString card = documentText(rect("#ff0000", 0, 0, 100, 100), QString());
        QVERIFY(TestHarness::writeFile(folder + "/b.tmb", DataCipher::cryptDocument(card.toUtf8(), true)));
        QVERIFY(TestHarness::writeFile(folder + "/a.tmb", DataCipher::cryptDocument(card.toUtf8(), true)));
        // bad.tmb is not a document. backonly.tmb reads but has no front image, and only that one
        // is expected to log "Failed to load template".
        QVERIFY(TestHarness::writeFile(folder + "/bad.tmb", "bad"));
        QVERIFY(TestHarness::writeFile(
            folder + "/backonly.tmb",
            DataCipher::cryptDocument(documentText(QString(), rect("#ff0000", 0, 0, 9, 9)).toUtf8(), true)));
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Failed to load template: " + folder + "/backonly.tmb"));
        dialog.loadTemplates(folder);
        // After loading the folder, only a.tmb and b.tmb are listed and thumbnailed. The built-in
        // entry is not among the two.
        QCOMPARE(list->count(), 2);
        QCOMPARE(dialog.thumbnails().size(), 2);
        // The selected path follows the first list item, which is stored under Qt::UserRole.
        QCOMPARE(dialog.templatePath(), list->item(0)->data(Qt::UserRole).toString());

        QSignalSpy accepted(&dialog, &QDialog::accepted);
        // A single click only changes the chosen path. A double click also accepts the dialog,
        // exactly once.
        emit list->itemClicked(list->item(1));
        QCOMPARE(dialog.templatePath(), list->item(1)->data(Qt::UserRole).toString());
        emit list->itemDoubleClicked(list->item(1));
        QCOMPARE(accepted.count(), 1);
    }

    // The built-in template is program data: it is listed and opens
    // whatever document key the site sets, while the site's own documents
    // need the site's key.
    void builtInTemplateUnderASiteKey()
    {
        // Written before the key is set, so it is encoded under the default key.
        const QString saved = document(documentText(rect("#ff0000", 0, 0, 100, 100), QString()));
        AppSettings::setValue("Security", "DocumentKey", "0123456789ABCDEF");
        TemplateDialog dialog;
        QCOMPARE(dialog.list()->count(), 1);
        QCOMPARE(dialog.templatePath(), QString(":/Template/Template.tmb"));
        QCOMPARE(dialog.thumbnails().value(":/Template/Template.tmb").size(), QSize(1012, 648));
        DocumentPreviewReader reader;
        // Once a site key is set, a document saved under the default key no longer reads, while
        // the built-in template above still lists and previews.
        QVERIFY(!reader.read(saved));

        QScopedPointer<MainWindow> w(new MainWindow(nullptr, nullptr));
        const int before = w->mdiArea->subWindowList().size();
        // Opening the template must add a window with items and raise no prompt, so the prompt
        // history stays empty.
        QVERIFY(w->loadFile(dialog.templatePath(), true));
        QCOMPARE(w->mdiArea->subWindowList().size(), before + 1);
        QVERIFY(!w->activeMdiChild()->frontScene()->items().isEmpty());
        QVERIFY(UiPrompt::history().isEmpty());
        // Removed here as well as in init, so the key never outlives this test.
        AppSettings::remove("Security", "DocumentKey");
    }

    // Files named like a document that are none: the preview reads nothing
    // of them and does not block on a FIFO.
    void specialFilesGiveNoPreview_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("sparse file above the cap") << "sparse";
        // A FIFO would block a plain read. The sparse file and the oversized document both go
        // beyond DocumentFile::MaxFileSize, and the last one would otherwise parse.
        QTest::newRow("readable document above the cap") << "document";
    }

    void specialFilesGiveNoPreview()
    {
        QFETCH(QString, kind);
        const QString path = TestHarness::makeFolder(QStringLiteral("special%1").arg(++m_run)) + "/x.tmb";
        if (kind == "fifo")
            QVERIFY(SpecialFiles::makeFifo(path));
        else if (kind == "sparse")
            QVERIFY(SpecialFiles::makeSparse(path, DocumentFile::MaxFileSize + 1));
        else
            QVERIFY(SpecialFiles::makeOversizedDocument(path));
        PreviewFileWidget panel;
        // The guard is created before any read and uses a timeout. fired() reports that it had to
        // step in, which the check below treats as a blocked read.
        SpecialFiles::FifoGuard guard(path, TestHarness::EventWaitMs);
        DocumentPreviewReader reader;
        // The same path goes through both the direct reader and the panel, so both must refuse the
        // file without blocking.
        const bool read = reader.read(path);
        panel.updatePreview(path);
        QVERIFY(readToTheEnd(panel));
        // Dismissed before the checks, so the guard can no longer act while they run.
        guard.dismiss();
        QVERIFY2(!guard.fired(), "reading the file blocked");
        QVERIFY(!read);
        QVERIFY(reader.frontImage.isNull());
        QVERIFY(shown(panel.frontImageLabel()).isNull());
        QCOMPARE(panel.frontImageLabel()->text(), QString("No preview"));
    }

    // The chosen template opens as a new untitled document.
    void templateOpensUntitled()
    {
        QScopedPointer<MainWindow> w(new MainWindow(nullptr, nullptr));
        TemplateDialog dialog;
        const int before = w->mdiArea->subWindowList().size();
        // The untitled number is taken before the load, because opening the template uses it up
        // and names the document after it.
        const int number = DrawView::nextUntitledNumber();
        QVERIFY(w->loadFile(dialog.templatePath(), true));
        QCOMPARE(w->mdiArea->subWindowList().size(), before + 1);
        QVERIFY(w->activeMdiChild()->isUntitled());
        QCOMPARE(w->activeMdiChild()->documentName(), QStringLiteral("Document%1").arg(number));
        QVERIFY(!w->activeMdiChild()->frontScene()->items().isEmpty());
    }

    // A document at the limits an open takes (many items that cover much
    // of the card, long texts, a picture of the most pixels) is read for
    // its thumbnails in steps of a few items, its work in step with its
    // items, within the memory the open of it takes.
    void readsWithinTheOpensBounds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("3,000 large texts") << "items";
        QTest::newRow("long texts") << "texts";
        QTest::newRow("a picture of 64 megapixels") << "picture";
    }

    void readsWithinTheOpensBounds()
    {
        QFETCH(QString, kind);
        // The test is skipped where HeapBytes cannot measure peak heap growth, because the bounds
        // below would mean nothing.
        if (!HeapBytes::counting())
            QSKIP("the heap is not counted in this build");
        const QString path = TestHarness::makeFolder(QStringLiteral("bounds%1").arg(++m_run)) + "/card.tmb";
        int items = 0;
        {
            CardDocument doc;
            if (kind == "items" || kind == "texts") {
                // 3000 texts of about 800 characters, or 8 texts of 64K characters. Odd n go to
                // the back and even n to the front, so both sides carry work.
                items = kind == "items" ? 3000 : 8;
                for (int n = 0; n < items; ++n) {
                    QString text;
                    while (text.size() < (kind == "items" ? 800 : 64 * 1024))
                        text += QStringLiteral("w%1x%2 ").arg(n).arg(text.size() % 997);
                    auto *item = new GraphicsSimpleTextItem(QRect(0, 0, 900, 500), text, false);
                    (n % 2 ? doc.back : doc.front)->addItem(item);
                    item->setPos((n * 37) % 900, (n * 53) % 560);
                }
            } else {
                items = 1;
                // 8192 * 8192 = 67,108,864 pixels. A one-bit format keeps the saved PNG small,
                // while the decoded picture is still that large.
                QImage picture(8192, 8192, QImage::Format_Mono);
                picture.fill(0);
                const QString file = QFileInfo(path).absolutePath() + "/large.png";
                QVERIFY(picture.save(file, "PNG"));
                auto *item = new GraphicsPixmapItem(QRect(0, 0, 600, 400));
                doc.front->addItem(item);
                QVERIFY(item->loadImageFile(file));
            }
            QVERIFY(doc.view->saveFile(path));
        }
        // The memory of a full open is the yardstick for what reading a preview may hold.
        const qint64 open = HeapBytes::peakGrowth([&] {
            CardDocument opened(false);
            QVERIFY(opened.view->loadFile(path));
        });
        const qint64 read = HeapBytes::peakGrowth([&] {
            DocumentPreviewReader reader;
            QVERIFY(reader.read(path));
        });
        PreviewFileWidget panel;
        // previewShown carries the path first and a flag for whether a picture was shown second.
        QSignalSpy told(&panel, &PreviewFileWidget::previewShown);
        const qint64 preview = HeapBytes::peakGrowth([&] {
            panel.updatePreview(path);
            QVERIFY(readToTheEnd(panel));
        });
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(1).toBool(), true);
        QVERIFY(!shown(panel.frontImageLabel()).isNull());
        // Both sides' images (1012 x 648) beside what the open holds.
        const qint64 images = 2LL * 1012 * 648 * 4;
        // Both the direct reader and the panel may hold at most the open's peak plus a quarter of
        // it plus the side images.
        for (const qint64 held : {read, preview})
            QVERIFY2(held <= open + open / 4 + images,
                     qPrintable(QStringLiteral("the preview held %1 MB, the open %2 MB").arg(held >> 20).arg(open >> 20)));
        // A step for each few items read and drawn, and a few for the sides.
        const int steps = panel.readingSteps();
        // Reading steps must grow with the item count in chunks of StepItems (two passes, read and
        // draw), plus a few fixed steps for the sides.
        QVERIFY2(steps <= 2 * (items / PreviewFileWidget::StepItems + 1) + 6, qPrintable(QString::number(steps)));
    }

    // A selection that moves on while a document is read gives the reading
    // up: the next file's thumbnails are shown, never the first file's.
    void selectionMovedOnGivesWay()
    {
        const QString large = TestHarness::makeFolder(QStringLiteral("large%1").arg(++m_run)) + "/large.tmb";
        {
            CardDocument doc;
            for (int n = 0; n < 600; ++n) {
                auto *item = new GraphicsSimpleTextItem(QRect(0, 0, 400, 300), QStringLiteral("Text %1").arg(n), false);
                doc.front->addItem(item);
                item->setPos(n % 500, n % 300);
            }
            QVERIFY(doc.view->saveFile(large));
        }
        const QString small = document(documentText(rect("#ff0000", 0, 0, 857, 540), QString()));
        // A full read of the large file without interruption. It gives the step count that shows
        // the file really takes several steps.
        PreviewFileWidget whole;
        whole.updatePreview(large);
        QVERIFY(readToTheEnd(whole));
        const int wholeSteps = whole.readingSteps();

        PreviewFileWidget panel;
        QSignalSpy told(&panel, &PreviewFileWidget::previewShown);
        panel.updatePreview(large);
        // Waits until at least two steps have run, so the next updatePreview lands in the middle
        // of the reading.
        QVERIFY(QTest::qWaitFor([&] { return panel.readingSteps() >= 2; }, TestHarness::EventWaitMs));
        QVERIFY(panel.isReading());
        // Nothing stands for the file being read meanwhile.
        QVERIFY(shown(panel.frontImageLabel()).isNull());
        panel.updatePreview(small);
        QVERIFY(readToTheEnd(panel));
        // Only one previewShown is sent, and it names the small file. The abandoned large read
        // says nothing.
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), small);
        // (100, 64) is the middle of the 200 by 128 thumbnail, where the small card is solid red.
        QCOMPARE(pixel(shown(panel.frontImageLabel()).toImage(), QPoint(100, 64)), 0xff0000u);
        QVERIFY(wholeSteps > 4);

        // The program asked to end gives the reading up at its next step:
        // nothing is shown, nor said.
        panel.updatePreview(large);
        QVERIFY(QTest::qWaitFor([&] { return panel.readingSteps() >= 2; }, TestHarness::EventWaitMs));
        const int before = panel.readingSteps();
        // Asking to end must stop the reading within one more step. resetEnding runs before the
        // checks so a failed check cannot leave the ending flag set for later tests.
        Wait::askToEnd(SIGTERM);
        const bool ended = readToTheEnd(panel);
        Wait::resetEnding();
        QVERIFY(ended);
        QVERIFY(panel.readingSteps() <= before + 1);
        QCOMPARE(told.count(), 2);
        // The second signal reports that nothing was shown, and the label is left with neither a
        // picture nor text.
        QCOMPARE(told.at(1).at(1).toBool(), false);
        QVERIFY(shown(panel.frontImageLabel()).isNull());
        QVERIFY(panel.frontImageLabel()->text().isEmpty());
    }

    // While the open dialog runs, the thumbnail dock shows the file under
    // its cursor.
    void openDialogShowsThumbnails()
    {
        QScopedPointer<MainWindow> w(new MainWindow(nullptr, nullptr));
        const QString path = document(documentText(rect("#ff0000", 0, 0, 857, 540), rect("#0000ff", 0, 0, 85, 54)));
        bool dockShown = false;
        bool frontShown = false;
        bool backShown = false;
        // The queued reply runs while the file dialog is open. It records the dock state, then
        // simulates the cursor landing on the file by emitting currentChanged.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&](QDialog *d) {
            dockShown = !w->thumbnailDock->isHidden();
            emit qobject_cast<QFileDialog *>(d)->currentChanged(path);
            readToTheEnd(*w->previewPanel);
            frontShown = !shown(w->previewPanel->frontImageLabel()).isNull();
            backShown = !shown(w->previewPanel->backImageLabel()).isNull();
        }));
        w->open();
        QVERIFY(dockShown);
        QVERIFY(frontShown);
        QVERIFY(backShown);
        // Once the dialog closes, the dock is hidden again, but the panel stays its widget.
        QVERIFY(w->thumbnailDock->isHidden());
        QCOMPARE(w->thumbnailDock->widget(), w->previewPanel);

        // The next run starts with empty thumbnails.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&](QDialog *) {
            frontShown = !shown(w->previewPanel->frontImageLabel()).isNull();
        }));
        w->open();
        QVERIFY(!frontShown);
    }
};

TOMBRA_TEST_MAIN(TestDocumentPreview)
#include "tst_documentpreview.moc"
