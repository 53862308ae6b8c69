/*
 * Exercises the property browser's special editors: each is built through its factory and manager,
 * driven by user gestures such as clicks, key presses and dialog answers, and then checked for
 * what reaches the manager. The Rig template pairs one manager, one factory and one property, and
 * opens editors as children of its own widget, so a test can open several editors on the same
 * property. Dialog answers are queued in advance through UiPrompt, and its history records what
 * each prompt asked for. Value-changed spies on the managers count writes, which separates echoes
 * of filled-in values from real edits.
 */
#include "support/TestHarness.h"

#include "propertybrowser/MyButton.h"
#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "propertybrowser/QtCharEdit.h"
#include "propertybrowser/QtColorFontEditorFactories.h"
#include "propertybrowser/QtCursorShapeTable.h"
#include "propertybrowser/QtCustomEditorFactories.h"
#include "propertybrowser/QtDateTimeEditorFactories.h"
#include "propertybrowser/QtDialogEditWidgets.h"
#include "propertybrowser/QtEnumButtonWidget.h"
#include "propertybrowser/QtEnumCursorEditorFactories.h"
#include "propertybrowser/QtFileNameWidget.h"
#include "propertybrowser/QtFontEditWidget2.h"
#include "propertybrowser/QtRotateWidget.h"
#include "propertybrowser/QtVariantEditorFactory.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

namespace {

// A factory with its manager and one property, and its editors opened in a
// parent widget.
template<class Manager, class Factory>
struct Rig
{
    // Declared first, so it is built first and destroyed last; editors opened into it stay alive
    // until the rig itself goes, after the factory and manager.
    QWidget parent;
    Manager manager;
    Factory factory;
    QtProperty *property;
    // The initialiser works only because manager is declared before property, so the manager
    // exists when addProperty runs; the factory is tied to the manager in the body, and editors
    // can be made only after that.
    Rig() : property(manager.addProperty("p")) { factory.addPropertyManager(&manager); }

    template<class Editor>
    Editor *open()
    {
        // qobject_cast yields null when the factory returns an editor of another class, which is
        // why the tests check the pointer before using it.
        return qobject_cast<Editor *>(factory.createEditor(property, &parent));
    }
};

QString folderOf(const QString &file)
{
    // canonicalPath gives the directory holding the entry, or an empty string if the entry does
    // not exist; given a folder, it yields that folder's parent.
    return QFileInfo(file).canonicalPath();
}

} // namespace

// The editor widgets of the special property types, each with the user's
// gestures on it.
class TestPropertyBrowserWidgets : public QObject
{
    Q_OBJECT
private slots:
    void rotationEditor()
    {
        Rig<QtRotatePropertyManager, QtRotateEditorFactory> rig;
        // Counts every write the manager announces, including the setValue made before the editor
        // opens.
        QSignalSpy written(&rig.manager, &QtRotatePropertyManager::valueChanged);

        // A value from the manager is shown, rounded, and never comes back.
        rig.manager.setValue(rig.property, 45.333);
        // Opened after the value is set, so the editor must take 45.333 from the manager while it
        // is being built.
        auto *editor = rig.open<QtRotateWidget>();
        QVERIFY(editor);
        // The spin box keeps one decimal, so 45.333 shows as 45.3.
        QCOMPARE(editor->spinBox()->value(), 45.3);
        QCOMPARE(editor->value(), 45.333); // the spin box's rounding did not answer back
        QCOMPARE(editor->spinBox()->suffix(), QString("\u00b0"));
        // 45.333 is near none of the preset angles, and 4 is the index the test expects in that
        // case.
        QCOMPARE(editor->checkedButton(), 4);
        QCOMPARE(rig.manager.value(rig.property), 45.333);
        // The single write is the setValue itself; opening and filling the editor added none.
        QCOMPARE(written.count(), 1);

        // Pairs of angle and expected button: 90.005 is 0.005 from 90 and still checks button 1,
        // 90.02 is 0.02 away and falls back to 4, and -0.005 is close enough to 0 to check button
        // 0.
        const QList<QPair<double, int>> buttons = {
            {90.0, 1}, {90.005, 1}, {90.02, 4}, {-0.005, 0}, {180, 2}, {270, 3}};
        for (const auto &b : buttons) {
            rig.manager.setValue(rig.property, b.first);
            QCOMPARE(editor->checkedButton(), b.second);
        }
        // The loop ends on the last pair, so the manager holds 270.
        QCOMPARE(rig.manager.value(rig.property), 270.0);
        written.clear();

        // The 0 button on 270: one write.
        QSignalSpy shown(editor, &QtRotateWidget::valueChanged);
        // The first MyButton child is the one for 0 degrees, as the value 0.0 checked next shows.
        editor->findChildren<MyButton *>().at(0)->click();
        QCOMPARE(rig.manager.value(rig.property), 0.0);
        QCOMPARE(written.count(), 1);
        // The editor's own valueChanged fires exactly once as well.
        QCOMPARE(shown.count(), 1);
        // The checked button again: nothing.
        editor->findChildren<MyButton *>().at(0)->click();
        QCOMPARE(written.count(), 1);

        // Stepping up from the top wraps to the bottom (the spin box rounds
        // its top, 359.99, to its one decimal).
        rig.manager.setValue(rig.property, 359.9);
        written.clear();
        // From 359.9 one step reaches 360.0 and writes once.
        editor->spinBox()->stepUp();
        QCOMPARE(editor->spinBox()->value(), 360.0);
        QCOMPARE(written.count(), 1);
        editor->spinBox()->stepUp();
        // The next step wraps to 0, which also checks the 0 button and makes the second write.
        QCOMPARE(editor->spinBox()->value(), 0.0);
        QCOMPARE(editor->checkedButton(), 0);
        QCOMPARE(written.count(), 2);

        // The manager keeps any angle; the editor shows it within its range.
        rig.manager.setValue(rig.property, 400);
        QCOMPARE(rig.manager.value(rig.property), 400.0);
        // 400 lies outside the spin box's range; the test only requires the shown angle to lie
        // within 0 to 360, and the manager must still hold 400 afterwards, so showing the angle
        // wrote nothing back.
        const double shownAngle = editor->spinBox()->value();
        QVERIFY(shownAngle >= 0 && shownAngle <= 360);
        QCOMPARE(rig.manager.value(rig.property), 400.0);
    }

    void enumerationButtonEditor()
    {
        Rig<QtEnumButtonManager, QtEnumButtonFactory> rig;
        // Set while the property has no names, and the editor opened right after must still come
        // up empty.
        rig.manager.setButtonPerRow(rig.property, 3);
        auto *empty = rig.open<QtEnumButtonWidget>();
        QVERIFY(empty->buttonGroup()->buttons().isEmpty());
        // With no names there are no buttons, and the current index is -1.
        QCOMPARE(empty->currentIndex(), -1);

        QPixmap red(8, 8);
        red.fill(Qt::red);
        rig.manager.setEnumNames(rig.property, {"a", "b", "c", "d", "e"});
        rig.manager.setEnumIcons(rig.property, {{0, QIcon(red)}, {1, QIcon(red)}});
        rig.manager.setEnumIconsPath(rig.property, {"deg_0.png", "deg_90.png", "deg_180.png"});
        rig.manager.setValue(rig.property, 1);
        auto *editor = rig.open<QtEnumButtonWidget>();
        auto *grid = static_cast<QGridLayout *>(editor->layout());
        // Five buttons at three per row need rows 0 and 1; the fifth ("e", index 4) lands at row 4
        // / 3 = 1 and column 4 % 3 = 1.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->itemAtPosition(1, 1)->widget()->toolTip(), QString("e"));
        QVERIFY(editor->buttonGroup()->button(1)->isChecked());
        // Pictures by name win over the icon table.
        const QImage first = editor->buttonGroup()->button(0)->icon().pixmap(8, 8).toImage();
        // Button 0 has both a red icon in the table and a picture name, and the centre pixel is
        // not red.
        QVERIFY(first.pixelColor(4, 4) != QColor(Qt::red));
        QVERIFY(!editor->buttonGroup()->button(3)->icon().isNull() == false);

        // A change of the row length waits for the next set of names.
        rig.manager.setButtonPerRow(rig.property, 2);
        // The grid still has its two rows of three, even though the editor already reports the new
        // length.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(editor->buttonPerRow(), 2);

        // New icon names rebuild the buttons without the table's icons.
        rig.manager.setValue(rig.property, 1);
        // The new single name list rebuilds the buttons; button 1 now has no icon, although the
        // table still gives it a red one.
        rig.manager.setEnumIconsPath(rig.property, {"deg_270.png"});
        // Five buttons remain, one for each name.
        QCOMPARE(editor->buttonGroup()->buttons().size(), 5);
        QVERIFY(editor->buttonGroup()->button(1)->icon().isNull());
        // The rebuild keeps the selection that the manager holds.
        QCOMPARE(editor->currentIndex(), rig.manager.value(rig.property));

        QSignalSpy written(&rig.manager, &QtEnumButtonManager::valueChanged);
        // Clicking an unchecked button writes its index once; clicking it again while it is
        // checked writes nothing.
        editor->buttonGroup()->button(4)->click();
        QCOMPARE(written.count(), 1);
        QCOMPARE(rig.manager.value(rig.property), 4);
        editor->buttonGroup()->button(4)->click();
        QCOMPARE(written.count(), 1);
    }

    void myButton()
    {
        QWidget parent;
        MyButton missing(QStringLiteral("no-such-picture.png"), &parent);
        // A picture name that cannot be loaded leaves the icon null, but the button still gets its
        // 32 by 32 size and stays checkable.
        QVERIFY(missing.icon().isNull());
        QCOMPARE(missing.size(), QSize(32, 32));
        QVERIFY(missing.isCheckable());

        // A button without icons of its own keeps the one set from outside.
        MyButton plain(&parent);
        QPixmap red(8, 8);
        red.fill(Qt::red);
        plain.setIcon(QIcon(red));
        plain.setChecked(true);
        QEvent enter(QEvent::Enter);
        // The hover event must not replace the icon that was set from outside.
        QApplication::sendEvent(&plain, &enter);
        QVERIFY(!plain.icon().isNull());

        MyButton named(QStringLiteral("deg_90.png"), &parent);
        QVERIFY(!named.icon().isNull());
        // Only the button built with a picture name is checked for mouse tracking.
        QVERIFY(named.hasMouseTracking());
    }

    void colourEditor()
    {
        Rig<QtColorPropertyManager, QtColorEditorFactory> rig;
        auto *editor = rig.open<QtColorEditWidget>();
        // The text lists red, green and blue in brackets, then alpha; the default black shows as
        // "[0, 0, 0] (255)".
        QCOMPARE(editor->text(), QString("[0, 0, 0] (255)"));
        rig.manager.setValue(rig.property, QColor(1, 2, 3));
        QCOMPARE(editor->text(), QString("[1, 2, 3] (255)"));

        QSignalSpy written(&rig.manager, &QtColorPropertyManager::valueChanged);
        // Cleared so the history size counts only this test's prompts.
        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        editor->chooserButton()->click();
        UiPrompt::queueReply(UiPrompt::Reply::input(QColor(1, 2, 3)));
        editor->chooserButton()->click();
        // Neither a cancel nor an answer equal to the current colour writes anything.
        QCOMPARE(written.count(), 0);
        QCOMPARE(UiPrompt::history().size(), 2);
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Color);
        // The prompt is a colour request seeded with the current colour.
        QCOMPARE(UiPrompt::lastRequest().value.value<QColor>(), QColor(1, 2, 3));
        // Only the alpha differs: a change.
        UiPrompt::queueReply(UiPrompt::Reply::input(QColor(1, 2, 3, 9)));
        editor->chooserButton()->click();
        QCOMPARE(written.count(), 1);
        QCOMPARE(rig.manager.value(rig.property), QColor(1, 2, 3, 9));

        // Return, Enter and Escape never press the button.
        QSignalSpy clicked(editor->chooserButton(), &QToolButton::clicked);
        // Each press must stay unaccepted so the key passes on; the release is sent too, so a
        // click made on release would also show in the count.
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(editor->chooserButton(), &press);
            QVERIFY(!press.isAccepted());
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(editor->chooserButton(), &release);
        }
        QCOMPARE(clicked.count(), 0);
    }

    // The dialog font editor takes over only what differs in kind: weights
    // above 57 are all bold.
    void dialogFontEditor()
    {
        // Built directly, without a factory or manager, so its own valueChanged is the only
        // output.
        QtFontEditWidget editor;
        QFont font("Arial", 12);
        font.setWeight(63);
        editor.setValue(font);
        // Spy made after setValue, so the initial font is not counted.
        QSignalSpy changed(&editor, &QtFontEditWidget::valueChanged);

        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        editor.chooserButton()->click();
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Font);
        // The prompt is seeded with the editor's current font.
        QCOMPARE(UiPrompt::lastRequest().value.value<QFont>(), font);
        QCOMPARE(changed.count(), 0);

        // Bolder, but bold already: the font stays; the dialog's answer
        // differed, so it is announced.
        QFont bolder = font;
        // 75 and 63 are both above 57, so the stored font keeps 63; the answer still differed from
        // what was offered, so one change is announced.
        bolder.setWeight(75);
        UiPrompt::queueReply(UiPrompt::Reply::input(bolder));
        editor.chooserButton()->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(editor.value(), font);

        // Starting from the 75-weight answer, this adds oblique and size 14.
        QFont italic = bolder;
        italic.setStyle(QFont::StyleOblique);
        italic.setPointSize(14);
        UiPrompt::queueReply(UiPrompt::Reply::input(italic));
        editor.chooserButton()->click();
        QCOMPARE(changed.count(), 2);
        QCOMPARE(editor.value().weight(), 63);
        QCOMPARE(editor.value().style(), QFont::StyleItalic);
        // The kept weight is 63, oblique arrives as italic, and the new size is taken.
        QCOMPARE(editor.value().pointSize(), 14);
        // The signal carries the editor's resulting font, not the dialog's raw answer.
        QCOMPARE(changed.last().first().value<QFont>(), editor.value());

        // The same font again: nothing.
        UiPrompt::queueReply(UiPrompt::Reply::input(editor.value()));
        editor.chooserButton()->click();
        QCOMPARE(changed.count(), 2);
    }

    void fileNameEditor()
    {
        // A real file is needed so canonicalPath can resolve its folder.
        const QString folder = TestHarness::makeFolder("pictures");
        const QString file = folder + "/photo.png";
        QVERIFY(TestHarness::writeFile(file, "x"));
        Rig<QtFileNameManager, QtFileNameFactory> rig;
        auto *editor = rig.open<QtFileNameWidget>();
        QSignalSpy written(&rig.manager, &QtFileNameManager::valueChanged);

        UiPrompt::clearHistory();
        UiPrompt::queueReply(UiPrompt::Reply::file(file));
        editor->browseButton()->click();
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::OpenFile);
        // The first prompt starts in the current directory and uses the manager's filter for this
        // property.
        QCOMPARE(UiPrompt::lastRequest().directory, QDir::currentPath());
        QCOMPARE(UiPrompt::lastRequest().filter, rig.manager.filter(rig.property));
        QCOMPARE(rig.manager.value(rig.property), file);
        QCOMPARE(written.count(), 1);
        // Choosing a file stores its folder under File/PicPath.
        QCOMPARE(AppSettings::value("File", "PicPath").toString(), folderOf(file));

        // The dialog type changes while the editor is open: a folder next.
        rig.manager.setDialogType(rig.property, 2);
        UiPrompt::queueReply(UiPrompt::Reply::file(folder));
        editor->browseButton()->click();
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Directory);
        QCOMPARE(UiPrompt::lastRequest().directory, folderOf(file));
        QCOMPARE(AppSettings::value("File", "PicPath").toString(), folderOf(folder));
        QCOMPARE(rig.manager.value(rig.property), folder);

        // Any other type asks nothing; a cancelled dialog changes nothing.
        rig.manager.setDialogType(rig.property, 3);
        // Type 3 must not add a prompt to the history.
        const int asked = UiPrompt::history().size();
        editor->browseButton()->click();
        QCOMPARE(UiPrompt::history().size(), asked);
        rig.manager.setDialogType(rig.property, 1);
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        editor->browseButton()->click();
        // A cancelled open-file prompt keeps the folder chosen before.
        QCOMPARE(rig.manager.value(rig.property), folder);

        // A typed path counts when the edit is finished, once.
        written.clear();
        // setText alone writes nothing; editingFinished is invoked twice, and the second finds the
        // value unchanged, so only one write results.
        editor->lineEdit()->setText("/typed.png");
        QMetaObject::invokeMethod(editor->lineEdit(), "editingFinished");
        QMetaObject::invokeMethod(editor->lineEdit(), "editingFinished");
        QCOMPARE(rig.manager.value(rig.property), QString("/typed.png"));
        QCOMPARE(written.count(), 1);
    }

    void fontPanel()
    {
        Rig<QtFontPropertyManager, QtFontEditorFactory> rig;
        QSignalSpy written(&rig.manager, &QtFontPropertyManager::valueChanged);

        // A font offering automatic sizing shows the box, ticked from kerning.
        QFont autoFont("Arial", 12);
        autoFont.setOverline(true);
        autoFont.setKerning(false);
        // The spy is already listening, so this setValue counts as the first write.
        rig.manager.setValue(rig.property, autoFont);
        auto *panel = rig.open<QtFontEditWidget2>();
        QVERIFY(!panel->autoBox()->isHidden());
        QVERIFY(!panel->autoBox()->isChecked());
        QVERIFY(panel->sizeBox()->isEnabled());
        panel->autoBox()->click();
        QVERIFY(rig.manager.value(rig.property).kerning());
        QVERIFY(!panel->sizeBox()->isEnabled());
        // Two writes: the setValue and the click, which turns kerning on and disables the size
        // box.
        QCOMPARE(written.count(), 2);

        // Without overline the box is hidden and leaves kerning alone.
        QFont plain("Arial", 12);
        plain.setKerning(true);
        plain.setWeight(63); // heavier than medium: shown as bold
        rig.manager.setValue(rig.property, plain);
        // Without overline the auto box is hidden.
        QVERIFY(panel->autoBox()->isHidden());
        QVERIFY(panel->boldButton()->isChecked());
        written.clear();
        panel->boldButton()->click();
        QCOMPARE(written.count(), 1);
        // Clicking the checked bold button writes weight 50 once, leaving kerning on.
        QCOMPARE(rig.manager.value(rig.property).weight(), 50);
        QVERIFY(rig.manager.value(rig.property).kerning());
    }

    // Fonts the panel cannot show exactly are shown without being changed:
    // nothing is written back until the user edits, and then only the edit.
    void fontPanelKeepsWhatItCannotShow()
    {
        Rig<QtFontPropertyManager, QtFontEditorFactory> rig;
        QSignalSpy written(&rig.manager, &QtFontPropertyManager::valueChanged);
        QFont missing("No Such Family Here", 12);
        // The test depends on the family being absent from the installed list.
        QVERIFY(!QFontDatabase().families().contains(missing.family()));
        rig.manager.setValue(rig.property, missing);
        // The second installed family name, paired with a pixel size instead of a point size.
        const QString installed = QFontDatabase().families().value(1);
        QFont pixels(installed);
        pixels.setPixelSize(20);
        // Drops the setValue write, so only writes caused by the panel are counted.
        written.clear();

        auto *panel = rig.open<QtFontEditWidget2>();
        // The family box shows the name even though it is not installed.
        QCOMPARE(panel->familyBox()->currentText(), missing.family());
        panel->italicButton()->click();
        QCOMPARE(written.count(), 1);
        // The italic click writes once and keeps the uninstalled family as it was.
        QCOMPARE(rig.manager.value(rig.property).family(), missing.family());
        QVERIFY(rig.manager.value(rig.property).italic());

        // The same panel follows another font; the extra entry follows too.
        rig.manager.setValue(rig.property, pixels);
        written.clear();
        QCOMPARE(panel->familyBox()->currentText(), installed);
        // The entry count equals the installed list again, so the extra entry for the missing name
        // is gone.
        QCOMPARE(panel->familyBox()->count(), QFontDatabase().families().size());
        panel->underlineButton()->click();
        QCOMPARE(written.count(), 1);
        // The pixel size of 20 survives the underline edit.
        QCOMPARE(rig.manager.value(rig.property).pixelSize(), 20);
        QVERIFY(rig.manager.value(rig.property).underline());
    }

    void fontPanelRetranslation()
    {
        const QString programDir = TestHarness::makeFolder("program");
        AppSettings::instance()->appDirPath = programDir;
        // A translation file in the program folder maps "Family" to "Famille".
        TestHarness::writeFile(programDir + "/translations/fr.dat", "Family = Famille\n");
        QtVariantPropertyManager manager;
        QtVariantEditorFactory factory;
        QtButtonPropertyBrowser browser;
        browser.setFactoryForManager(&manager, &factory);
        QtVariantProperty *a = manager.addProperty(QVariant::Font, "a");
        QtVariantProperty *b = manager.addProperty(QVariant::Font, "b");
        browser.addProperty(a);
        browser.addProperty(b);
        const QList<QtFontEditWidget2 *> panels = browser.findChildren<QtFontEditWidget2 *>();
        // Two font properties in the browser give two panels.
        QCOMPARE(panels.size(), 2);

        AppTranslation::instance()->load("fr");
        // Only property a is retranslated, so exactly one panel shows the new label; sorting makes
        // the comparison independent of the order of findChildren.
        manager.retranslateProperty(a);
        QStringList labels;
        for (QtFontEditWidget2 *panel : panels)
            labels << panel->familyLabel()->text();
        labels.sort();
        QCOMPARE(labels, QStringList({"Famille", "Family"}));
        // Restores the untranslated text and the real program folder for later tests.
        AppTranslation::instance()->load("none");
        AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
    }

    void characterEditor()
    {
        QtCharEdit edit;
        QSignalSpy changed(&edit, &QtCharEdit::valueChanged);
        // None of these keys may change the value while it is empty.
        for (int key : {int(Qt::Key_Shift), int(Qt::Key_Control), int(Qt::Key_Alt),
                        int(Qt::Key_Meta), int(Qt::Key_Super_L), int(Qt::Key_Return),
                        int(Qt::Key_F5), int(Qt::Key_Backspace), int(Qt::Key_Delete)})
            QTest::keyClick(&edit, Qt::Key(key));
        QKeyEvent twoChars(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "ab");
        // A key event carrying two characters is ignored.
        QApplication::sendEvent(&edit, &twoChars);
        QCOMPARE(changed.count(), 0);
        QTest::keyClicks(&edit, "AA");
        // The first A writes once; the second is the same character and writes nothing.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(edit.value(), QChar('A'));
        QCOMPARE(edit.findChild<QLineEdit *>()->text(), QString("A"));

        // Invoked by name as a slot; clearing empties both the value and the line edit, with one
        // more signal.
        QMetaObject::invokeMethod(&edit, "slotClearChar");
        QCOMPARE(changed.count(), 2);
        QVERIFY(edit.value().isNull());
        QVERIFY(edit.findChild<QLineEdit *>()->text().isEmpty());

        // No shortcut fires while it has the keys.
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier);
        QApplication::sendEvent(&edit, &override);
        // Accepting the override sends Ctrl+S to the edit instead of to any shortcut.
        QVERIFY(override.isAccepted());
    }

    void dateEditorFollowsTheRange()
    {
        Rig<QtDatePropertyManager, QtDateEditFactory> rig;
        rig.manager.setRange(rig.property, QDate(2020, 1, 1), QDate(2030, 12, 31));
        rig.manager.setValue(rig.property, QDate(2025, 6, 1));
        auto *editor = rig.open<QDateEdit>();
        QVERIFY(editor->calendarPopup());
        QCOMPARE(editor->minimumDate(), QDate(2020, 1, 1));
        QSignalSpy written(&rig.manager, &QtDatePropertyManager::valueChanged);
        QSignalSpy shown(editor, &QDateEdit::dateChanged);
        // Lowering the maximum below 2025-06-01 moves the editor's bound and clamps its date to
        // the new maximum.
        rig.manager.setMaximum(rig.property, QDate(2024, 1, 1));
        QCOMPARE(editor->maximumDate(), QDate(2024, 1, 1));
        QCOMPARE(editor->date(), QDate(2024, 1, 1));
        QCOMPARE(written.count(), 1); // the manager's own bounding, not an echo
        // The editor's date moves without dateChanged firing, so the clamp does not come back as
        // an edit.
        QCOMPARE(shown.count(), 0);
    }

    void cursorEditorsShareOneList()
    {
        Rig<QtCursorPropertyManager, QtCursorEditorFactory> rig;
        rig.manager.setValue(rig.property, QCursor(Qt::WaitCursor));
        // No internal property exists until an editor is open.
        QVERIFY(!rig.factory.internalProperty(rig.property));
        auto *first = rig.open<QComboBox>();
        auto *second = rig.open<QComboBox>();
        QVERIFY(first && second);
        // Both editors share the one internal property.
        QVERIFY(rig.factory.internalProperty(rig.property));
        QCOMPARE(first->currentText(), QtCursorShapeTable::instance()->shapeName(QCursor(Qt::WaitCursor)));
        delete first;
        // It stays while any editor remains and goes with the last one.
        QVERIFY(rig.factory.internalProperty(rig.property));
        delete second;
        QVERIFY(!rig.factory.internalProperty(rig.property));
        rig.manager.setValue(rig.property, QCursor(Qt::CrossCursor));
        auto *third = rig.open<QComboBox>();
        // An editor opened later shows the value set while none was open.
        QCOMPARE(third->currentText(), QtCursorShapeTable::instance()->shapeName(QCursor(Qt::CrossCursor)));
    }

    void enumerationListIcons()
    {
        Rig<QtEnumPropertyManager, QtEnumEditorFactory> rig;
        QIcon icon;
        QPixmap small(16, 16), large(32, 32);
        small.fill(Qt::red);
        large.fill(Qt::red);
        icon.addPixmap(small);
        icon.addPixmap(large);
        rig.manager.setEnumNames(rig.property, {"a", "b"});
        rig.manager.setEnumIcons(rig.property, {{0, icon}});
        auto *box = rig.open<QComboBox>();
        // The icon holds 16 and 32 pixel sizes, and the list takes 32 by 32, the larger one.
        QCOMPARE(box->iconSize(), QSize(32, 32));
        QVERIFY(!box->itemIcon(0).isNull());
        // New icons alone do not reach the open list; new names do.
        rig.manager.setEnumIcons(rig.property, {});
        QVERIFY(!box->itemIcon(0).isNull());
        rig.manager.setEnumNames(rig.property, {"x", "y", "z"});
        QCOMPARE(box->count(), 3);
        // Three new names rebuild the list, which then takes the cleared icon table, so item 0 has
        // none.
        QVERIFY(box->itemIcon(0).isNull());
    }

    // Showing properties makes editors and fills them: none of that may
    // come back as an edit (selecting an item must not push one).
    void fillingEditorsWritesNothingBack()
    {
        QtVariantPropertyManager manager;
        QtVariantEditorFactory factory;
        QtButtonPropertyBrowser browser;
        browser.setFactoryForManager(&manager, &factory);
        // An uninstalled family with a pixel size and overline, like the other values below, has a
        // shown form that can differ from the stored one.
        QFont pixels("No Such Family Here");
        pixels.setPixelSize(17);
        pixels.setOverline(true);
        const QList<QPair<int, QVariant>> values = {
            {QtVariantPropertyManager::RotatePropertyType, 45.333},
            {QVariant::Font, pixels},
            {QVariant::Color, QColor(1, 2, 3, 4)},
            {QVariant::Double, 1.23456},
            {QVariant::PointF, QPointF(1.23456, 2)},
            {QVariant::SizePolicy, QVariant::fromValue(QSizePolicy(QSizePolicy::Ignored,
                                                                   QSizePolicy::Expanding))},
            {QVariant::Locale, QLocale(QLocale::German, QLocale::Switzerland)},
            {QVariant::DateTime, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678))},
            {QtVariantPropertyManager::FileNamePropertyType, "/no/such/file.png"},
        };
        QList<QtVariantProperty *> properties;
        for (const auto &v : values) {
            QtVariantProperty *p = manager.addProperty(v.first, "p");
            p->setValue(v.second);
            properties << p;
        }
        // Listens only after the values are stored, so only writes caused by the browser are
        // counted.
        QSignalSpy changed(&manager, &QtVariantPropertyManager::valueChanged);
        for (QtVariantProperty *p : properties) {
            QtBrowserItem *item = browser.addProperty(p);
            // Expanded so that editors for subproperties are made and filled too.
            browser.setExpanded(item, true);
        }
        browser.show();
        // Runs pending events so that deferred filling happens before the count.
        QTest::qWait(0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(properties.at(0)->value(), QVariant(45.333));
        // Both the rotation angle and the pixel size survive unchanged.
        QCOMPARE(properties.at(1)->value().value<QFont>().pixelSize(), 17);
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserWidgets)
#include "tst_propertybrowser_widgets.moc"
