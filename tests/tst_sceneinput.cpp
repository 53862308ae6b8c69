/*
 * Checks the card scene's keyboard nudging and its in-place editing of item content by
 * double-click, by driving a ToolBoard and reading back item properties, UiPrompt's record of
 * requests and the board's undo stack. Items are put at (300, 300), where most double-clicks aim;
 * tracks are the exception and sit where the card rectangle puts them. Each dialog is answered by
 * registering a UiPrompt reply before the double-click that opens it. The reply's callback runs
 * while the dialog is still open, so the tests can type into it and read the item's live state
 * before the dialog's result is applied. init runs before every test and resets the resolution,
 * the unit, the tools and the prompt history, so each test starts from the same step sizes and an
 * empty history.
 */
#include "support/TestHarness.h"

#include "tst_toolboard.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/QTrackInputDialog.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"

#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

// The card side's keyboard input and the in-place editing of an item's
// content by a double-click, with the dialogs scripted.
class TestSceneInput : public QObject
{
    Q_OBJECT

    template <typename T>
    static T *place(ToolBoard &board, T *item, const QPointF &centre = QPointF(300, 300))
    {
        item->normalizeGeometry();
        board.scene.addItem(item);
        // The item is positioned after it joins the scene; with the default centre it lands on the
        // point that doubleClick(QPointF(300, 300)) aims at.
        item->setItemPos(centre);
        return item;
    }

    static GraphicsSimpleTextItem *addText(ToolBoard &board, const QString &text)
    {
        // The rectangle is centred on the item's origin, so at the default place it covers (300,
        // 300); the trailing false is passed as it stands.
        return place(board, new GraphicsSimpleTextItem(QRect(-60, -20, 120, 40), text, false));
    }

    // An item whose content is edited in place ("text", "barcode",
    // "barcode2d", "track" of the track given, "picture"), holding the text
    // given; *at is where a double-click reaches it.
    static GraphicsItem *addInputItem(ToolBoard &board, const QString &kind, const QString &text, QPointF *at,
                                      GraphicsMagTrackItem::MagTrack trackFlag = GraphicsMagTrackItem::track1)
    {
        *at = QPointF(300, 300);
        if (kind == QLatin1String("text"))
            return addText(board, text);
        // "barcode2d" ends with "2d" and gives a 2D code; plain "barcode" gives a 1D one.
        if (kind.startsWith(QLatin1String("barcode")))
            return place(board, new GraphicsBarCodeItem(QRect(-60, -30, 120, 60), kind.endsWith("2d"), text));
        // The picture is built without a file, so the text argument plays no part for this kind.
        if (kind == QLatin1String("picture"))
            return place(board, new GraphicsPixmapItem(QRect(-50, -50, 100, 100)));
        // Every kind not matched above falls through to a magnetic track.
        const QRectF card(0, 0, 1012, 648);
        // The track is not moved by place(): it takes its position from the card rectangle, so the
        // click point is read from its scene bounds instead.
        auto *track = new GraphicsMagTrackItem(&card, text, trackFlag);
        board.scene.addItem(track);
        *at = QPointF(400, track->sceneBoundingRect().center().y());
        return track;
    }

    // Answers the next dialog: types the text while it is open, then closes
    // it with the result.
    static void typeInto(const QString &text, int result)
    {
        // The callback runs while the dialog is open. A QInputDialog has its whole value replaced
        // at once. The track dialog gets real keystrokes, so its line edit's validator and its own
        // key handling see each character.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(result, [text](QDialog *dialog) {
            if (auto *input = qobject_cast<QInputDialog *>(dialog))
                input->setTextValue(text);
            else if (auto *track = qobject_cast<QTrackInputDialog *>(dialog))
                QTest::keyClicks(track->lineEdit(), text);
        }));
    }

    static QString writePicture(const QString &name)
    {
        // The image goes into the harness's "pictures" folder. Callers give distinct names, so
        // each call leaves its own file on disk for a picture item to load.
        const QString path = TestHarness::makeFolder(QStringLiteral("pictures")) + QLatin1Char('/') + name;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(path);
        return path;
    }

private slots:
    // Nudge sizes depend on the resolution and the unit, so both are fixed here for every test.
    // The prompt history is cleared so that history().isEmpty() checks see only the current test's
    // prompts.
    void init()
    {
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        AppUnit::setUnit(AppUnit::MM);
        resetTools();
        UiPrompt::clearHistory();
    }

    void arrowKeysNudgeTheUnlockedSelectionAsOneStep()
    {
        ToolBoard board;
        // Both items end up selected, but only the unlocked one may move; the locked one is the
        // control.
        TestItem *a = board.addItem(QPointF(200, 200));
        TestItem *locked = board.addItem(QPointF(400, 200));
        locked->setItemLock(true);
        a->setSelected(true);
        locked->setSelected(true);

        // One right arrow moves 1.1811 pixels, which at 300 dpi is a tenth of a millimetre (300 /
        // 25.4 / 10).
        board.key(Qt::Key_Right);
        QVERIFY(near(a->pos(), QPointF(201.1811, 200), 1e-9));
        QCOMPARE(locked->pos(), QPointF(400, 200));
        // The single record names no item (nullptr), so the selection moves as one. Its merge flag
        // is what lets the repeated presses below join the same undo step.
        QCOMPARE(board.moved.size(), 1);
        QCOMPARE(board.moved[0].item, nullptr);
        QVERIFY(board.moved[0].merge);

        // Held down: each repetition is a press and a release; they merge.
        for (int i = 0; i < 9; ++i)
            board.key(Qt::Key_Right);
        // Ten presses in all give 10 × 1.1811 = 11.811 pixels, one millimetre, and the stack still
        // holds a single step.
        QVERIFY(near(a->pos(), QPointF(200 + 11.811, 200), 1e-9));
        QCOMPARE(board.stack.count(), 1);
        // One undo takes back all ten merged presses together; the locked item stays where it was
        // throughout.
        board.stack.undo();
        QVERIFY(near(a->pos(), QPointF(200, 200), 1e-9));
        QCOMPARE(locked->pos(), QPointF(400, 200));

        // Each arrow moves its own way; other keys move nothing.
        const QPointF start = a->pos();
        board.key(Qt::Key_Up);
        board.key(Qt::Key_Left);
        board.key(Qt::Key_A);
        // Up and Left each take 1.1811 off one axis; the A key adds nothing.
        QVERIFY(near(a->pos(), start - QPointF(1.1811, 1.1811), 1e-9));
        board.key(Qt::Key_Down);
        board.key(Qt::Key_Right);
        // Down and Right cancel the Up and Left above exactly.
        QVERIFY(near(a->pos(), start, 1e-9));

        // Pixels step by one.
        AppUnit::setUnit(AppUnit::PX);
        // In pixels a step is one whole pixel, whatever the resolution.
        board.key(Qt::Key_Down);
        QVERIFY(near(a->pos(), start + QPointF(0, 1), 1e-9));
        // Millimetres are restored here for the rest of this test; init sets them again before the
        // next one.
        AppUnit::setUnit(AppUnit::MM);
    }

    // Arrow keys that bring the items back leave no step, and the items as
    // they were, to the stored value.
    void arrowKeysThatGoBackLeaveTheItemsAsTheyWere()
    {
        ToolBoard board;
        TestItem *a = board.addItem(QPointF(200, 200));
        {
            // setLeftTop is called while this StoredLengths object is alive, and the object goes
            // out of scope straight after.
            const AppUnit::StoredLengths stored;
            a->setLeftTop(QPointF(677.333, 123.457));
        }
        a->setSelected(true);
        // Corner and position are kept before any key, so the exact QCOMPARE checks below prove
        // the values come back unchanged, not merely close.
        const QPointF corner = a->leftTop;
        const QPointF place = a->pos();
        // Two Ups, two Downs, two Rights and two Lefts: the net move is zero.
        for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left,
                        Qt::Key_Down, Qt::Key_Left})
            board.key(key);
        // Moves that end where they began leave no step at all.
        QCOMPARE(board.stack.count(), 0);
        QCOMPARE(a->leftTop, corner);
        QCOMPARE(a->pos(), place);
        // Undone, a nudge gives the stored corner back as it was.
        board.key(Qt::Key_Right);
        board.key(Qt::Key_Down);
        QCOMPARE(board.stack.count(), 1);
        board.stack.undo();
        // The stored corner returns bit for bit, not recomputed from the offsets.
        QCOMPARE(a->leftTop, corner);
        QCOMPARE(a->pos(), place);
    }

    void textInputEditsLiveAndEndsAsOneUndoStep_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("shown");   // the dialog's value when it opens
        QTest::addColumn<QString>("final");   // the item's text afterwards
        // The cancelled row types the same text as the accepted one, so only the dialog's result
        // separates the two outcomes.
        QTest::newRow("accepted") << "Anna" << "Bert" << int(QDialog::Accepted) << "Anna" << "Bert";
        QTest::newRow("cancelled") << "Anna" << "Bert" << int(QDialog::Rejected) << "Anna" << "Anna";
        // The hint shows in the empty field, not as its value.
        QTest::newRow("empty, taken untouched") << "" << "" << int(QDialog::Accepted) << "" << "";
        // The text is cleared to empty: the dialog opened with "Anna", and the empty value is what
        // gets taken.
        QTest::newRow("cleared and accepted") << "Anna" << "" << int(QDialog::Accepted) << "Anna" << "";
    }
    void textInputEditsLiveAndEndsAsOneUndoStep()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(QString, shown);
        QFETCH(QString, final);
        ToolBoard board;
        GraphicsSimpleTextItem *item = addText(board, start);
        item->setTextUpdated(GraphicsItem::afterPrint); // typed text opens whatever the timing

        QString liveText = QStringLiteral("<none>");
        QString opened;
        // The lambda captures by reference and runs inside the open dialog. A failing QVERIFY or
        // QCOMPARE here returns from the lambda only, though the failure is still recorded for the
        // test.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(result, [&](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            QVERIFY(input);
            opened = input->textValue();
            QVERIFY(input->testOption(QInputDialog::UsePlainTextEditForTextInput));
            auto *field = input->findChild<QPlainTextEdit *>();
            QVERIFY(field);
            // A placeholder appears only when the item starts with no text; otherwise it is empty.
            QCOMPARE(field->placeholderText(), start.isEmpty() ? QStringLiteral("Key in Text...") : QString());
            QCOMPARE(input->size(), QSize(400, 60));
            QCOMPARE(input->windowType(), Qt::Drawer);
            QVERIFY(!input->parent());
            // liveText is read straight after the value is set, while the dialog is still open.
            // That shows whether the item follows the dialog before its result is known.
            input->setTextValue(typed.isEmpty() && !final.isEmpty() ? opened : typed);
            liveText = item->property("text").toString();
        }));
        // The double-click lands on the text item's centre and opens the input.
        board.doubleClick(QPointF(300, 300));

        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Dialog);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Input Text"));
        QCOMPARE(opened, shown);
        // While typing the item follows, except for an empty text.
        if (!typed.isEmpty())
            QCOMPARE(liveText, typed);
        else if (final.isEmpty())
            QCOMPARE(liveText, start);
        QCOMPARE(item->property("text").toString(), final);
        // A text left as it was (a cancelled dialog) is no step.
        if (final == start) {
            QCOMPARE(board.stack.count(), 0);
            return;
        }
        QCOMPARE(board.stack.count(), 1);
        // All live changes end as one "Set Text" step, and undoing it returns the starting text.
        QCOMPARE(board.stack.text(0), QStringLiteral("Set Text"));
        board.stack.undo();
        QCOMPARE(item->property("text").toString(), start);
    }

    // An input typed into and given up, or typed and erased again and taken,
    // leaves the history as it was, its step to redo and the place it was
    // saved at included, and the item as it was; each keystroke shows on the
    // item while the input is open. A text taken changed is one step.
    void inputsGivenUpOrTypedBackLeaveTheHistory_data()
    {
        // Four kinds times three ways give twelve rows.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("way");
        for (const char *kind : {"text", "barcode", "barcode2d", "track"}) {
            for (const char *way : {"typed and cancelled", "typed, erased and taken", "typed and taken"})
                QTest::addRow("%s %s", kind, way) << QString::fromLatin1(kind) << QString::fromLatin1(way);
        }
    }
    void inputsGivenUpOrTypedBackLeaveTheHistory()
    {
        QFETCH(QString, kind);
        QFETCH(QString, way);
        ToolBoard board;
        QPointF at;
        // The track gets "AB1" and the others "123"; one character, 7, is typed after it.
        GraphicsItem *item = addInputItem(board, kind, kind == QLatin1String("track") ? QStringLiteral("AB1")
                                                                                      : QStringLiteral("123"), &at);
        // The property under edit differs by kind, and the checks below read it by this name.
        const QByteArray property = kind == QLatin1String("text")    ? "text"
                                    : kind == QLatin1String("track") ? "trackText"
                                                                     : "barcodedata";
        item->setTextUpdated(GraphicsItem::doubleclicked);
        // The step to redo: another item nudged and undone, saved there.
        TestItem *other = board.addItem(QPointF(600, 500));
        board.scene.clearSelection();
        other->setSelected(true);
        board.key(Qt::Key_Right);
        board.stack.undo();
        board.stack.setClean();
        // Clearing the selection leaves only the item under the double-click to act on.
        board.scene.clearSelection();
        const QVariant was = item->property(property);
        const int count = board.stack.count();
        QVERIFY(board.stack.canRedo());

        // Both "erased" and "typed and taken" accept the dialog; only the first way rejects it.
        const bool taken = way != QLatin1String("typed and cancelled");
        QString shown;
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(taken ? QDialog::Accepted : QDialog::Rejected,
                                                         [&](QDialog *dialog) {
            // One character typed, and for "erased" taken out again.
            const QString start = was.toString();
            const QString typed = start + QStringLiteral("7");
            if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
                input->setTextValue(typed);
                // shown is read before any erasing, so it proves the keystroke reached the item
                // live.
                shown = item->property(property).toString();
                if (way.contains(QLatin1String("erased")))
                    input->setTextValue(start);
            } else if (auto *track = qobject_cast<QTrackInputDialog *>(dialog)) {
                // The cursor goes to the end without a selection, so Key_7 appends: "AB1" becomes
                // "AB17", and Backspace returns it to "AB1".
                track->lineEdit()->end(false);
                QTest::keyClick(track->lineEdit(), Qt::Key_7);
                shown = item->property(property).toString();
                if (way.contains(QLatin1String("erased")))
                    QTest::keyClick(track->lineEdit(), Qt::Key_Backspace);
            }
        }));
        board.doubleClick(at);
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Dialog);
        QCOMPARE(shown, was.toString() + QStringLiteral("7"));
        // A taken change replaces the redo step. With count 1 at index 0, the push drops the
        // undone nudge, leaving count 1, index 1 and nothing to redo.
        if (way == QLatin1String("typed and taken")) {
            QCOMPARE(item->property(property).toString(), was.toString() + QStringLiteral("7"));
            QCOMPARE(board.stack.count(), count);
            QCOMPARE(board.stack.index(), count);
            QVERIFY(!board.stack.canRedo());
            board.stack.undo();
            QCOMPARE(item->property(property), was);
            return;
        }
        // Given up or typed back, the history is untouched: index count - 1 (0 here), still clean,
        // and the nudge can still be redone.
        QCOMPARE(item->property(property), was);
        QCOMPARE(board.stack.count(), count);
        QCOMPARE(board.stack.index(), count - 1);
        QVERIFY(board.stack.isClean());
        QVERIFY(board.stack.canRedo());
        board.stack.redo();
        // The redone step keeps its text, the offset given in pixels.
        QCOMPARE(board.stack.text(count - 1), QStringLiteral("Move 1.1811,0"));
    }

    void sourcesThatAreNotTypedAdvanceOnDoubleClick()
    {
        ToolBoard board;
        // No timing is set before the first double-click, yet the counter advances, so the item as
        // built advances on a double-click.
        GraphicsSimpleTextItem *counter = addText(board, QString());
        counter->setTextSource(GraphicsItem::PrintCounter);
        counter->setCounterCurrent(7);
        counter->setCounterStep(3);
        board.doubleClick(QPointF(300, 300));
        // 7 plus the step of 3 gives 10, and no prompt is shown.
        QCOMPARE(counter->getCounterCurrent(), 10);
        QVERIFY(UiPrompt::history().isEmpty());
        board.stack.undo();
        QCOMPARE(counter->getCounterCurrent(), 7);

        // Only when the source advances on a double-click.
        counter->setTextUpdated(GraphicsItem::beforePrint);
        // With beforePrint timing the double-click leaves the counter at 7.
        board.doubleClick(QPointF(300, 300));
        QCOMPARE(counter->getCounterCurrent(), 7);

        counter->setTextUpdated(GraphicsItem::doubleclicked);
        counter->setTextSource(GraphicsItem::PrintDate);
        // The date is set far in the past, so any change made by the double-click is plain to see.
        counter->setDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        const QDateTime before = QDateTime::currentDateTime();
        board.doubleClick(QPointF(300, 300));
        // One second of slack below the time read before the click allows for a stored time
        // coarser than the clock.
        QVERIFY(counter->getDateTime() >= before.addSecs(-1));
        QVERIFY(UiPrompt::history().isEmpty());

        // A database text is never edited in place.
        counter->setTextSource(GraphicsItem::Database);
        const int steps = board.stack.count();
        board.doubleClick(QPointF(300, 300));
        QCOMPARE(board.stack.count(), steps);
        QVERIFY(UiPrompt::history().isEmpty());
    }

    void barcodeDataOpensOnlyForDoubleClickTiming_data()
    {
        QTest::addColumn<bool>("twoD");
        QTest::addColumn<QSize>("size");
        // The 2D row expects a taller dialog, and the plain-text editor is checked for it below.
        QTest::newRow("1D") << false << QSize(400, 60);
        QTest::newRow("2D") << true << QSize(400, 200);
    }
    void barcodeDataOpensOnlyForDoubleClickTiming()
    {
        QFETCH(bool, twoD);
        QFETCH(QSize, size);
        ToolBoard board;
        auto *code = place(board, new GraphicsBarCodeItem(QRect(-60, -30, 120, 60), twoD, QStringLiteral("123")));

        // beforePrint timing must not open the data dialog.
        code->setTextUpdated(GraphicsItem::beforePrint);
        board.doubleClick(QPointF(300, 300));
        QVERIFY(UiPrompt::history().isEmpty());

        code->setTextUpdated(GraphicsItem::doubleclicked);
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            QVERIFY(input);
            QCOMPARE(input->textValue(), QStringLiteral("123"));
            QCOMPARE(input->size(), size);
            QCOMPARE(input->testOption(QInputDialog::UsePlainTextEditForTextInput), twoD);
            QCOMPARE(input->labelText(), QStringLiteral("Please enter barcode data"));
            // Two successive live values still end as a single step, checked by the count of 1
            // below.
            input->setTextValue(QStringLiteral("4"));
            input->setTextValue(QStringLiteral("45"));
        }));
        board.doubleClick(QPointF(300, 300));
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Input barcode data"));
        QCOMPARE(code->property("barcodedata").toString(), QStringLiteral("45"));
        QCOMPARE(board.stack.count(), 1);
        board.stack.undo();
        QCOMPARE(code->property("barcodedata").toString(), QStringLiteral("123"));
    }

    void trackTextThroughTheTrackDialog()
    {
        ToolBoard board;
        const QRectF card(0, 0, 1012, 648);
        auto *track = new GraphicsMagTrackItem(&card, QStringLiteral("%A1?"), GraphicsMagTrackItem::track1);
        board.scene.addItem(track);
        // The item's name comes from the track flag; the dialog's title is checked against the
        // same text below.
        QCOMPARE(track->objectName(), QStringLiteral("Track 1"));
        // Tracks keep their place on the card.
        const QPointF on(400, track->sceneBoundingRect().center().y());

        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *dialog) {
            auto *input = qobject_cast<QTrackInputDialog *>(dialog);
            QVERIFY(input);
            QCOMPARE(input->text(), QStringLiteral("%A1?"));
            // The line edit has a length cap and a validator.
            QCOMPARE(input->lineEdit()->maxLength(), 79);
            QVERIFY(input->lineEdit()->validator());
            QCOMPARE(input->size(), QSize(500, 120));
            QCOMPARE(input->windowType(), Qt::Drawer);
            input->lineEdit()->clear();
            // Lower-case keys reach the item as upper case, live, while the dialog is open.
            QTest::keyClicks(input->lineEdit(), QStringLiteral("bc1"));
            QCOMPARE(track->trackText(), QStringLiteral("BC1"));
        }));
        board.doubleClick(on);
        // The dialog's title is the track's name.
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Track 1"));
        QCOMPARE(track->trackText(), QStringLiteral("BC1"));
        QCOMPARE(board.stack.count(), 1);
        board.stack.undo();
        QCOMPARE(track->trackText(), QStringLiteral("%A1?"));

        // Cancelled: the live changes are taken back through the stack.
        typeInto(QStringLiteral("XY"), QDialog::Rejected);
        board.doubleClick(on);
        QCOMPARE(track->trackText(), QStringLiteral("%A1?"));
    }

    // In German the dialog for a picture's file speaks German, its title
    // included.
    void pictureDialogInGerman()
    {
        // The picture is written first so that the item below has a real file.
        const QString picture = writePicture(QStringLiteral("german.png"));
        const QString program = TestHarness::makeFolder(QStringLiteral("program"));
        // The shipped translation is copied into a made program folder, and appDirPath is pointed
        // there so that load("de_de") finds it.
        QFile shipped(QStringLiteral(TOMBRA_SOURCE_DIR "/resources/translations/de_de.dat"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QVERIFY(TestHarness::writeFile(program + QStringLiteral("/translations/de_de.dat"), shipped.readAll()));
        const QString before = AppSettings::instance()->appDirPath;
        AppSettings::instance()->appDirPath = program;
        AppTranslation::instance()->load(QStringLiteral("de_de"));
        ToolBoard board;
        place(board, new GraphicsPixmapItem(QRect(-50, -50, 100, 100), picture));
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        board.doubleClick(QPointF(300, 300));
        // Language and path are restored before the checks. A failing QCOMPARE returns early, and
        // German must not stay loaded for later tests.
        AppTranslation::instance()->load(QStringLiteral("none"));
        AppSettings::instance()->appDirPath = before;
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::OpenFile);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Bilddatei öffnen"));
        QVERIFY2(UiPrompt::lastRequest().filter.startsWith(QStringLiteral("Bilddateien")),
                 qPrintable(UiPrompt::lastRequest().filter));
    }

    void pictureTakesAFileFromDisk()
    {
        const QString first = writePicture(QStringLiteral("first.png"));
        const QString second = writePicture(QStringLiteral("second.png"));
        ToolBoard board;
        auto *picture = place(board, new GraphicsPixmapItem(QRect(-50, -50, 100, 100), first));
        QCOMPARE(picture->fileName(), first);
        const QRectF crop(5, 4, 20, 10);
        // A crop range is set so the test can see a new file reset it and undo bring it back.
        picture->setDrawImageRange(crop);
        // The stored picture folder becomes the dialog's starting directory.
        AppSettings::setValue("File", "PicPath", QStringLiteral("/start"));

        UiPrompt::queueReply(UiPrompt::Reply::file(second));
        board.doubleClick(QPointF(300, 300));
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::OpenFile);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Open Image file"));
        QCOMPARE(UiPrompt::lastRequest().directory, QStringLiteral("/start"));
        QCOMPARE(picture->fileName(), second);
        // After a choice, the stored folder becomes the canonical folder of the chosen file.
        QCOMPARE(AppSettings::value("File", "PicPath").toString(), QFileInfo(second).canonicalPath());
        QCOMPARE(board.stack.count(), 1);
        QCOMPARE(board.stack.text(0), QStringLiteral("openfile"));
        // The new file does not keep the old crop range.
        QVERIFY(picture->drawImageRange() != crop);
        // Undo gives back the file and the crop range it had.
        board.stack.undo();
        QCOMPARE(picture->fileName(), first);
        QCOMPARE(picture->drawImageRange(), crop);

        // Cancelled: nothing changes and nothing is pushed.
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        board.doubleClick(QPointF(300, 300));
        QCOMPARE(picture->fileName(), first);
        // The stack is at index 0 after the undo, and a cancel pushes nothing. A push would drop
        // the redo step and move the index to 1.
        QCOMPARE(board.stack.index(), 0);

        // A database picture takes its file from the record: nothing is asked.
        picture->setImageSource(GraphicsItem::FromDatabase);
        UiPrompt::clearHistory();
        board.doubleClick(QPointF(300, 300));
        QVERIFY(UiPrompt::history().isEmpty());
        QCOMPARE(board.stack.index(), 0);
    }

    void deniedInputsAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("denied");
        // Each kind has its own denied action name; the picture's is the one for opening an image
        // file.
        QTest::newRow("text") << "text" << "TextInput_Text";
        QTest::newRow("barcode") << "barcode" << "TextInput_Barcode";
        QTest::newRow("2D barcode") << "barcode2d" << "TextInput_Barcode2D";
        QTest::newRow("track") << "track" << "TextInput_MagTrack";
        QTest::newRow("picture") << "picture" << "OpenImageFile";
    }
    void deniedInputsAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, denied);
        ToolBoard board;
        QPointF at;
        // track2 is used here, and the text is a single character per kind.
        GraphicsItem *item = addInputItem(board, kind, kind == QLatin1String("text") ? QStringLiteral("T")
                                                                                     : QStringLiteral("1"),
                                          &at, GraphicsMagTrackItem::track2);
        const QVariant before = item->property(kind == QLatin1String("text") ? "text"
                                               : kind == QLatin1String("track") ? "trackText"
                                               : kind == QLatin1String("picture") ? "filename"
                                                                                  : "barcodedata");
        // Another denied name refuses nothing.
        board.scene.setDeniedActions({QStringLiteral("SomethingElse")});
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        board.doubleClick(at);
        QVERIFY(UiPrompt::lastRequest().kind != UiPrompt::Message);

        // History and stack are emptied so that the single message below is all that the denied
        // double-click produced.
        board.scene.setDeniedActions({denied});
        UiPrompt::clearHistory();
        board.stack.clear();
        board.doubleClick(at);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Message);
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Information);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Input"));
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Your account does not allow editing."));
        QCOMPARE(board.stack.count(), 0);
        // The refused item keeps the value it had before both double-clicks.
        QCOMPARE(item->property(kind == QLatin1String("text") ? "text"
                                : kind == QLatin1String("track") ? "trackText"
                                : kind == QLatin1String("picture") ? "filename"
                                                                   : "barcodedata"),
                 before);
    }

    void doubleClickEditsOnlyASingleSelection()
    {
        ToolBoard board;
        GraphicsSimpleTextItem *a = addText(board, QStringLiteral("A"));
        GraphicsSimpleTextItem *b = place(board, new GraphicsSimpleTextItem(QRect(-60, -20, 120, 40),
                                                                            QStringLiteral("B"), false),
                                          QPointF(500, 300));
        // Two text items are selected at once.
        a->setSelected(true);
        b->setSelected(true);
        // The double-click event alone: a press before it would select one.
        board.mouse(QEvent::MouseButtonDblClick, QPointF(300, 300), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
        QVERIFY(UiPrompt::history().isEmpty());
        QCOMPARE(board.stack.count(), 0);

        // A shape has nothing to edit in place.
        b->setSelected(false);
        a->setSelected(false);
        // A TestItem is added to serve as the shape that has nothing to edit in place.
        board.addItem(QPointF(600, 500));
        board.doubleClick(QPointF(600, 500));
        QVERIFY(UiPrompt::history().isEmpty());
    }
};

TOMBRA_TEST_MAIN(TestSceneInput)
#include "tst_sceneinput.moc"
