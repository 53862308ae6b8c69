#include "support/TestHarness.h"

#include "core/AppResources.h"
#include "core/AppTranslation.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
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

// One build statement of build.ninja: its outputs and the inputs it is
// remade for (explicit and implicit; order-only ones are left out), as
// absolute paths.
struct BuildStatement
{
    QStringList outputs;
    QStringList inputs;
};

QString ninjaPath(QString token)
{
    token.replace(QStringLiteral("${cmake_ninja_workdir}"), QString());
    token.replace(QStringLiteral("$ "), QStringLiteral(" "));
    token.replace(QStringLiteral("$:"), QStringLiteral(":"));
    token.replace(QStringLiteral("$$"), QStringLiteral("$"));
    if (!QDir::isAbsolutePath(token))
        token = QStringLiteral(TOMBRA_BUILD_DIR "/") + token;
    return QDir::cleanPath(token);
}

// Splits at blanks that are not escaped with "$".
QStringList ninjaTokens(const QString &text)
{
    QStringList tokens;
    QString current;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('$') && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
        } else if (c == QLatin1Char(' ')) {
            if (!current.isEmpty())
                tokens << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        tokens << current;
    return tokens;
}

QList<BuildStatement> buildStatements()
{
    QFile file(QStringLiteral(TOMBRA_BUILD_DIR "/build.ninja"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Continued lines end with "$" before the line break.
    text.replace(QStringLiteral("$\n"), QString());
    QList<BuildStatement> statements;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("build ")))
            continue;
        const QStringList tokens = ninjaTokens(line.mid(6));
        BuildStatement statement;
        bool inOutputs = true;
        bool ruleNext = false;
        for (QString token : tokens) {
            if (inOutputs) {
                if (token.endsWith(QLatin1Char(':')) && !token.endsWith(QLatin1String("$:"))) {
                    token.chop(1);
                    inOutputs = false;
                    ruleNext = true;
                }
                if (!token.isEmpty() && token != QLatin1String("|"))
                    statement.outputs << ninjaPath(token);
                continue;
            }
            if (ruleNext) {
                ruleNext = false;
                continue;
            }
            if (token == QLatin1String("||") || token == QLatin1String("|@"))
                break;
            if (token != QLatin1String("|"))
                statement.inputs << ninjaPath(token);
        }
        statements << statement;
    }
    return statements;
}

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

    // Each file of the program folder is copied again only when its own
    // source changes: a keys.ini the site edited there stays when a
    // translation table, a Help file or the style sheet changes.
    void programFolderFileDependsOnItsSourceAlone_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("source");
        const QString resources = QStringLiteral(TOMBRA_SOURCE_DIR "/resources/");
        QTest::newRow("keys") << "keys.ini" << resources + "keys.ini";
        QTest::newRow("translation table") << "translations/de_de.dat" << resources + "translations/de_de.dat";
        QTest::newRow("style sheet") << "styles/tombra_styles.qss" << resources + "styles/tombra_styles.qss";
    }

    void programFolderFileDependsOnItsSourceAlone()
    {
        if (QStringLiteral(TOMBRA_GENERATOR) != QLatin1String("Ninja"))
            QSKIP("the build's rules are read from build.ninja");
        QFETCH(QString, target);
        QFETCH(QString, source);
        const QString path = QStringLiteral(TOMBRA_PROGRAM_DIR "/") + target;
        const QList<BuildStatement> statements = buildStatements();
        QVERIFY(!statements.isEmpty());
        int makers = 0;
        for (const BuildStatement &statement : statements) {
            const bool makesTarget = statement.outputs.contains(path);
            if (makesTarget) {
                ++makers;
                QCOMPARE(statement.inputs, QStringList{source});
            }
            // No other file of the program folder is remade when this source
            // changes, and this file for no other source.
            if (statement.inputs.contains(source)) {
                for (const QString &output : statement.outputs)
                    QVERIFY2(!output.startsWith(QStringLiteral(TOMBRA_PROGRAM_DIR "/")) || output == path,
                             qPrintable(output));
            }
        }
        QCOMPARE(makers, 1);
    }

    // Every text of the program written in its code (in any program folder:
    // the designer, the data sources, printing, the chip dialogs, the user
    // accounts, the main window, the camera) has a German entry in the
    // shipped table under exactly that text, as the lookup finds it: a
    // dialog's title or a message box never stays English in German. The
    // texts are taken from the sources, adjacent literals joined as the
    // compiler joins them. A text handed over in a variable or through a
    // table (the print options' captions, the printers' catalogues, the
    // permission names, the rows and choices of the property panel, the
    // actions) is marked where it is written with QT_TR_NOOP, and one handed
    // to AppTranslation::translate as a QStringLiteral is read there; the
    // spaces that indent a marked caption are no part of its text.
    void everyTextReadsInGerman()
    {
        QFile shipped(QStringLiteral(TOMBRA_SOURCE_DIR "/resources/translations/de_de.dat"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QMap<QString, QString> table = AppTranslation::readTable(&shipped);
        // tr_( followed by one or more string literals; each literal.
        const QString literal = QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"");
        const QRegularExpression call(
            QStringLiteral("\\b(tr_|QT_TR_NOOP|translate)\\(\\s*(?:(?:QStringLiteral|QLatin1String)\\(\\s*)?((?:%1\\s*)+)\\)")
                .arg(literal));
        const QRegularExpression piece(literal);
        const QRegularExpression escape(QStringLiteral("\\\\(.)"));
        const QRegularExpression commentLine(QStringLiteral("^\\s*//.*$"), QRegularExpression::MultilineOption);
        // The program folders: every folder of the source tree but the
        // tests and build folders, and the sources at its top.
        const QDir top(QStringLiteral(TOMBRA_SOURCE_DIR));
        QStringList folders;
        for (const QString &name : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (name != QLatin1String("tests") && !name.startsWith(QLatin1String("build")))
                folders << name;
        }
        QStringList sources;
        for (const QFileInfo &file : top.entryInfoList({"*.cpp", "*.h"}, QDir::Files))
            sources << file.filePath();
        for (const QString &folder : qAsConst(folders)) {
            QDirIterator files(top.filePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext())
                sources << files.next();
        }
        QStringList missing;
        QSet<QString> foldersWithTexts;
        int texts = 0;
        for (const QString &path : qAsConst(sources)) {
            QFile source(path);
            QVERIFY(source.open(QIODevice::ReadOnly));
            // Comment lines may show how tr_ is called; they are no texts.
            const QString code = QString::fromUtf8(source.readAll()).remove(commentLine);
            for (auto found = call.globalMatch(code); found.hasNext();) {
                const QRegularExpressionMatch match = found.next();
                QString written;
                for (auto part = piece.globalMatch(match.captured(2)); part.hasNext();)
                    written += part.next().captured(1);
                // The text as the compiler makes it: \n a line break, any
                // other escape the character it escapes.
                QString text;
                int at = 0;
                for (auto esc = escape.globalMatch(written); esc.hasNext();) {
                    const auto match = esc.next();
                    text += written.mid(at, match.capturedStart() - at);
                    const QChar c = match.captured(1).at(0);
                    text += c == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : c == QLatin1Char('t') ? QChar(QLatin1Char('\t')) : c;
                    at = match.capturedEnd();
                }
                text += written.mid(at);
                if (match.captured(1) == QLatin1String("QT_TR_NOOP")) {
                    while (text.startsWith(QLatin1Char(' ')))
                        text.remove(0, 1);
                }
                ++texts;
                foldersWithTexts << top.relativeFilePath(path).section(QLatin1Char('/'), 0, 0);
                if (!table.contains(text)) {
                    const QString why = text.contains(QLatin1Char('=')) || text.contains(QLatin1Char('\n'))
                                                || text != text.trimmed()
                                            ? QStringLiteral(" (a table line cannot hold it)")
                                            : QString();
                    missing << QStringLiteral("%1: \"%2\"%3").arg(top.relativeFilePath(path), text, why);
                }
            }
        }
        // The sources were read, the designer's and the other folders'.
        QVERIFY2(texts > 400, qPrintable(QString::number(texts)));
        for (const char *folder : {"core", "editor", "database", "printing", "smartcard", "smartcardui", "users", "app"})
            QVERIFY2(foldersWithTexts.contains(QLatin1String(folder)), folder);
        missing.removeDuplicates();
        for (const QString &text : qAsConst(missing)) // all of them; a failure's message is cut short
            qWarning().noquote() << "no German entry:" << text;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 texts without a German entry").arg(missing.size())));
    }

    // Each line of the shipped table is an entry that keeps what the program
    // puts into its text: the same placeholders (%1, %2 ..., each as often),
    // and the line breaks a text starts or ends with (written as \n). A
    // translation never loses or invents an argument of its message.
    void germanEntriesKeepTheirArguments()
    {
        QFile shipped(QStringLiteral(TOMBRA_SOURCE_DIR "/resources/translations/de_de.dat"));
        QVERIFY(shipped.open(QIODevice::ReadOnly | QIODevice::Text));
        const QRegularExpression placeholder(QStringLiteral("%L?(\\d{1,2})"));
        const auto placeholders = [&](const QString &text) {
            QStringList found;
            for (auto m = placeholder.globalMatch(text); m.hasNext();)
                found << m.next().captured(1);
            std::sort(found.begin(), found.end());
            return found;
        };
        const QRegularExpression leading(QStringLiteral("^(?:\\n|\\\\n)*"));
        const QRegularExpression trailing(QStringLiteral("(?:\\n|\\\\n)*$"));
        QStringList wrong;
        int entries = 0;
        int number = 0;
        while (!shipped.atEnd()) {
            QString line = QString::fromUtf8(shipped.readLine());
            if (line.endsWith(QLatin1Char('\n')))
                line.chop(1);
            ++number;
            if (line.startsWith(QLatin1Char(';')) || line.trimmed().isEmpty())
                continue;
            const QStringList pieces = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
            if (pieces.size() != 2) {
                wrong << QStringLiteral("line %1 is no entry: %2").arg(number).arg(line);
                continue;
            }
            ++entries;
            const QString key = pieces.at(0).trimmed();
            const QString german = pieces.at(1).trimmed();
            if (placeholders(key) != placeholders(german))
                wrong << QStringLiteral("line %1, placeholders: %2").arg(number).arg(line);
            if (leading.match(key).capturedLength() > 0
                && leading.match(german).captured() != leading.match(key).captured())
                wrong << QStringLiteral("line %1, leading line breaks: %2").arg(number).arg(line);
            if (trailing.match(key).capturedLength() > 0
                && trailing.match(german).captured() != trailing.match(key).captured())
                wrong << QStringLiteral("line %1, trailing line breaks: %2").arg(number).arg(line);
        }
        QVERIFY2(entries > 400, qPrintable(QString::number(entries)));
        for (const QString &entry : qAsConst(wrong))
            qWarning().noquote() << entry;
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 entries do not keep their texts' arguments").arg(wrong.size())));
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
