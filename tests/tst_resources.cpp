#include "support/TestHarness.h"

#include "core/AppResources.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTranslator>

namespace {

const char *const kIcons[] = {
    "QRibbonDetails.svg", "RibbonPoint.png", "RibbonUp.png", "Talign_CB.png", "Talign_CC.png",
    "Talign_CT.png", "Talign_LB.png", "Talign_LC.png", "Talign_LT.png", "Talign_RB.png",
    "Talign_RC.png", "Talign_RT.png", "align_all.png", "align_bottom.png",
    "align_bringforward.png", "align_bringtofront.png", "align_hcenter.png", "align_height.png",
    "align_horzeven.png", "align_left.png", "align_right.png", "align_sendbackward.png",
    "align_sendtoback.png", "align_top.png", "align_vcenter.png", "align_verteven.png",
    "align_width.png", "app.ico", "app.png", "cam_camera.png", "cam_cameraSetting.png",
    "cam_crop.png", "cam_face.png", "cam_face_parameters.png", "cam_resolution.png",
    "card_4442.png", "card_m1.png", "card_mag.png",
    "card_test.png", "card_ul.png", "db_conn.png", "db_disconn.png", "db_filter.png",
    "db_find.png", "db_first.png", "db_last.png", "db_monitor.png", "db_next.png", "db_prev.png",
    "db_refresh.png", "db_set.png", "deg_0.png", "deg_180.png", "deg_270.png", "deg_90.png",
    "edit_copy.png", "edit_cut.png", "edit_del.png", "edit_duplicate.png", "edit_fitToCard.png",
    "edit_paste.png", "edit_redo.png", "edit_selectAll.png", "edit_undo.png",
    "face-reference.png", "file_cardset.png", "file_exit.png", "file_new.png", "file_open.png",
    "file_recent.png", "file_save.png", "file_saveAs.png", "file_userAccont.png",
    "help_about.png", "help_help.png", "help_lang.png", "item_arrow.png", "item_barcode.png",
    "item_barcode2d.png", "item_bezier.png", "item_date.png", "item_ellipse.png",
    "item_image.png", "item_line.png", "item_polygon.png", "item_polyline.png",
    "item_printblocking.png", "item_rectangle.png", "item_rotate.png", "item_roundrect.png",
    "item_sel.png", "item_template.png", "item_text.png", "landscape.png", "portrait.png",
    "prn_continue.png", "prn_pause.png", "prn_print.png", "prn_set.png", "view_backside.png",
    "view_frontside.png", "view_grid.png", "view_layout.png", "view_ruler.png",
    "view_zoomin.png", "view_zoomout.png", "win_cascade.png", "win_close.png",
    "win_closeall.png", "win_next.png", "win_opened.png", "win_prev.png", "win_tile.png",
};

const char *const kCatalogues[] = {
    "qt_ar.qm",        "qt_de_de.qm",     "qt_en_us.qm",     "qt_es_es.qm",
    "qt_fr_fr.qm",     "qt_pt_pt.qm",     "qt_ru.qm",        "qt_zh_cn.qm",
    "qt_zh_tw.qm",     "qtbase_de_de.qm", "qtbase_en_us.qm", "qtbase_es_es.qm",
    "qtbase_fr_fr.qm", "qtbase_ru.qm",    "qtbase_zh_cn.qm", "Tombra_zh_tw.qm",
};

} // namespace

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    // The compiled-in icon folder holds exactly the program's icon files.
    void iconFolderMatchesTheList()
    {
        QStringList expected;
        for (const char *name : kIcons)
            expected << QString::fromLatin1(name);
        QStringList present = QDir(QStringLiteral(":/icons")).entryList(QDir::Files);
        expected.sort();
        present.sort();
        QCOMPARE(present, expected);
    }

    void iconLoads_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : kIcons)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Each file decodes in the format its name promises, and the icon
    // builder gives a picture in every mode and state the program uses.
    void iconLoads()
    {
        QFETCH(QString, name);
        const QString path = QStringLiteral(":/icons/") + name;
        QVERIFY(QFile::exists(path));

        if (name.endsWith(QLatin1String(".svg"))) {
            QSvgRenderer renderer(path);
            QVERIFY(renderer.isValid());
            QVERIFY(!renderer.defaultSize().isEmpty());
        } else {
            // Judge the format by the bytes, not by the name.
            QImageReader reader(path);
            reader.setDecideFormatFromContent(true);
            QCOMPARE(reader.format(), name.section(QLatin1Char('.'), -1).toLatin1());
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QVERIFY(image.hasAlphaChannel());
            // Transparent background: the corner is not painted.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        }

        const QIcon icon = loadIcon(name);
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(32, QIcon::Normal, QIcon::Off).isNull());
        QVERIFY(!icon.pixmap(32, QIcon::Active, QIcon::Off).isNull());
        QVERIFY(!icon.pixmap(32, QIcon::Normal, QIcon::On).isNull());
    }

    // Sizes that other parts of the program rely on: toolbar icons are
    // 32 pixels, the face guide 94 and the application images 256.
    void iconSizes()
    {
        QCOMPARE(QImage(QStringLiteral(":/icons/face-reference.png")).size(), QSize(94, 94));
        QCOMPARE(QImage(QStringLiteral(":/icons/app.png")).size(), QSize(256, 256));
        QImageReader ico(QStringLiteral(":/icons/app.ico"));
        QVERIFY(ico.imageCount() >= 1);
        QCOMPARE(ico.read().size(), QSize(256, 256));
        for (const char *name : kIcons) {
            const QString file = QString::fromLatin1(name);
            if (file.startsWith(QLatin1String("app.")) || file == QLatin1String("face-reference.png")
                || file.endsWith(QLatin1String(".svg")))
                continue;
            QCOMPARE(QImage(QStringLiteral(":/icons/") + file).size(), QSize(32, 32));
        }
    }

    // Names the program asks for that have no picture, and nonsense names:
    // an empty icon, no crash.
    void missingIconIsEmpty_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("adjust to real size") << QStringLiteral("edit_adjustToRealSize.png");
        QTest::newRow("webcam") << QStringLiteral("item_cam.png");
        QTest::newRow("func test") << QStringLiteral("view_test.png");
        QTest::newRow("empty") << QString();
    }

    void missingIconIsEmpty()
    {
        QFETCH(QString, name);
        const QIcon icon = loadIcon(name);
        QVERIFY(icon.isNull());
        QVERIFY(icon.pixmap(32).isNull());
        QVERIFY(icon.availableSizes().isEmpty());
    }

    void catalogueLoads_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : kCatalogues)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void catalogueLoads()
    {
        QFETCH(QString, name);
        const QString path = QStringLiteral(":/translations/") + name;
        QVERIFY(QFile::exists(path));
        QTranslator translator;
        QVERIFY(translator.load(path));
    }

    // A translated catalogue really translates: Qt's own button text in
    // German.
    void germanCatalogueTranslates()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/qtbase_de_de.qm")));
        const QString cancel = translator.translate("QPlatformTheme", "Cancel");
        QCOMPARE(cancel, QStringLiteral("Abbrechen"));
    }
};

TOMBRA_TEST_MAIN(TestResources)
#include "tst_resources.moc"
