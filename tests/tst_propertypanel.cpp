/*
 * A Qt test suite for PropertyController, the panel that shows and edits the properties of
 * whatever is selected on a DrawScene card side. Each test builds a Side, which holds the scene,
 * its undo stack and a panel that refreshes whenever the selection or an item's properties change.
 * It adds items through Side, selects them and refreshes the panel once. Then it reads the panel's
 * groups, rows, attributes and enabled or visible state, or sets a row's value as the user would
 * and checks the item properties and the stack's count and texts. initTestCase points AppSettings
 * at a temporary program folder holding a small German table and sets millimetres, and the tests
 * that switch unit or language set them back. UiPrompt's history stands in for dialogs, so
 * refusals and file dialogs are checked by counting and reading recorded requests.
 */
#include "support/TestHarness.h"

#include "propertypanel/PropertyController.h"

#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "propertybrowser/QtVariantPropertyManager.h"

#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "items/ItemOps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "propertybrowser/QtEnumButtonWidget.h"
#include "propertybrowser/QtFileNameWidget.h"
#include "propertybrowser/QtFontEditWidget2.h"
#include "propertypanel/PropertyControllerPrivate.h"
#include "items/PictureData.h"
#include "support/PictureFiles.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using VM = QtVariantPropertyManager;

// A card side with its undo stack and a panel that, like the main window,
// shows the side again whenever its selection or an item's properties
// change.
struct Side
{
    // Declared first, so it is built before the scene that receives its address and destroyed
    // after both the scene and the panel.
    QUndoStack stack;
    DrawScene scene;
    PropertyController panel;
    // Filled from the scene rect once the card side is set; a track item keeps its address, so it
    // must live as long as the Side.
    QRectF cardRect;

    Side()
    {
        // The side is set before updateCardRect and before the rect is read, so cardRect matches
        // the side in use.
        scene.setCardSide(1);
        scene.updateCardRect();
        // With the stack attached, panel edits push commands here, and the tests count them or
        // read their texts.
        scene.setUndoStack(&stack);
        cardRect = scene.sceneRect();
        // Both connections use the panel as context object, so they are dropped when the panel
        // goes. The lambdas capture this, which the Side outlives.
        QObject::connect(&scene, &DrawScene::itemPropertieschanged, &panel,
                         [this] { panel.updateProperties(&scene); });
        QObject::connect(&scene, &QGraphicsScene::selectionChanged, &panel,
                         [this] { panel.updateProperties(&scene); });
    }
    // The destructor body runs before any member is destroyed, so the stack is emptied while the
    // scene and its items still exist.
    ~Side() { stack.clear(); }

    // The scene takes the item, and every item is then moved to (200, 200), so each starts at the
    // same position whatever its size.
    template<class Item>
    Item *add(Item *item)
    {
        scene.addItem(item);
        item->setItemPos(QPointF(200, 200));
        return item;
    }
    GraphicsSimpleTextItem *text() { return add(new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false)); }
    GraphicsPixmapItem *picture() { return add(new GraphicsPixmapItem(QRect(0, 0, 100, 100))); }
    GraphicsBarCodeItem *barcode(bool is2D) { return add(new GraphicsBarCodeItem(QRect(0, 0, 200, 100), is2D)); }
    GraphicsRectItem *rect() { return add(new GraphicsRectItem(QRect(0, 0, 80, 40), false)); }
    GraphicsPrintBlockItem *block() { return add(new GraphicsPrintBlockItem(QRect(0, 0, 80, 40))); }
    // Unlike the others, a track bypasses add: it gets no setItemPos call and is built against the
    // Side's cardRect by address.
    GraphicsMagTrackItem *track()
    {
        auto *item = new GraphicsMagTrackItem(&cardRect, GraphicsMagTrackItem::track1);
        scene.addItem(item);
        return item;
    }

    // With the scene's signals blocked, neither clearSelection nor the setSelected calls trigger
    // the connected refresh. The panel is refreshed exactly once, with the final selection. An
    // empty list leaves nothing selected, so the panel shows the card.
    void select(const QList<QGraphicsItem *> &items)
    {
        const QSignalBlocker blocker(&scene);
        scene.clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
        panel.updateProperties(&scene);
    }

    // A row returned by the panel is treated as a QtVariantProperty. A missing row comes back as a
    // null pointer.
    QtVariantProperty *row(const QString &group, const QString &name) const
    {
        return static_cast<QtVariantProperty *>(panel.row(group, name));
    }
    // Returns captions (propertyName), not the keys used by row(), in the group's order. Hidden
    // rows are skipped. An unknown group gives an empty list.
    QStringList visibleRows(const QString &group) const
    {
        QStringList names;
        QtProperty *groupProperty = panel.groupProperty(group);
        if (!groupProperty)
            return names;
        for (QtProperty *sub : groupProperty->subProperties()) {
            if (sub->isVisible())
                names << sub->propertyName();
        }
        return names;
    }
    // A missing row reads as disabled here and as hidden in visible(), so the negative checks pass
    // for rows a kind never creates.
    bool enabled(const QString &group, const QString &name) const
    {
        QtProperty *r = panel.row(group, name);
        return r && r->isEnabled();
    }
    bool visible(const QString &group, const QString &name) const
    {
        QtProperty *r = panel.row(group, name);
        return r && r->isVisible();
    }
    // Sets a row as the user would (through the editing manager).
    void edit(const QString &group, const QString &name, const QVariant &value)
    {
        // Going through the variant property runs the manager's change path, as a user edit would.
        // The row must exist, because the result of row() is dereferenced without a check.
        row(group, name)->setValue(value);
    }
    // The editor widget of a row, or the first widget of the class inside it.
    QWidget *editor(const QString &group, const QString &name, const char *className) const
    {
        // The first browser item showing the row is used. The editor can be null when no widget
        // exists for it, for example while its group is closed.
        const QList<QtBrowserItem *> items = panel.browser()->items(panel.row(group, name));
        QWidget *editor = items.isEmpty() ? nullptr : panel.browser()->editor(items.first());
        if (!editor || editor->inherits(className))
            return editor;
        // findChildren searches recursively, so a QSpinBox inside a composite editor is found. The
        // first match in child order wins, and null is returned if none inherits the class.
        for (QWidget *child : editor->findChildren<QWidget *>()) {
            if (child->inherits(className))
                return child;
        }
        return nullptr;
    }
    bool expanded(const QString &group) const
    {
        // Gives false when the group is unknown or has no top-level browser item.
        QtBrowserItem *item = panel.browser()->topLevelItem(panel.groupProperty(group));
        return item && panel.browser()->isExpanded(item);
    }
};

// Solid RGB32 images whose size and pixel colour later identify which file's picture an item
// shows.
QImage filled(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// The property panel: which groups and rows a selection shows, their
// captions and attributes, the rules, and the way from an edit to one undo
// step.
class TestPropertyPanel : public QObject
{
    Q_OBJECT

    QString m_programDir;

private slots:
    void initTestCase()
    {
        // The program folder must be set before any translation is loaded, because load("de") and
        // load("de_de") look under its translations folder.
        m_programDir = TestHarness::makeFolder("program");
        AppSettings::instance()->appDirPath = m_programDir;
        // A small table in "English = German" lines, which unitAndLanguage later uses to check a
        // live retranslation.
        TestHarness::writeFile(m_programDir + "/translations/de.dat",
                               "Basic = Grundlagen\nLine color = Linienfarbe\nNone = Keine\n"
                               "Width = Breite\nOpacity = Deckkraft\n");
        // Millimetres are the baseline: several tests expect the " mm" suffix, and the tests that
        // change unit set MM back at the end.
        AppUnit::setUnit(AppUnit::MM);
    }

    // An item keeps a name: an emptied name is told and not taken (a
    // document would name the item anew), a changed one is an undo step.
    void emptyObjectNameIsRefused()
    {
        Side s;
        GraphicsSimpleTextItem *text = s.text();
        text->setObjectName("Logo");
        s.select({text});
        // Clearing first makes the expected count exactly the one refusal prompt this edit
        // produces.
        UiPrompt::clearHistory();
        s.edit("Basic", "objectName", QString());
        QCOMPARE(text->objectName(), QStringLiteral("Logo"));
        QCOMPARE(s.stack.count(), 0);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Object name"));
        // The row is read back only after pending events are processed; it shows the kept name,
        // not the emptied one.
        QCoreApplication::processEvents();
        QCOMPARE(s.row("Basic", "objectName")->value().toString(), QStringLiteral("Logo"));

        // A single space is not empty, so it is taken unchanged, without trimming, and becomes one
        // undo step.
        s.edit("Basic", "objectName", QStringLiteral(" "));
        QCOMPARE(text->objectName(), QStringLiteral(" "));
        QCOMPARE(s.stack.count(), 1);
    }

    void cleanupTestCase()
    {
        // Loading "none" drops any table a test left loaded, and the application's own folder
        // replaces the temporary one.
        AppTranslation::instance()->load("none");
        AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
    }

    // Each kind of selection shows its groups; the marked group opens.
    void groupsOfEachSelection()
    {
        Side s;
        GraphicsSimpleTextItem *text = s.text();
        GraphicsSimpleTextItem *text2 = s.text();
        GraphicsPixmapItem *picture = s.picture();
        GraphicsBarCodeItem *barcode = s.barcode(false);
        GraphicsBarCodeItem *barcode2D = s.barcode(true);
        GraphicsRectItem *rect = s.rect();
        GraphicsPrintBlockItem *block = s.block();
        GraphicsMagTrackItem *track = s.track();
        // The group list shared by the shape row and the mixed selection; it holds two groups
        // whatever the name says.
        const QStringList basicFour = {"Basic", "Outline/Fill"};
        struct Case
        {
            const char *name;
            QList<QGraphicsItem *> selection;
            int kind;
            QStringList groups;
            QString expanded;
        };
        // Kind numbers are compared exactly as shownKind returns them. An empty expanded string
        // skips the expansion check. A track mixed with any other item gives -1 and no groups at
        // all.
        const QList<Case> cases = {
            {"nothing: the card", {}, 512, {"CardSetup"}, "CardSetup"},
            {"text", {text}, 2, {"Basic", "Outline/Fill", "Source", "Text"}, "Text"},
            {"picture", {picture}, 3, {"Basic", "Outline/Fill", "Source", "Image"}, "Source"},
            {"barcode", {barcode}, 4, {"Basic", "Outline/Fill", "Source", "Barcode"}, "Barcode"},
            {"2D barcode", {barcode2D}, 5, {"Basic", "Outline/Fill", "Source", "Barcode2D"},
             "Barcode2D"},
            {"track", {track}, 6, {"Source"}, "Source"},
            {"print block", {block}, 7, {"Basic"}, "Basic"},
            {"shape", {rect}, 1, basicFour, ""},
            {"mixed", {text, rect}, 0, basicFour, ""},
            {"with a print block", {text, text2, block}, 7, {"Basic"}, "Basic"},
            {"with a track", {text, track}, -1, {}, ""},
            {"with a track and a block", {track, block}, -1, {}, ""},
        };
        for (const Case &c : cases) {
            s.select(c.selection);
            QVERIFY2(s.panel.shownKind() == c.kind, c.name);
            QVERIFY2(s.panel.shownGroups() == c.groups, c.name);
            // Every known group must be visible exactly when the case lists it. A group the panel
            // never created (null) passes.
            for (const char *group : {"Basic", "CardSetup", "Outline/Fill", "Text", "Image",
                                         "Barcode", "Barcode2D", "Source"}) {
                QtProperty *g = s.panel.groupProperty(group);
                QVERIFY2(!g || g->isVisible() == c.groups.contains(group),
                         qPrintable(QString("%1: %2").arg(c.name, QString(group))));
            }
            if (!c.expanded.isEmpty())
                QVERIFY2(s.expanded(c.expanded), c.name);
        }
        QCOMPARE(s.stack.count(), 0); // selecting never makes a command
    }

    // The shipped German table speaks for the whole panel: with it loaded,
    // every group, row and sub-row caption, every choice that is not a fixed
    // symbol name or number, the font editor's labels and the texts the
    // editors show themselves, their dialogs included, come from it.
    void shippedGermanTableCoversThePanel()
    {
        // The shipped table is copied into the temporary program folder, so load("de_de") finds
        // the same file that is parsed here.
        QFile shipped(QStringLiteral(TOMBRA_SOURCE_DIR "/resources/translations/de_de.dat"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray bytes = shipped.readAll();
        QVERIFY(TestHarness::writeFile(m_programDir + "/translations/de_de.dat", bytes));
        // readAll left the file at its end, so it is rewound before readTable parses it again.
        shipped.seek(0);
        const QMap<QString, QString> table = AppTranslation::readTable(&shipped);
        QSet<QString> german;
        // Only the table's values, the German side, are collected, and any caption found among
        // them counts as translated.
        for (const QString &value : table)
            german.insert(value);
        AppTranslation::instance()->load("de_de");

        Side s;
        const QList<QGraphicsItem *> items = {s.text(), s.picture(), s.barcode(false), s.barcode(true),
                                              s.rect(), s.block(), s.track()};
        // Symbol names, check-digit schemes, sizes, date formats, axes and
        // colour channels read the same in every language.
        const QStringList fixedSubRows = {"X", "Y", "YMC", "K"};
        // Row keys whose choices are skipped; the name tested is the last path section, which is
        // the row key for a top-level row.
        const QStringList fixedChoiceRows = {"dateFormat", "black", "pdf417mode", "HIBCmode", "barcodeType", "barcodeType2D", "MSIPlesseyCheckDigit",
                                             "checkDigitMod43", "checkDigitMod11", "checkDigitMod16",
                                             "penstyle", "qrcodesize", "microqrsize", "AztecSize",
                                             "datamatrixSize", "pdf417col", "microPdf417col",
                                             "codablockrows", "codablockcols", "maxicodeMode"};
        QStringList english;
        // Reports text whose trimmed form is no German value, tagged with its path; for example
        // "Basic/black=" names a choice of the black row.
        auto check = [&](const QString &where, const QString &text) {
            if (!german.contains(text.trimmed()))
                english << QStringLiteral("%1: \"%2\"").arg(where, text);
        };
        // Walks a row and its sub-rows depth first. Hidden rows are walked too, because rows are
        // taken from the full key list, not from what is visible.
        std::function<void(const QString &, QtProperty *)> walk = [&](const QString &where, QtProperty *p) {
            if (!fixedSubRows.contains(p->propertyName()))
                check(where, p->propertyName());
            auto *row = static_cast<QtVariantProperty *>(p);
            const QString name = where.section(QLatin1Char('/'), -1);
            if (!fixedChoiceRows.contains(name)) {
                for (const QString &choice : row->attributeValue("enumNames").toStringList()) {
                    // Empty choices, such as drawn line styles, and pure numbers like "2" are not
                    // checked; "YMC+K" is excluded by value.
                    bool number = false;
                    choice.toInt(&number);
                    if (!choice.isEmpty() && !number && choice != QLatin1String("YMC+K"))
                        check(where + "=", choice);
                }
            }
            for (QtProperty *sub : p->subProperties())
                walk(where + "/" + sub->propertyName(), sub);
        };
        // A null entry stands for an empty selection, so the card's CardSetup group is checked as
        // well.
        for (QGraphicsItem *item : items + QList<QGraphicsItem *>{nullptr}) {
            s.select(item ? QList<QGraphicsItem *>{item} : QList<QGraphicsItem *>{});
            for (const QString &group : s.panel.shownGroups()) {
                QtProperty *g = s.panel.groupProperty(group);
                check(group, g->propertyName());
                // Keys that a kind does not create give no row and are skipped.
                for (const QString &name : PropertyControllerPrivate::groupPropertyNames(group)) {
                    if (QtProperty *r = s.panel.row(group, name))
                        walk(group + "/" + name, r);
                }
            }
        }
        // The editors' own texts: check boxes and buttons, special values,
        // and the dialogs they open, with the names of the file types.
        const auto hasWord = [](const QString &text) {
            // More than one letter counts as a word: "..." has none and "X" one, so both are
            // skipped, while "Auto" is checked.
            return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }) > 1;
        };
        std::function<void(const QString &, QtProperty *)> walkEditors = [&](const QString &where, QtProperty *p) {
            // A property can be shown by several browser items, and each editor that exists is
            // inspected.
            for (QtBrowserItem *shown : s.panel.browser()->items(p)) {
                QWidget *editor = s.panel.browser()->editor(shown);
                if (!editor || qobject_cast<QtEnumButtonWidget *>(editor))
                    continue; // picture buttons carry the choices, checked above
                // The editor itself is added in front of its descendants, so a top-level button or
                // spin box is checked too.
                QList<QWidget *> widgets = editor->findChildren<QWidget *>();
                widgets.prepend(editor);
                for (QWidget *widget : widgets) {
                    auto *button = qobject_cast<QAbstractButton *>(widget);
                    if (button && hasWord(button->text()))
                        check(where + " button", button->text());
                    auto *spin = qobject_cast<QAbstractSpinBox *>(widget);
                    if (spin && !spin->specialValueText().isEmpty())
                        check(where + " special value", spin->specialValueText());
                }
                if (auto *file = qobject_cast<QtFileNameWidget *>(editor)) {
                    // The two dialog types the file rows use, 1 for a file and 2 for a folder, as
                    // rowsCaptionsAndAttributes checks.
                    for (int type : {1, 2}) {
                        UiPrompt::clearHistory();
                        file->setDialogType(type);
                        // The slot is called by name. Its dialog request lands in UiPrompt's
                        // history, which must then hold exactly one entry.
                        QVERIFY(QMetaObject::invokeMethod(file, "buttonClicked"));
                        QCOMPARE(UiPrompt::history().size(), 1);
                        const UiPrompt::Request asked = UiPrompt::lastRequest();
                        check(where + " dialog", asked.title);
                        // Filter entries are split on ";;" and cut before "(", so for "Images
                        // (*.png);;All files (*)" the texts "Images " and "All files " are checked
                        // after trimming.
                        for (const QString &entry : asked.filter.split(";;", Qt::SkipEmptyParts))
                            check(where + " file types", entry.section(QLatin1Char('('), 0, 0));
                    }
                }
            }
            for (QtProperty *sub : p->subProperties())
                walkEditors(where + "/" + sub->propertyName(), sub);
        };
        for (QGraphicsItem *item : items + QList<QGraphicsItem *>{nullptr}) {
            s.select(item ? QList<QGraphicsItem *>{item} : QList<QGraphicsItem *>{});
            for (const QString &group : s.panel.shownGroups()) {
                for (const QString &name : PropertyControllerPrivate::groupPropertyNames(group)) {
                    if (QtProperty *r = s.panel.row(group, name))
                        walkEditors(group + "/" + name, r);
                }
            }
        }

        // The first item is the text item, whose Text group holds the font editor searched for
        // below.
        s.select({items.first()});
        auto *font = s.panel.browser()->findChild<QtFontEditWidget2 *>();
        QVERIFY(font);
        for (QLabel *label : font->findChildren<QLabel *>())
            check("font editor", label->text());
        for (QAbstractButton *button : font->findChildren<QAbstractButton *>())
            check("font editor", button->toolTip().isEmpty() ? button->text() : button->toolTip());
        // The table is unloaded before the final check, so a failure here does not leave German
        // loaded for later tests.
        AppTranslation::instance()->load("none");
        // The same text reached from several items or editors is reported once.
        english.removeDuplicates();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(", "))));
    }

    // The wheel turned over an editor without the keyboard focus scrolls the
    // panel and leaves the item alone; with the focus it edits, one step on
    // the undo stack per notch. The wheel is the window system's, so that
    // focus by wheel takes part as it does for an operator: it reaches the
    // widget under the pointer as a spontaneous event.
    void wheelEditsOnlyTheFocusedEditor_data()
    {
        // Each row names a panel row, the editor class to send the wheel to, a start value and
        // whether the editor holds focus.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<bool>("focused");
        // Start values are written to the item before it is selected; an invalid QVariant keeps
        // the item's own value. For opacity, 50 lies inside the 0 to 100 range checked elsewhere,
        // so one notch either way changes it.
        const struct
        {
            const char *row, *group, *name, *className;
            QVariant start;
        } rows[] = {
            {"combo box", "Outline/Fill", "pencapstyle", "QComboBox", 0},
            {"spin box", "Basic", "opacity", "QSpinBox", 50},
            {"double spin box", "Basic", "widthU", "QDoubleSpinBox", QVariant()},
            {"slider", "Basic", "opacity", "QSlider", 50},
        };
        for (const auto &r : rows) {
            for (bool focused : {false, true}) {
                // Each editor gives two rows, for example "spin box, unfocused" and "spin box,
                // focused".
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(r.row),
                                                                      focused ? "focused" : "unfocused")))
                    << QString::fromLatin1(r.group) << QString::fromLatin1(r.name)
                    << QString::fromLatin1(r.className) << r.start << focused;
            }
        }
    }

    void wheelEditsOnlyTheFocusedEditor()
    {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QVariant, start);
        QFETCH(bool, focused);
        Side s;
        GraphicsRectItem *rect = s.rect();
        // The property is set before selection, so the panel shows the start value from the
        // beginning.
        if (start.isValid())
            rect->setProperty(qPrintable(name), start);
        s.select({rect});
        // Both groups are opened, so their editors exist and can be found and scrolled to.
        for (const char *open : {"Basic", "Outline/Fill"})
            s.panel.browser()->setExpanded(s.panel.browser()->topLevelItem(s.panel.groupProperty(open)), true);
        // The small size keeps the content taller than the viewport, so the scroll bar has a
        // range.
        s.panel.resize(360, 260);
        s.panel.show();
        // Activation must be waited for, because setFocus and hasFocus only behave as expected in
        // an active window.
        QApplication::setActiveWindow(&s.panel);
        QVERIFY(QTest::qWaitForWindowActive(&s.panel));

        QWidget *target = s.editor(group, name, qPrintable(className));
        QVERIFY(target);
        auto *area = s.panel.findChild<QScrollArea *>();
        // The target is scrolled into view. The check that follows requires the bar to be short of
        // its maximum, so a downward notch can still scroll.
        area->ensureWidgetVisible(target);
        QCoreApplication::processEvents();
        QScrollBar *bar = area->verticalScrollBar();
        QVERIFY(bar->value() < bar->maximum());
        // Without focus, any focused widget is cleared, so the editor can only gain focus from the
        // wheel itself.
        if (focused)
            target->setFocus(Qt::TabFocusReason);
        else if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        QCOMPARE(target->hasFocus(), focused);

        const QVariant before = rect->property(qPrintable(name));
        const int steps = s.stack.count();
        const int scrolled = bar->value();
        // The widget under the editor's centre may be a child such as a spin box's line edit, so
        // the event goes to whatever the pointer is actually over.
        const QPoint global = target->mapToGlobal(target->rect().center());
        QWidget *under = s.panel.childAt(s.panel.mapFromGlobal(global));
        QVERIFY(under == target || target->isAncestorOf(under));
        // One notch downward: angle delta (0, -120), no buttons or modifiers, no scroll phase, not
        // inverted.
        QWheelEvent wheel(under->mapFromGlobal(global), global, QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marking the event spontaneous makes Qt treat it as coming from the window system, so
        // wheel focus applies as for a real mouse.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // notify goes through the application's event filters, then to the widget; unhandled wheel
        // events propagate to parents, and the scroll area among them.
        qApp->notify(under, &wheel);
        QCoreApplication::processEvents();

        // With focus, the item changes and exactly one command is pushed. Without it, the item,
        // stack and focus stay as they were and the bar has moved down.
        if (focused) {
            QVERIFY(rect->property(qPrintable(name)) != before);
            QCOMPARE(s.stack.count(), steps + 1);
        } else {
            QCOMPARE(rect->property(qPrintable(name)), before);
            QCOMPARE(s.stack.count(), steps);
            QVERIFY(!target->hasFocus());
            QVERIFY2(bar->value() > scrolled, "the panel did not scroll");
        }
    }

    // The picture rows show pictures for every choice, "None" included, at
    // a size where the nine text alignments read apart: the ink of each
    // sits clearly higher or lower, further left or right than its
    // neighbours'.
    void choicePicturesReadApart()
    {
        Side s;
        s.select({s.text()});
        // The picture editors whose first choice has the tip.
        auto editorsOf = [&s](const QString &firstTip) {
            QList<QtEnumButtonWidget *> found;
            for (auto *editor : s.panel.browser()->findChildren<QtEnumButtonWidget *>()) {
                QAbstractButton *first = editor->buttonGroup()->button(0);
                if (first && first->toolTip() == firstTip)
                    found << editor;
            }
            return found;
        };
        const QList<QtEnumButtonWidget *> withNone = editorsOf("None");
        QCOMPARE(withNone.size(), 2); // shape and line type
        // Every choice of the two editors with "None" and of the alignment editor must carry an
        // icon; the failure message names the tooltip.
        for (QtEnumButtonWidget *editor : withNone + editorsOf("Align item to the top-left edge")) {
            for (QAbstractButton *button : editor->buttonGroup()->buttons())
                QVERIFY2(!button->icon().isNull(), qPrintable(button->toolTip()));
        }

        // The ink's centre of each alignment picture as the button shows it.
        QCOMPARE(editorsOf("Align item to the top-left edge").size(), 1);
        const QList<QAbstractButton *> align =
            editorsOf("Align item to the top-left edge").first()->buttonGroup()->buttons();
        QCOMPARE(align.size(), 9);
        QVector<QPointF> centres;
        for (QAbstractButton *button : align) {
            // The icon is rendered at the button's own icon size and converted to ARGB32, so alpha
            // can be read in every pixel.
            const QImage image = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
            double sum = 0, x = 0, y = 0;
            for (int row = 0; row < image.height(); ++row) {
                for (int col = 0; col < image.width(); ++col) {
                    const QRgb pixel = image.pixel(col, row);
                    // Ink is opacity times darkness: opaque black gives 1.0, opaque white gives 0,
                    // and black at alpha 128 gives about 0.5.
                    const double ink = qAlpha(pixel) / 255.0 * (255 - qGray(pixel)) / 255.0;
                    sum += ink;
                    x += ink * col;
                    y += ink * row;
                }
            }
            // A blank icon would divide by zero, so some ink is required before the weighted
            // centre (x / sum, y / sum) is taken.
            QVERIFY(sum > 0);
            centres << QPointF(x / sum, y / sum);
        }
        // Choices in rows of three: top, middle, bottom; left, centre, right.
        for (int i = 0; i < 9; ++i) {
            if (i % 3 < 2)
                QVERIFY2(centres[i + 1].x() - centres[i].x() >= 2.5,
                         qPrintable(QStringLiteral("%1 / %2").arg(align[i]->toolTip(), align[i + 1]->toolTip())));
            if (i < 6)
                QVERIFY2(centres[i + 3].y() - centres[i].y() >= 2.5,
                         qPrintable(QStringLiteral("%1 / %2").arg(align[i]->toolTip(), align[i + 3]->toolTip())));
        }
    }

    void rowsCaptionsAndAttributes()
    {
        Side s;
        GraphicsSimpleTextItem *text = s.text();
        s.select({text});
        // The group key "Outline/Fill" differs from its caption, which has spaces around the
        // slash.
        QCOMPARE(s.panel.groupProperty("Outline/Fill")->propertyName(), QString("Outline / Fill"));
        // visibleRows gives captions, so these are display texts, while row() lookups use keys
        // such as "objectName".
        QCOMPARE(s.visibleRows("Basic"),
                 QStringList({"Object name", "Lock", "Print", "Black Mode", "Opacity", "Position",
                              "Width", "Height", "Flip horizontal", "Flip vertical", "Rotation"}));
        QCOMPARE(s.visibleRows("Text"), QStringList({"Text color", "Font", "Word Wrap",
                                                     "Letter spacing", "Alignment", "Line type"}));

        const VM *m = s.panel.manager();
        struct Expect
        {
            const char *group, *name;
            int type;
            QMap<QString, QVariant> attributes;
        };
        // Types are compared as manager type ids. Each listed attribute must equal its QVariant
        // exactly, so 0 and 0.0 differ.
        const QList<Expect> expected = {
            {"Basic", "opacity", VM::IntSliderPropertyType, {{"minimum", 0}, {"maximum", 100}}},
            {"Basic", "angle", VM::RotatePropertyType, {}},
            {"Basic", "leftTop", QVariant::PointF,
             {{"suffix", " mm"}, {"singleStep", 0.1}, {"decimals", 2}}},
            {"Basic", "widthU", QVariant::Double, {{"suffix", " mm"}, {"decimals", 2}}},
            {"Outline/Fill", "penWidth", QVariant::Double, {{"minimum", 0.0}}},
            {"Text", "textAlign", VM::EnumButtonPropertyType, {{"btnPerRow", 3}}},
            {"Source", "dateFormat", VM::StringListPropertyType,
             {{"enumNames", text->property("dateFormatList")}}},
        };
        for (const Expect &e : expected) {
            QtProperty *r = s.row(e.group, e.name);
            QVERIFY2(r, e.name);
            QVERIFY2(m->propertyType(r) == e.type, e.name);
            for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it)
                QVERIFY2(m->attributeValue(r, it.key()) == it.value(),
                         qPrintable(QString("%1 %2").arg(e.name, it.key())));
        }
        // Nine alignment choices, laid out three per row by the btnPerRow attribute above.
        QCOMPARE(s.row("Text", "textAlign")->attributeValue("enumNames").toStringList().size(), 9);

        // Choices carry their captions; the drawn line styles have none.
        const QStringList styles = s.row("Outline/Fill", "penstyle")->attributeValue("enumNames").toStringList();
        QCOMPARE(styles.first(), QString("None"));
        QVERIFY(styles.at(1).isEmpty());
        // Every choice, captionless ones included, has an icon, so the icon map matches the name
        // list in size.
        QCOMPARE(s.row("Outline/Fill", "penstyle")->attributeValue("enumIcons").value<QtIconMap>().size(),
                 styles.size());
        QCOMPARE(s.row("Basic", "black")->attributeValue("enumNames").toStringList(),
                 QStringList({"YMC", "K", "YMC+K"}));

        // Lists that only feed choices: hidden, disabled, no value of their own.
        QtProperty *formats = s.row("Source", "dateFormatList");
        // A row that only feeds another row's choices is present but hidden and disabled, and its
        // value text reads as an unknown type.
        QVERIFY(formats && !formats->isVisible() && !formats->isEnabled());
        QCOMPARE(formats->valueText(), QString("< Unknown Type >"));

        // The picture's file rows: a file, and a folder for the folder row.
        GraphicsPixmapItem *picture = s.picture();
        s.select({picture});
        // The two file rows differ only in the dialogType attribute, 1 for the file and 2 for the
        // folder.
        QCOMPARE(m->propertyType(s.row("Source", "filename")), int(VM::FileNamePropertyType));
        QCOMPARE(s.row("Source", "filefolder")->attributeValue("dialogType"), QVariant(2));
        QCOMPARE(s.row("Source", "filename")->attributeValue("dialogType"), QVariant(1));

        GraphicsBarCodeItem *barcode = s.barcode(false);
        s.select({barcode});
        QtVariantProperty *xScale = s.row("Barcode", "xScale");
        // QDoubleSpinBox shows its special value text when the value equals the minimum, so an
        // xScale of 0.0 reads "Auto".
        QCOMPARE(xScale->attributeValue("specialValueText"), QVariant("Auto"));
        QCOMPARE(xScale->attributeValue("minimum"), QVariant(0.0));
        // This suffix is in units of X, not of the unit setting; unitAndLanguage checks that it
        // survives a unit change.
        QCOMPARE(s.row("Barcode", "whiteSpaceWidth")->attributeValue("suffix"), QVariant(" X"));
        const QStringList symbologies = s.row("Barcode", "barcodeType")->attributeValue("enumNames").toStringList();
        QVERIFY(symbologies.contains("Code 39 (ISO 16388)"));
        // Selecting and reading rows never pushes a command.
        QCOMPARE(s.stack.count(), 0);
    }

    void basicAndOutlineRules()
    {
        Side s;
        GraphicsPrintBlockItem *block = s.block();
        s.select({block});
        // A print block shows only five Basic rows, none for printing, opacity, rotation or
        // mirroring.
        QCOMPARE(s.visibleRows("Basic"),
                 QStringList({"Object name", "Lock", "Position", "Width", "Height"}));
        GraphicsPixmapItem *picture = s.picture();
        // The property is set before selection, so the background rows start disabled.
        picture->setProperty("removeBg", false);
        s.select({picture});
        QVERIFY(!s.visible("Basic", "black"));
        QVERIFY(s.visible("Basic", "angle"));
        QVERIFY(!s.enabled("Image", "bgColor") && !s.enabled("Image", "bgColorRange"));
        s.edit("Image", "removeBg", true);
        QVERIFY(s.enabled("Image", "bgColor") && s.enabled("Image", "bgColorRange"));

        // Locking disables position (its X and Y rows too), size, rotation
        // and the mirrors at once; unlocking enables them again.
        const auto rowsOpen = [&s](bool open) {
            for (const char *name : {"leftTop", "widthU", "heightU", "angle", "horflip", "verflip"}) {
                if (s.enabled("Basic", name) != open)
                    return QString::fromLatin1(name);
            }
            for (QtProperty *part : s.panel.row("Basic", "leftTop")->subProperties()) {
                if (part->isEnabled() != open)
                    return part->propertyName();
            }
            return QString();
        };
        s.edit("Basic", "islock", true);
        // The edit reaches the item, and then every listed row and both Position sub-rows turn
        // disabled.
        QVERIFY(picture->property("islock").toBool());
        QCOMPARE(rowsOpen(false), QString());
        s.edit("Basic", "islock", false);
        QCOMPARE(rowsOpen(true), QString());

        // A frame of a text item: the radii only for a round rectangle; a
        // lone rectangle shows no frame rows.
        GraphicsSimpleTextItem *text = s.text();
        s.select({text});
        QVERIFY(s.visible("Outline/Fill", "shapetype") && !s.visible("Outline/Fill", "shaperoundx"));
        const int before = s.stack.count();
        s.edit("Outline/Fill", "shapetype", 2); // the position of "Round rectangle shape"
        QCOMPARE(s.stack.count(), before + 1);
        // The command text is "Set " followed by the row's caption.
        QCOMPARE(s.stack.text(s.stack.count() - 1), QString("Set Shape"));
        QVERIFY(s.visible("Outline/Fill", "shaperoundx") && s.visible("Outline/Fill", "shaperoundy"));
        GraphicsRectItem *rect = s.rect();
        s.select({rect});
        // A plain rectangle has neither the shape row nor the radius rows.
        QVERIFY(!s.visible("Outline/Fill", "shapetype") && !s.visible("Outline/Fill", "shaperoundx"));
    }

    void sourceRules()
    {
        Side s;
        GraphicsSimpleTextItem *text = s.text();
        // The source properties are set before selection, since the panel reads them when it is
        // refreshed.
        text->setProperty("textSource", GraphicsItem::PrintDate);
        text->setProperty("textUpdated", GraphicsItem::beforePrint);
        s.select({text});
        QVERIFY(s.visible("Source", "dateFormat") && s.visible("Source", "textUpdated"));
        QVERIFY(!s.visible("Source", "dateTime") && !s.visible("Source", "counterStep"));
        s.edit("Source", "textUpdated", 0); // "Double clicked"
        QVERIFY(s.visible("Source", "dateTime"));
        QVERIFY(!s.visible("Source", "imageSource"));

        GraphicsPixmapItem *picture = s.picture();
        // The item's source is set directly, which is why it is selected again: the new rules only
        // show once the panel is refreshed.
        picture->setProperty("imageSource", GraphicsItem::FromDatabase);
        s.select({picture});
        QVERIFY(s.visible("Source", "dbColumn") && s.visible("Source", "filefolder"));
        QVERIFY(!s.visible("Source", "filename") && !s.visible("Source", "textSource"));
        picture->setProperty("imageSource", GraphicsItem::FromCamera);
        s.select({picture});
        QVERIFY(!s.visible("Source", "dbColumn") && !s.visible("Source", "filefolder")
                && !s.visible("Source", "filename"));
        // A camera source hides the database and file rows but shows output2Log.
        QVERIFY(s.visible("Source", "output2Log"));
    }

    void barcodeRules()
    {
        Side s;
        GraphicsBarCodeItem *barcode = s.barcode(false);
        struct Case
        {
            int symbology;
            bool hideText;
            QStringList visible, hidden;
        };
        // Symbology numbers are written to barcodeType as they stand. Each case lists rows that
        // must be visible and rows that must be hidden.
        const QList<Case> cases = {
            {8, false, {"checkDigitMod43", "hideText", "barcodefont"}, {"checkDigitMod11", "MSIPlesseyCheckDigit"}},
            {47, false, {"MSIPlesseyCheckDigit"}, {"checkDigitMod43"}},
            {40, false, {}, {"hideText", "barcodefont", "checkDigitMod43"}},
            {20, true, {"hideText"}, {"barcodefont"}},
        };
        for (const Case &c : cases) {
            barcode->setProperty("barcodeType", c.symbology);
            barcode->setProperty("hideText", c.hideText);
            // Passing through an empty selection shows the card before the barcode again, so each
            // case is read after a change of kind.
            s.select({});
            s.select({barcode});
            for (const QString &name : c.visible)
                QVERIFY2(s.visible("Barcode", name), qPrintable(QString("%1 %2").arg(c.symbology).arg(name)));
            for (const QString &name : c.hidden)
                QVERIFY2(!s.visible("Barcode", name), qPrintable(QString("%1 %2").arg(c.symbology).arg(name)));
        }

        GraphicsBarCodeItem *symbol = s.barcode(true);
        // Mode 4 hides the primary text row, and choosing index 0 shows it.
        symbol->setProperty("barcodeType2D", GraphicsBarCodeItem::MAXICODE);
        symbol->setProperty("maxicodeMode", 4);
        s.select({symbol});
        QVERIFY(s.visible("Barcode2D", "maxicodeMode") && !s.visible("Barcode2D", "maxicodePrimaryText"));
        s.edit("Barcode2D", "maxicodeMode", 0); // mode 2, the first choice
        QVERIFY(s.visible("Barcode2D", "maxicodePrimaryText"));

        symbol->setProperty("barcodeType2D", GraphicsBarCodeItem::QRCODE);
        symbol->setProperty("addLogo", false);
        s.select({});
        s.select({symbol});
        // With addLogo off, the logo path stays visible but disabled. Turning it on enables all
        // four logo rows.
        QVERIFY(s.visible("Barcode2D", "logoPath") && !s.enabled("Barcode2D", "logoPath"));
        s.edit("Barcode2D", "addLogo", true);
        for (const char *name : {"logoPath", "logoSize", "logoHorPos", "logoVerPos"})
            QVERIFY2(s.enabled("Barcode2D", name), name);
    }

    // An edit is one undo step "Set <caption>" for every selected object
    // that has the property; the same value makes none; undo gives each its
    // own old value back.
    void editsAreUndoSteps()
    {
        Side s;
        GraphicsSimpleTextItem *a = s.text();
        GraphicsSimpleTextItem *b = s.text();
        GraphicsSimpleTextItem *c = s.text();
        a->setProperty("textcolor", QColor(Qt::red));
        b->setProperty("textcolor", QColor(Qt::green));
        c->setProperty("textcolor", QColor(Qt::blue));
        s.select({a, b, c});
        // The panel shows the item selected first.
        const QVariant firstColor = a->property("textcolor");
        // Three different colours are shown as the first item's.
        QCOMPARE(s.row("Text", "textcolor")->value(), firstColor);

        s.edit("Text", "textcolor", QColor(Qt::yellow));
        QCOMPARE(s.stack.count(), 1);
        QCOMPARE(s.stack.text(0), QString("Set Text color"));
        for (auto *item : {a, b, c})
            QCOMPARE(item->property("textcolor"), QVariant(QColor(Qt::yellow)));
        // The row already holds yellow, so the manager sees no change and no second step is made.
        s.edit("Text", "textcolor", QColor(Qt::yellow));
        QCOMPARE(s.stack.count(), 1);
        s.stack.undo();
        QCOMPARE(a->property("textcolor"), QVariant(QColor(Qt::red)));
        QCOMPARE(b->property("textcolor"), QVariant(QColor(Qt::green)));
        QCOMPARE(c->property("textcolor"), QVariant(QColor(Qt::blue)));
        QCOMPARE(s.row("Text", "textcolor")->value(), firstColor);

        // The value of the first item, but not of the others: still applied.
        a->setProperty("textcolor", QColor(Qt::cyan)); // behind the panel's back
        // After the undo the row shows red, not the cyan set directly on a. The edit is therefore
        // a change to the panel and reaches all three items, a included.
        s.edit("Text", "textcolor", QColor(Qt::cyan));
        for (auto *item : {a, b, c})
            QCOMPARE(item->property("textcolor"), QVariant(QColor(Qt::cyan)));

        // Nothing selected: the card.
        s.select({});
        // Turning round edges off disables the radius row. The undo turns round edges back on in
        // the scene and the panel, and the radius row is enabled again.
        s.edit("CardSetup", "roundEdge", false);
        QVERIFY(!s.scene.roundEdge());
        QVERIFY(!s.enabled("CardSetup", "roundRadius"));
        s.stack.undo();
        QVERIFY(s.scene.roundEdge());
        QVERIFY(s.row("CardSetup", "roundEdge")->value().toBool());
        QVERIFY(s.enabled("CardSetup", "roundRadius"));
    }

    // A selection with a group: the group is no card item; it shows its own
    // properties, and an edit skips objects that lack the property.
    void groupsAndMixedSelections()
    {
        Side s;
        GraphicsRectItem *a = s.rect();
        GraphicsRectItem *b = s.rect();
        // The two rectangles are grouped and the group is added to the scene, so it can be
        // selected like any item.
        GraphicsItemGroup *group = GraphicsItemGroup::groupItems({a, b});
        s.scene.addItem(group);
        GraphicsSimpleTextItem *text = s.text();
        // The text's Position left open: its X and Y rows go with it when
        // the group hides it.
        s.select({text});
        // The Basic group and the Position row are opened, so the X and Y sub-row labels exist as
        // visible widgets.
        QtBrowserItem *basic = s.panel.browser()->topLevelItem(s.panel.groupProperty("Basic"));
        s.panel.browser()->setExpanded(basic, true);
        for (QtBrowserItem *row : basic->children()) {
            if (row->property() == s.panel.row("Basic", "leftTop"))
                s.panel.browser()->setExpanded(row, true);
        }
        // Counts labels reading "X" or "Y" that are visible within the browser, which gives 2
        // while Position is open and shown.
        auto shownAxes = [&s] {
            int n = 0;
            for (QLabel *label : s.panel.browser()->findChildren<QLabel *>())
                n += (label->text() == "X" || label->text() == "Y") && label->isVisibleTo(s.panel.browser());
            return n;
        };
        QCOMPARE(shownAxes(), 2);
        s.select({group});
        // A lone group shows kind 255, with only an object name and line and fill colour.
        QCOMPARE(s.panel.shownKind(), 255);
        QCOMPARE(shownAxes(), 0);
        QCOMPARE(s.visibleRows("Basic"), QStringList({"Object name"}));
        QCOMPARE(s.visibleRows("Outline/Fill"), QStringList({"Line color", "Fill color"}));

        // A text shown after the group gets every row it has.
        s.select({text});
        QVERIFY(s.visibleRows("Basic").contains("Position"));
        QCOMPARE(s.visibleRows("Outline/Fill").first(), QString("Shape"));

        // Text plus group is a mixed selection (kind 0), and a pen width edit goes to the text
        // only.
        s.select({text, group});
        QCOMPARE(s.panel.shownKind(), 0);
        s.edit("Outline/Fill", "penWidth", 3.0);
        QCOMPARE(text->property("penWidth").toDouble(), 3.0);
        // QObject::setProperty with a name the class does not declare adds a dynamic property. An
        // empty list therefore shows that neither the edit nor its undo wrote to the group.
        QVERIFY(group->dynamicPropertyNames().isEmpty());
        s.stack.undo();
        QVERIFY(group->dynamicPropertyNames().isEmpty());
    }

    // A value that is none of the choices selects none of them.
    void unknownEnumerationValue()
    {
        Side s;
        GraphicsSimpleTextItem *text = s.text();
        s.select({text});
        // Index 1 is the second choice, "K".
        s.edit("Basic", "black", 1);
        QCOMPARE(s.row("Basic", "black")->value(), QVariant(1));
        // 99 is none of the three choices; after a refresh the row holds -1 and shows no text.
        text->setProperty("black", 99);
        s.panel.updateProperties(&s.scene);
        QCOMPARE(s.row("Basic", "black")->value(), QVariant(-1));
        QVERIFY(s.row("Basic", "black")->valueText().isEmpty());
    }

    void pictureFileIsOneStepWithItsCrop()
    {
        Side s;
        const QString file = TestHarness::makeFolder("pictures") + "/p.png";
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        // A 40 by 20 red PNG in a fresh folder, saved to a real file so the panel can read it.
        QVERIFY(image.save(file));
        GraphicsPixmapItem *picture = s.picture();
        s.select({picture});
        const QString before = picture->property("filename").toString();
        s.edit("Source", "filename", file);
        QCOMPARE(s.stack.count(), 1);
        // This command's text is "File name", without the "Set " prefix other edits get.
        QCOMPARE(s.stack.text(0), QString("File name"));
        QCOMPARE(picture->property("filename").toString(), file);
        s.stack.undo();
        // A single undo restores the previous file name, so the file change is one command.
        QCOMPARE(picture->property("filename").toString(), before);
    }

    // The undo and redo of a new file give back the picture the step
    // replaced and the one it placed, the very bytes held (shared, not read
    // again), whatever became of the files meanwhile (the old one replaced
    // by another picture that no limit admits, the new one removed), and
    // tell nothing: a picture's file and a QR code's logo.
    void pictureFileStepsHoldTheirPictures_data()
    {
        // One column chooses between a picture item's file and a QR code's logo, run through the
        // same steps.
        QTest::addColumn<bool>("logo");
        QTest::newRow("picture") << false;
        QTest::newRow("QR code logo") << true;
    }

    void pictureFileStepsHoldTheirPictures()
    {
        QFETCH(bool, logo);
        Side s;
        const QString folder = TestHarness::makeFolder("filesteps");
        const QString oldFile = folder + "/old.png";
        const QString newFile = folder + "/new.png";
        // The red 40 by 20 picture and the blue 30 by 30 picture are told apart by size and by
        // pixel (1, 1).
        QVERIFY(filled(QSize(40, 20), Qt::red).save(oldFile));
        QVERIFY(filled(QSize(30, 30), Qt::blue).save(newFile));

        GraphicsPixmapItem *picture = logo ? nullptr : s.picture();
        GraphicsBarCodeItem *code = logo ? s.barcode(true) : nullptr;
        QGraphicsItem *item = logo ? static_cast<QGraphicsItem *>(code) : picture;
        const QString group = logo ? "Barcode2D" : "Source";
        const char *name = logo ? "logoPath" : "filename";
        QByteArray oldBytes;
        // The logo is given by path. The picture is read with its bytes and set together with
        // them, and oldBytes keeps those bytes for comparison.
        if (logo) {
            code->setProperty("barcodeType2D", GraphicsBarCodeItem::QRCODE);
            code->setProperty("addLogo", true);
            code->setProperty("logoPath", oldFile);
        } else {
            const QImage image = PictureData::readImageFile(oldFile, &oldBytes);
            picture->setImageFile(oldFile, image, oldBytes);
        }
        // What is shown, and what is held: the bytes or the picture itself.
        auto shown = [&] { return logo ? code->logoPixmap().toImage() : picture->sourcePixmap().toImage(); };
        // The identity of what is held: the logo pixmap's cache key or the address of the
        // picture's byte data. An equal value after undo means the same data object, not a fresh
        // read.
        auto held = [&] {
            return logo ? quintptr(code->logoPixmap().cacheKey()) : quintptr(picture->sourceBytes().constData());
        };
        const quintptr oldHeld = held();

        s.select({item});
        s.edit(group, name, newFile);
        QCOMPARE(s.stack.count(), 1);
        QCOMPARE(shown().size(), QSize(30, 30));
        const quintptr newHeld = held();
        QVERIFY(newHeld != oldHeld);

        // The old file now holds another picture, past the size a picture
        // file may have (reading it would tell so).
        QVERIFY(filled(QSize(50, 50), Qt::green).save(oldFile));
        // The old file is overwritten with a green 50 by 50 picture and grown past
        // MaxEncodedBytes; the new file is removed, so neither can be read back.
        QVERIFY(QFile(oldFile).resize(PictureData::MaxEncodedBytes + 1));
        QVERIFY(QFile::remove(newFile));
        UiPrompt::clearHistory();
        // Two rounds check that undo and redo keep giving the same held objects, not only the
        // first time.
        for (int round = 0; round < 2; ++round) {
            s.stack.undo();
            QCOMPARE(ItemOps::object(item)->property(name).toString(), oldFile);
            QCOMPARE(shown().size(), QSize(40, 20));
            // Red at (1, 1) shows the old picture, not the green one now in its file.
            QCOMPARE(shown().pixel(1, 1), qRgb(255, 0, 0));
            QVERIFY(held() == oldHeld);
            if (!logo)
                QVERIFY(picture->sourceBytes() == oldBytes);
            s.stack.redo();
            QCOMPARE(ItemOps::object(item)->property(name).toString(), newFile);
            QCOMPARE(shown().size(), QSize(30, 30));
            QCOMPARE(shown().pixel(1, 1), qRgb(0, 0, 255));
            QVERIFY(held() == newHeld);
        }
        // No step asked anything, though both files are now unreadable or over the limit.
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
    }

    // A picture switched to a record's picture (or the camera's) and back,
    // through the panel or its undo, shows the picture it held again, with
    // its bytes, though its file now holds another: nothing is read from
    // the file in its place. While it shows a record's picture, the
    // document stores none for it.
    void pictureKeepsItsPictureAcrossSources_data()
    {
        // The number is the row's choice index: 1 for a record's picture, 2 for the camera.
        QTest::addColumn<int>("source"); // the row's choice
        QTest::newRow("database") << 1;
        QTest::newRow("camera") << 2;
    }

    void pictureKeepsItsPictureAcrossSources()
    {
        QFETCH(int, source);
        Side s;
        const QString file = TestHarness::makeFolder("sources") + "/face.png";
        QVERIFY(filled(QSize(40, 20), Qt::red).save(file));
        GraphicsPixmapItem *picture = s.picture();
        QByteArray bytes;
        // The bytes read here are what the item must keep; the file is then overwritten with a
        // green 50 by 50 picture.
        const QImage image = PictureData::readImageFile(file, &bytes);
        picture->setImageFile(file, image, bytes);
        QVERIFY(filled(QSize(50, 50), Qt::green).save(file));

        // After a reload, the item must still show red 40 by 20 and hold the same bytes as both
        // source and stored bytes.
        auto keeps = [&](const char *when) {
            // As a paint would, once the source has changed.
            picture->reloadImage();
            QVERIFY2(picture->sourcePixmap().size() == QSize(40, 20), when);
            QVERIFY2(picture->sourcePixmap().toImage().pixel(1, 1) == qRgb(255, 0, 0), when);
            QVERIFY2(picture->sourceBytes() == bytes && picture->storedBytes() == bytes, when);
        };
        // A record's picture stores no bytes, while a camera source keeps the source bytes.
        auto switched = [&](const char *when) {
            picture->reloadImage();
            if (source == 1)
                QVERIFY2(picture->storedBytes().isEmpty(), when);
            else
                QVERIFY2(picture->sourceBytes() == bytes, when);
        };
        s.select({picture});
        s.edit("Source", "imageSource", source);
        switched("switched");
        s.stack.undo();
        keeps("switch undone");
        s.stack.redo();
        switched("switch redone");
        // (One step with the switch: back where it started, it is none.)
        s.edit("Source", "imageSource", 0);
        keeps("switched back");
        // QVERIFY2 inside a lambda returns only from the lambda, so later steps run after a failed
        // check; this line reports whether any check failed.
        QVERIFY(!QTest::currentTestFailed());
    }

    // A new file from the panel is held to the document file's limit as
    // every placing is: past it, the file is told and not taken.
    void pictureFilePastTheFileLimitIsRefused()
    {
        Side s;
        const QString folder = TestHarness::makeFolder("panellimit");
        // Pictures of 31 MiB whose bytes do not pack.
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            files << folder + QStringLiteral("/p%1.png").arg(i);
            // Three 31 MiB files, each written with a different last argument (i + 1).
            QVERIFY(PictureFiles::writeUnpacking(files.last(), 31LL * 1024 * 1024, quint32(i + 1)));
        }
        QList<GraphicsPixmapItem *> held;
        // Two items hold the first two files directly, without the panel, so the document already
        // carries two large pictures.
        for (int i = 0; i < 2; ++i) {
            QByteArray bytes;
            const QImage image = PictureData::readImageFile(files.at(i), &bytes);
            held << s.picture();
            held.last()->setImageFile(files.at(i), image, bytes);
        }
        GraphicsPixmapItem *picture = s.picture();
        s.select({picture});
        UiPrompt::clearHistory();
        // The third file would add a third large picture and is refused: no command, no file name,
        // one prompt naming the file and the total.
        s.edit("Source", "filename", files.at(2));
        QCOMPARE(s.stack.count(), 0);
        QCOMPARE(picture->property("filename").toString(), QString());
        QCOMPARE(UiPrompt::history().size(), 1);
        QVERIFY2(UiPrompt::lastRequest().text.contains("The picture is not placed " + files.at(2)
                                                       + ":\nThe document's pictures would take 93.9 MiB"),
                 qPrintable(UiPrompt::lastRequest().text));

        // A picture that shows a record's picture stores none, and keeps
        // its own aside: the third fits then, and the first may not show
        // its own again past the limit.
        s.select({held.first()});
        // Switching the first picture to a record's picture stores none of its bytes; the reload
        // applies the new source.
        s.edit("Source", "imageSource", 1);
        held.first()->reloadImage();
        s.select({picture});
        s.edit("Source", "filename", files.at(2));
        // Two steps now: the source switch and the third file, which fits once the first picture
        // stores nothing.
        QCOMPARE(s.stack.count(), 2);
        s.select({held.first()});
        UiPrompt::clearHistory();
        s.edit("Source", "imageSource", 0);
        // Switching back would store the first picture's bytes again and pass the limit, so no
        // step is made and the source stays FromDatabase.
        QCOMPARE(s.stack.count(), 2);
        QCOMPARE(held.first()->getImageSource(), GraphicsItem::FromDatabase);
        QVERIFY2(UiPrompt::lastRequest().text.contains(
                     "The source is not changed:\nThe document's pictures would take 93.9 MiB"),
                 qPrintable(UiPrompt::lastRequest().text));
    }

    // Units and language change the panel in place: values and choices stay,
    // and no command comes of it.
    void unitAndLanguage()
    {
        Side s;
        GraphicsBarCodeItem *barcode = s.barcode(false);
        GraphicsSimpleTextItem *text = s.text();
        text->setProperty("textAlign", GraphicsItem::Align_BottomRight);
        // The barcode is shown first so its group exists and is hidden when the text is shown.
        s.select({barcode});
        s.select({text});
        const QVariant align = s.row("Text", "textAlign")->value();

        // Inches: a quote-mark suffix, step 0.01 and four decimals, while the position value and
        // the alignment choice stay as they were.
        AppUnit::setUnit(AppUnit::IN);
        emit AppEvent::instance()->UnitChanged();
        s.panel.updateProperties(&s.scene);
        QtVariantProperty *position = s.row("Basic", "leftTop");
        QCOMPARE(position->attributeValue("suffix"), QVariant(" \""));
        QCOMPARE(position->attributeValue("singleStep"), QVariant(0.01));
        QCOMPARE(position->attributeValue("decimals"), QVariant(4));
        QCOMPARE(position->value(), text->property("leftTop"));
        QCOMPARE(s.row("Text", "textAlign")->value(), align);
        AppUnit::setUnit(AppUnit::PX);
        emit AppEvent::instance()->UnitChanged();
        // Pixels reach the barcode group although it was hidden when the unit changed: suffix "
        // px", no decimals, and " X" still on the white space row.
        s.select({barcode}); // the hidden group took the unit as well
        QCOMPARE(s.row("Barcode", "xScale")->attributeValue("suffix"), QVariant(" px"));
        QCOMPARE(s.row("Barcode", "xScale")->attributeValue("decimals"), QVariant(0));
        QCOMPARE(s.row("Barcode", "whiteSpaceWidth")->attributeValue("suffix"), QVariant(" X"));
        AppUnit::setUnit(AppUnit::MM);
        emit AppEvent::instance()->UnitChanged();

        s.select({text});
        // The small table written in initTestCase: Basic, Line color and None become German, while
        // "YMC+K", not in the table, stays as it is.
        AppTranslation::instance()->load("de");
        s.panel.retranslate();
        QCOMPARE(s.panel.groupProperty("Basic")->propertyName(), QString("Grundlagen"));
        QCOMPARE(s.row("Outline/Fill", "pen")->propertyName(), QString("Linienfarbe"));
        QCOMPARE(s.row("Outline/Fill", "penstyle")->attributeValue("enumNames").toStringList().first(),
                 QString("Keine"));
        QCOMPARE(s.row("Basic", "black")->attributeValue("enumNames").toStringList().last(),
                 QString("YMC+K"));
        QCOMPARE(s.row("Text", "textAlign")->value(), align);
        // Unloading and retranslating gives back the English captions without any command.
        AppTranslation::instance()->load("none");
        s.panel.retranslate();
        QCOMPARE(s.panel.groupProperty("Basic")->propertyName(), QString("Basic"));
        QCOMPARE(s.stack.count(), 0);
    }

    // Denied groups stay locked whatever is shown; lifting the denial gives
    // the rows back to their rules.
    void deniedPropertyGroups()
    {
        Side s;
        GraphicsBarCodeItem *barcode = s.barcode(false);
        GraphicsSimpleTextItem *text = s.text();
        // The text is locked before denial, so its position stays disabled through the rules once
        // the denial is lifted.
        text->setProperty("islock", true);
        s.select({barcode});
        // Denial is applied while the barcode is shown and holds for later selections of other
        // kinds and for the barcode again.
        s.panel.denyPropertyGroups({"Barcode", "Basic"});
        QVERIFY(!s.enabled("Barcode", "barcodeType") && !s.enabled("Barcode", "xScale"));
        s.select({text});
        QVERIFY(!s.enabled("Basic", "objectName") && !s.enabled("Basic", "leftTop"));
        s.select({barcode});
        QVERIFY(!s.enabled("Barcode", "barcodeType"));

        // Denied: unlocking through the rules enables nothing.
        s.select({text});
        // Unlocking the item directly and refreshing would enable Position under the rules, but
        // the denied group keeps it disabled; the lock is then restored.
        text->setProperty("islock", false);
        s.panel.updateProperties(&s.scene);
        QVERIFY(!s.enabled("Basic", "leftTop"));
        text->setProperty("islock", true);
        s.panel.updateProperties(&s.scene);

        // Lifting the denial returns each row to its rules: the object name opens, and Position
        // stays disabled while the text is locked.
        s.panel.resetDeniedPropertyGroups({"Barcode", "Basic"});
        QVERIFY(s.enabled("Basic", "objectName"));
        QVERIFY(!s.enabled("Basic", "leftTop")); // still locked
        s.select({barcode});
        QVERIFY(s.enabled("Barcode", "barcodeType"));

        // Nothing listed: nothing changes.
        s.select({});
        // Round edges off disables the radius row, and an empty list given to setPropertiesEnabled
        // leaves it disabled.
        s.edit("CardSetup", "roundEdge", false);
        s.panel.setPropertiesEnabled({}, true);
        QVERIFY(!s.enabled("CardSetup", "roundRadius"));
    }

    // A group the user closed stays closed after another kind, unless the
    // kind marks it.
    void expandedStateFollowsTheUser()
    {
        Side s;
        GraphicsSimpleTextItem *text = s.text();
        GraphicsPixmapItem *picture = s.picture();
        s.select({text});
        QtBrowserItem *basic = s.panel.browser()->topLevelItem(s.panel.groupProperty("Basic"));
        // Basic is opened and Text closed by hand before another kind is shown.
        s.panel.browser()->setExpanded(basic, true);
        QtBrowserItem *textGroup = s.panel.browser()->topLevelItem(s.panel.groupProperty("Text"));
        s.panel.browser()->setExpanded(textGroup, false);
        s.select({picture});
        QVERIFY(s.expanded("Basic"));
        QVERIFY(s.expanded("Source"));
        s.select({text});
        QVERIFY(s.expanded("Basic"));
        QVERIFY(s.expanded("Text")); // marked by the text kind
        QCOMPARE(s.stack.count(), 0);
    }
};

// The .moc include that follows is needed because TestPropertyPanel declares Q_OBJECT inside this
// source file.
TOMBRA_TEST_MAIN(TestPropertyPanel)
#include "tst_propertypanel.moc"
