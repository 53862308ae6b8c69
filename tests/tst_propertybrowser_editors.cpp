/*
 * Tests the concrete editor factories against their property managers. A table of editor kinds
 * says, for each factory, how to build the manager, factory and property, how a user edits the
 * editor, what the editor shows, how to set the value from outside, which editor signal would echo
 * a change, and which three values to use. One slot runs the same round trip over every kind.
 * Further slots cover per-editor attributes such as ranges, suffixes, read-only state, decimals,
 * validators, echo mode and choices, plus the composite widgets on their own, and the last checks
 * that deleting a factory deletes its editors. Editors that open a chooser get their answer from a
 * reply queued through UiPrompt.
 */
#include "support/SignalSequence.h"
#include "support/TestHarness.h"

#include "propertybrowser/QtBoolEdit.h"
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
#include "propertybrowser/QtKeySequenceEdit.h"
#include "propertybrowser/QtRotateWidget.h"
#include "propertybrowser/QtNumericEditorFactories.h"
#include "propertybrowser/QtSliderSpinWidget.h"
#include "propertybrowser/QtTextEditorFactories.h"

#include "core/UiPrompt.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <functional>
#include <memory>

namespace {

// One editor kind for the shared round trip: how to make the manager, the
// factory and the property, how a user changes the editor, what it shows, and
// which editor signal would carry an edit.
struct EditorKind
{
    // Passed to QVERIFY2, so a failure names the kind that broke.
    const char *name;
    // Creates the manager, factory and property under owner and returns them through the reference
    // parameters.
    std::function<void(QObject *owner, QtAbstractPropertyManager *&manager,
                       QtAbstractEditorFactoryBase *&factory, QtProperty *&property)>
        make;
    // Changes the editor as a user would, often through its inner widget, so the change takes the
    // editor-to-property path.
    std::function<void(QWidget *editor, const QVariant &value)> userEdit;
    std::function<QVariant(QWidget *editor)> shown;
    // Sets the value through the manager, as an outside change.
    std::function<void(QtAbstractPropertyManager *, QtProperty *, const QVariant &)> setValue;
    // Old-style signature string for QSignalSpy; an editor must not emit it when the change came
    // from somewhere else.
    const char *editorSignal;
    // first is set by the user edit, second and third from outside; each differs from the value
    // before it, so every step is a real change.
    QVariant first, second, third;
    QString firstText; // the first value as the manager's signal shows it
};

// Returns a make callback that creates Manager and Factory under owner, so both die with it, adds
// the manager to the factory, adds a property "p" and runs the optional prepare step. prepare runs
// after addProperty, so it sets ranges or names on a property the factory already serves.
template<class Manager, class Factory>
auto maker(std::function<void(Manager *, QtProperty *)> prepare = nullptr)
{
    return [prepare](QObject *owner, QtAbstractPropertyManager *&manager,
                     QtAbstractEditorFactoryBase *&factory, QtProperty *&property) {
        auto *m = new Manager(owner);
        auto *f = new Factory(owner);
        f->addPropertyManager(m);
        property = m->addProperty("p");
        if (prepare)
            prepare(m, property);
        manager = m;
        factory = f;
    };
}

// Builds a setValue callback that unpacks the QVariant as T and calls the concrete manager's
// setValue. The static_cast holds only because the kind's make built a Manager of that type.
template<class Manager, class T>
auto setter()
{
    return [](QtAbstractPropertyManager *m, QtProperty *p, const QVariant &v) {
        static_cast<Manager *>(m)->setValue(p, v.value<T>());
    };
}

// First value of the font kind: weight 75 is above the 57 that the font userEdit tests, so the
// edit presses the bold button, unlike the plain Arial that prepare sets.
QFont boldArial()
{
    QFont font("Arial", 12);
    font.setWeight(75);
    return font;
}

QList<EditorKind> editorKinds()
{
    // A range of 0 to 100 for the int editors, so 7, 9 and 11 all lie inside it.
    auto prepareInt = [](QtIntPropertyManager *m, QtProperty *p) { m->setRange(p, 0, 100); };
    return {
        {"spin box", maker<QtIntPropertyManager, QtSpinBoxFactory>(prepareInt),
         [](QWidget *e, const QVariant &v) { static_cast<QSpinBox *>(e)->setValue(v.toInt()); },
         [](QWidget *e) { return QVariant(static_cast<QSpinBox *>(e)->value()); },
         setter<QtIntPropertyManager, int>(), SIGNAL(valueChanged(int)), 7, 9, 11, "7"},
        {"slider", maker<QtIntPropertyManager, QtSliderFactory>(prepareInt),
         [](QWidget *e, const QVariant &v) { static_cast<QSlider *>(e)->setValue(v.toInt()); },
         [](QWidget *e) { return QVariant(static_cast<QSlider *>(e)->value()); },
         setter<QtIntPropertyManager, int>(), SIGNAL(valueChanged(int)), 7, 9, 11, "7"},
        {"scroll bar", maker<QtIntPropertyManager, QtScrollBarFactory>(prepareInt),
         [](QWidget *e, const QVariant &v) { static_cast<QScrollBar *>(e)->setValue(v.toInt()); },
         [](QWidget *e) { return QVariant(static_cast<QScrollBar *>(e)->value()); },
         setter<QtIntPropertyManager, int>(), SIGNAL(valueChanged(int)), 7, 9, 11, "7"},
        {"slider and spin box",
         maker<QtIntSliderPropertyManager, QtSliderSpinFactory>(
             [](QtIntSliderPropertyManager *m, QtProperty *p) { m->setRange(p, 0, 100); }),
         [](QWidget *e, const QVariant &v) {
             // Moves the slider rather than the spin box, so the link from slider to spin box is
             // part of the round trip.
             static_cast<QtSliderSpinWidget *>(e)->slider()->setValue(v.toInt());
         },
         [](QWidget *e) { return QVariant(static_cast<QtSliderSpinWidget *>(e)->value()); },
         setter<QtIntSliderPropertyManager, int>(), SIGNAL(valueChanged(int)), 7, 9, 11, "7"},
        {"double spin box", maker<QtDoublePropertyManager, QtDoubleSpinBoxFactory>(),
         [](QWidget *e, const QVariant &v) {
             static_cast<QDoubleSpinBox *>(e)->setValue(v.toDouble());
         },
         [](QWidget *e) { return QVariant(static_cast<QDoubleSpinBox *>(e)->value()); },
         setter<QtDoublePropertyManager, double>(), SIGNAL(valueChanged(double)), 2.5, -1.25,
         3.75, "2.5"},
        {"check box", maker<QtBoolPropertyManager, QtCheckBoxFactory>(),
         [](QWidget *e, const QVariant &v) {
             auto *edit = static_cast<QtBoolEdit *>(e);
             // Clicks only when the state differs, because a click always toggles.
             if (edit->isChecked() != v.toBool())
                 edit->checkBox()->click();
         },
         [](QWidget *e) { return QVariant(static_cast<QtBoolEdit *>(e)->isChecked()); },
         setter<QtBoolPropertyManager, bool>(), SIGNAL(toggled(bool)), true, false, true, "true"},
        {"line edit", maker<QtStringPropertyManager, QtLineEditFactory>(),
         [](QWidget *e, const QVariant &v) { static_cast<QLineEdit *>(e)->setText(v.toString()); },
         [](QWidget *e) { return QVariant(static_cast<QLineEdit *>(e)->text()); },
         setter<QtStringPropertyManager, QString>(), SIGNAL(textChanged(QString)), "abc", "de",
         "f", "'abc'"},
        {"string list",
         maker<QtStringListPropertyManager, QtStringListEditorFactory>(
             [](QtStringListPropertyManager *m, QtProperty *p) {
                 // Names plus a starting value "one", so the first table value "two" is a real
                 // change.
                 m->setEnumNames(p, {"one", "two", "three"});
                 m->setValue(p, "one");
             }),
         [](QWidget *e, const QVariant &v) {
             auto *box = static_cast<QComboBox *>(e);
             // Selects the name by its index; all three table values are among the names.
             box->setCurrentIndex(box->findText(v.toString()));
         },
         [](QWidget *e) { return QVariant(static_cast<QComboBox *>(e)->currentText()); },
         setter<QtStringListPropertyManager, QString>(), SIGNAL(currentTextChanged(QString)),
         "two", "three", "one", "'two'"},
        {"date", maker<QtDatePropertyManager, QtDateEditFactory>(),
         [](QWidget *e, const QVariant &v) { static_cast<QDateEdit *>(e)->setDate(v.toDate()); },
         [](QWidget *e) { return QVariant(static_cast<QDateEdit *>(e)->date()); },
         setter<QtDatePropertyManager, QDate>(), SIGNAL(dateChanged(QDate)), QDate(2024, 1, 2),
         QDate(2025, 3, 4), QDate(2026, 5, 6), "2024-01-02"},
        {"time", maker<QtTimePropertyManager, QtTimeEditFactory>(),
         [](QWidget *e, const QVariant &v) { static_cast<QTimeEdit *>(e)->setTime(v.toTime()); },
         [](QWidget *e) { return QVariant(static_cast<QTimeEdit *>(e)->time()); },
         setter<QtTimePropertyManager, QTime>(), SIGNAL(timeChanged(QTime)), QTime(10, 30),
         QTime(11, 45), QTime(12, 15), SignalSequence::format(QTime(10, 30))},
        {"date and time", maker<QtDateTimePropertyManager, QtDateTimeEditFactory>(),
         [](QWidget *e, const QVariant &v) {
             static_cast<QDateTimeEdit *>(e)->setDateTime(v.toDateTime());
         },
         [](QWidget *e) { return QVariant(static_cast<QDateTimeEdit *>(e)->dateTime()); },
         setter<QtDateTimePropertyManager, QDateTime>(), SIGNAL(dateTimeChanged(QDateTime)),
         QDateTime(QDate(2024, 1, 2), QTime(3, 4)), QDateTime(QDate(2025, 1, 2), QTime(3, 4)),
         QDateTime(QDate(2026, 1, 2), QTime(3, 4)),
         SignalSequence::format(QDateTime(QDate(2024, 1, 2), QTime(3, 4)))},
        {"key sequence", maker<QtKeySequencePropertyManager, QtKeySequenceEditorFactory>(),
         [](QWidget *e, const QVariant &v) {
             // Splits the first key of the sequence into key and modifier bits and types it as one
             // key press; for example, Ctrl+S becomes Key_S with ControlModifier.
             const int code = v.value<QKeySequence>()[0];
             QTest::keyClick(e, Qt::Key(code & ~Qt::KeyboardModifierMask),
                             Qt::KeyboardModifiers(code & Qt::KeyboardModifierMask));
         },
         [](QWidget *e) {
             return QVariant::fromValue(static_cast<QtKeySequenceEdit *>(e)->keySequence());
         },
         setter<QtKeySequencePropertyManager, QKeySequence>(),
         SIGNAL(keySequenceChanged(QKeySequence)), QVariant::fromValue(QKeySequence("Ctrl+S")),
         QVariant::fromValue(QKeySequence("Ctrl+O")), QVariant::fromValue(QKeySequence("Alt+X")),
         "Ctrl+S"},
        {"character", maker<QtCharPropertyManager, QtCharEditorFactory>(),
         [](QWidget *e, const QVariant &v) { QTest::keyClicks(e, v.toString()); },
         [](QWidget *e) { return QVariant(static_cast<QtCharEdit *>(e)->value()); },
         setter<QtCharPropertyManager, QChar>(), SIGNAL(valueChanged(QChar)), QChar('A'),
         QChar('B'), QChar('C'), "A"},
        {"enumeration",
         maker<QtEnumPropertyManager, QtEnumEditorFactory>(
             [](QtEnumPropertyManager *m, QtProperty *p) { m->setEnumNames(p, {"a", "b", "c"}); }),
         [](QWidget *e, const QVariant &v) { static_cast<QComboBox *>(e)->setCurrentIndex(v.toInt()); },
         [](QWidget *e) { return QVariant(static_cast<QComboBox *>(e)->currentIndex()); },
         setter<QtEnumPropertyManager, int>(), SIGNAL(currentIndexChanged(int)), 2, 1, 0, "2"},
        {"cursor", maker<QtCursorPropertyManager, QtCursorEditorFactory>(),
         [](QWidget *e, const QVariant &v) {
             // Maps the cursor shape to its combo index through the shared table, and shown() maps
             // the index back, so the kind's values are shape numbers.
             static_cast<QComboBox *>(e)->setCurrentIndex(
                 QtCursorShapeTable::instance()->valueOf(QCursor(Qt::CursorShape(v.toInt()))));
         },
         [](QWidget *e) {
             return QVariant(int(QtCursorShapeTable::instance()
                                     ->cursorOf(static_cast<QComboBox *>(e)->currentIndex())
                                     .shape()));
         },
         [](QtAbstractPropertyManager *m, QtProperty *p, const QVariant &v) {
             // The value is stored as a shape number, so the setter builds the QCursor itself
             // instead of using setter<>.
             static_cast<QtCursorPropertyManager *>(m)->setValue(p,
                                                                 QCursor(Qt::CursorShape(v.toInt())));
         },
         SIGNAL(currentIndexChanged(int)), int(Qt::IBeamCursor), int(Qt::WaitCursor),
         int(Qt::CrossCursor), ""},
        {"colour", maker<QtColorPropertyManager, QtColorEditorFactory>(),
         [](QWidget *e, const QVariant &v) {
             // The reply is queued before the click, because the click is what asks UiPrompt for
             // the colour.
             UiPrompt::queueReply(UiPrompt::Reply::input(v));
             static_cast<QtColorEditWidget *>(e)->chooserButton()->click();
         },
         [](QWidget *e) { return QVariant(static_cast<QtColorEditWidget *>(e)->value()); },
         setter<QtColorPropertyManager, QColor>(), SIGNAL(valueChanged(QColor)),
         QColor(10, 20, 30, 40), QColor(1, 2, 3), QColor(4, 5, 6),
         SignalSequence::format(QColor(10, 20, 30, 40))},
        {"font",
         maker<QtFontPropertyManager, QtFontEditorFactory>(
             [](QtFontPropertyManager *m, QtProperty *p) { m->setValue(p, QFont("Arial", 12)); }),
         [](QWidget *e, const QVariant &v) {
             auto *panel = static_cast<QtFontEditWidget2 *>(e);
             const QFont font = v.value<QFont>();
             // Sets bold and size through the panel's own controls. The family stays Arial from
             // prepare, so the table fonts differ only in weight and size.
             if (panel->boldButton()->isChecked() != (font.weight() > 57))
                 panel->boldButton()->click();
             panel->sizeBox()->setValue(font.pointSizeF());
         },
         [](QWidget *e) { return QVariant(static_cast<QtFontEditWidget2 *>(e)->value()); },
         setter<QtFontPropertyManager, QFont>(), SIGNAL(valueChanged(QFont)), boldArial(),
         QFont("Arial", 14), QFont("Arial", 16), SignalSequence::format(boldArial())},
        {"file name", maker<QtFileNameManager, QtFileNameFactory>(),
         [](QWidget *e, const QVariant &v) {
             // The file reply is queued before the browse click for the same reason as the colour
             // kind.
             UiPrompt::queueReply(UiPrompt::Reply::file(v.toString()));
             static_cast<QtFileNameWidget *>(e)->browseButton()->click();
         },
         [](QWidget *e) { return QVariant(static_cast<QtFileNameWidget *>(e)->value()); },
         setter<QtFileNameManager, QString>(), SIGNAL(valueChanged(QString)), "/tmp/a.png",
         "/tmp/b.png", "/tmp/c.png", "'/tmp/a.png'"},
        {"rotation", maker<QtRotatePropertyManager, QtRotateEditorFactory>(),
         [](QWidget *e, const QVariant &v) {
             static_cast<QtRotateWidget *>(e)->spinBox()->setValue(v.toDouble());
         },
         [](QWidget *e) { return QVariant(static_cast<QtRotateWidget *>(e)->value()); },
         setter<QtRotatePropertyManager, double>(), SIGNAL(valueChanged(double)), 90.0, 180.5,
         270.0, "90"},
        {"enumeration buttons",
         maker<QtEnumButtonManager, QtEnumButtonFactory>(
             [](QtEnumButtonManager *m, QtProperty *p) { m->setEnumNames(p, {"a", "b", "c"}); }),
         [](QWidget *e, const QVariant &v) {
             // Clicks the group's button whose id is v.
             static_cast<QtEnumButtonWidget *>(e)->buttonGroup()->button(v.toInt())->click();
         },
         [](QWidget *e) { return QVariant(static_cast<QtEnumButtonWidget *>(e)->currentIndex()); },
         setter<QtEnumButtonManager, int>(), SIGNAL(currentIndexChanged(int)), 2, 1, 0, "2"},
    };
}

} // namespace

class TestPropertyBrowserEditors : public QObject
{
    Q_OBJECT
private slots:
    // Every editor writes back to its property and follows external changes,
    // and no change comes back round.
    void editorsWriteBackAndFollow()
    {
        // Everything is rebuilt for each kind under a new owner and parent, and both are destroyed
        // at the end of the iteration.
        for (const EditorKind &kind : editorKinds()) {
            QObject owner;
            QWidget parent;
            QtAbstractPropertyManager *manager = nullptr;
            QtAbstractEditorFactoryBase *factory = nullptr;
            QtProperty *p = nullptr;
            kind.make(&owner, manager, factory, p);

            // Two editors for the same property, so a user edit in one can be seen arriving in the
            // other.
            QWidget *e1 = factory->createEditor(p, &parent);
            QWidget *e2 = factory->createEditor(p, &parent);
            QVERIFY2(e1 && e2 && e1->parent() == &parent, kind.name);

            SignalSequence managerSignals(manager);
            // Spies on e2's change signal: e2 must take the new value without emitting an edit of
            // its own.
            QSignalSpy e2Signals(e2, kind.editorSignal);
            kind.userEdit(e1, kind.first);
            QCOMPARE(managerSignals.take(),
                     QStringList({"propertyChanged(p)", "valueChanged(p," + kind.firstText + ")"}));
            QVERIFY2(kind.shown(e1) == kind.first, kind.name);
            QVERIFY2(kind.shown(e2) == kind.first, kind.name);
            QVERIFY2(e2Signals.isEmpty(), kind.name);

            // Spied only now, because e1 emitted during its own edit.
            QSignalSpy e1Signals(e1, kind.editorSignal);
            kind.setValue(manager, p, kind.second);
            // An outside set also gives exactly two manager signals, and neither editor emits its
            // change signal.
            QCOMPARE(managerSignals.take().size(), 2);
            QVERIFY2(kind.shown(e1) == kind.second && kind.shown(e2) == kind.second, kind.name);
            QVERIFY2(e1Signals.isEmpty() && e2Signals.isEmpty(), kind.name);

            // An editor deleted by its parent is forgotten.
            delete e1;
            // Setting a value after e1's deletion must not reach it, and e2 still follows.
            kind.setValue(manager, p, kind.third);
            QVERIFY2(kind.shown(e2) == kind.third, kind.name);

            // Once the factory no longer serves the manager, nothing passes.
            managerSignals.take();
            // A local subclass used only to name the protected breakConnection. Taking the
            // member's address through Access yields a pointer to the base member, which can then
            // be called on factory.
            struct Access : QtAbstractEditorFactoryBase
            {
                // what the browsers' registry calls when no browser uses it
                using QtAbstractEditorFactoryBase::breakConnection;
            };
            (factory->*(&Access::breakConnection))(manager);
            kind.userEdit(e2, kind.first);
            // Once disconnected, an edit in e2 no longer reaches the manager.
            QVERIFY2(managerSignals.take().isEmpty(), kind.name);
            kind.setValue(manager, p, kind.second);
            // An outside set no longer reaches e2, which keeps showing first.
            QVERIFY2(kind.shown(e2) == kind.first, kind.name);
            // A factory that no longer serves the manager makes no editor for its property.
            QVERIFY2(!factory->createEditor(p, &parent), kind.name);
        }
    }

    void spinBoxFollowsAttributes()
    {
        QtIntPropertyManager manager;
        QtSpinBoxFactory factory;
        factory.addPropertyManager(&manager);
        QtProperty *p = manager.addProperty("p");
        manager.setRange(p, 0, 100);
        manager.setValue(p, 40);
        manager.setSuffix(p, " %");
        manager.setReadOnly(p, true);
        manager.setSingleStep(p, 5);

        QWidget parent;
        auto *box = qobject_cast<QSpinBox *>(factory.createEditor(p, &parent));
        QVERIFY(box);
        QCOMPARE(box->width(), 100);
        QCOMPARE(box->text(), QString("40 %"));
        QVERIFY(box->isReadOnly());
        // Keyboard tracking is off, so typed digits are held until editing finishes, as checked at
        // the end.
        QVERIFY(!box->keyboardTracking());
        QCOMPARE(box->singleStep(), 5);
        QCOMPARE(box->maximum(), 100);

        QSignalSpy boxSignals(box, SIGNAL(valueChanged(int)));
        SignalSequence managerSignals(&manager);
        // Shrinking the range below 40 clamps the value, and the signals come in the order
        // rangeChanged, propertyChanged, valueChanged(p,10).
        manager.setRange(p, 0, 10);
        QCOMPARE(managerSignals.take(), QStringList({"rangeChanged(p,0,10)", "propertyChanged(p)",
                                                     "valueChanged(p,10)"}));
        QCOMPARE(box->value(), 10);
        QCOMPARE(box->maximum(), 10);
        // The box followed to 10 without emitting valueChanged, so nothing was written back.
        QVERIFY(boxSignals.isEmpty());

        manager.setReadOnly(p, false);
        manager.setSuffix(p, " mm");
        manager.setSingleStep(p, 2);
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->suffix(), QString(" mm"));
        QCOMPARE(box->singleStep(), 2);

        // Typed digits reach the property only when editing finishes.
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "7");
        // Still 10: the typed 7 waits for Return.
        QCOMPARE(manager.value(p), 10);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(manager.value(p), 7);
    }

    void doubleSpinBoxFollowsAttributes()
    {
        QtDoublePropertyManager manager;
        QtDoubleSpinBoxFactory factory;
        factory.addPropertyManager(&manager);
        QtProperty *p = manager.addProperty("p");
        manager.setRange(p, 0.0, 50.0);
        manager.setSpecialValueText(p, "Auto");
        manager.setDecimals(p, 3);

        QWidget parent;
        auto *box = qobject_cast<QDoubleSpinBox *>(factory.createEditor(p, &parent));
        QVERIFY(box);
        QCOMPARE(box->width(), 100);
        QCOMPARE(box->decimals(), 3);
        // The box shows "Auto" because the value sits at the range minimum, where QDoubleSpinBox
        // displays its special value text.
        QCOMPARE(box->text(), QString("Auto"));
        QVERIFY(!box->keyboardTracking());

        QSignalSpy boxSignals(box, SIGNAL(valueChanged(double)));
        manager.setValue(p, 2.6);
        manager.setSuffix(p, " mm");
        manager.setReadOnly(p, true);
        manager.setSingleStep(p, 0.5);
        QCOMPARE(box->suffix(), QString(" mm"));
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->singleStep(), 0.5);

        // Fewer decimals round what the editor shows, not the property.
        manager.setDecimals(p, 0);
        QCOMPARE(box->decimals(), 0);
        // With 0 decimals, 2.6 shows as 3.0.
        QCOMPARE(box->value(), 3.0);
        QCOMPARE(manager.value(p), 2.6);
        manager.setSpecialValueText(p, "None");
        QCOMPARE(box->specialValueText(), QString("None"));
        // None of these updates, including the rounding, emitted the box's valueChanged.
        QVERIFY(boxSignals.isEmpty());
    }

    void sliderSpinWidget()
    {
        QtSliderSpinWidget widget;
        widget.setRange(0, 50);
        widget.setSingleStep(5);
        widget.setSuffix(" %");
        QCOMPARE(widget.slider()->singleStep(), 5);
        QCOMPARE(widget.spinBox()->suffix(), QString(" %"));

        QSignalSpy spy(&widget, SIGNAL(valueChanged(int)));
        widget.slider()->setValue(20);
        QCOMPARE(widget.spinBox()->value(), 20);
        // Moving the slider updates the spin box and emits valueChanged once.
        QCOMPARE(spy.count(), 1);
        QTest::keyClick(widget.spinBox(), Qt::Key_Up);
        // Key Up on the spin box adds the single step of 5, from 20 to 25, and the slider follows.
        QCOMPARE(widget.slider()->value(), 25);
        QCOMPARE(widget.value(), 25);
        QCOMPARE(spy.count(), 2);
        widget.setValue(25);
        // Setting the current value 25 again emits nothing.
        QCOMPARE(spy.count(), 2);
    }

    void checkBoxText()
    {
        QtBoolPropertyManager manager;
        QtCheckBoxFactory factory;
        factory.addPropertyManager(&manager);
        QtProperty *p = manager.addProperty("p");
        QWidget parent;
        auto *edit = qobject_cast<QtBoolEdit *>(factory.createEditor(p, &parent));
        QVERIFY(edit);
        // The factory's editor starts with its text hidden, while a standalone QtBoolEdit shows
        // it, as checked below.
        QCOMPARE(edit->checkBox()->text(), QString());
        edit->checkBox()->click();
        QVERIFY(manager.value(p));

        manager.setTextVisible(p, true);
        QCOMPARE(edit->checkBox()->text(), QString("True"));
        manager.setValue(p, false);
        // With the text visible, the label follows the value.
        QCOMPARE(edit->checkBox()->text(), QString("False"));

        // The widget alone: hiding the text of a checked box keeps it checked.
        QtBoolEdit plain;
        QCOMPARE(plain.checkBox()->text(), QString("True"));
        plain.setChecked(true);
        plain.setTextVisible(false);
        QVERIFY(plain.isChecked());
        QCOMPARE(plain.checkBox()->text(), QString());
        plain.setTextVisible(true);
        QCOMPARE(plain.checkBox()->text(), QString("True"));
        QSignalSpy toggled(&plain, SIGNAL(toggled(bool)));
        // blockBoxSignals stops toggled during a change made in code.
        plain.blockBoxSignals(true);
        plain.setChecked(false);
        plain.blockBoxSignals(false);
        QVERIFY(toggled.isEmpty());
    }

    void lineEditValidationAndEcho()
    {
        QtStringPropertyManager manager;
        QtLineEditFactory factory;
        factory.addPropertyManager(&manager);
        QtProperty *p = manager.addProperty("p");
        manager.setRegExp(p, QRegExp("[0-9]{3}"));
        manager.setValue(p, "123");

        QWidget parent;
        auto *edit = qobject_cast<QLineEdit *>(factory.createEditor(p, &parent));
        auto *other = qobject_cast<QLineEdit *>(factory.createEditor(p, &parent));
        QVERIFY(edit && other);
        QVERIFY(qobject_cast<const QRegExpValidator *>(edit->validator()));

        // An intermediate text stays in the editor; the property keeps its value.
        edit->setFocus();
        // Moves the cursor to the end without selecting, so Backspace deletes the last digit.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString("12"));
        // "12" is only Intermediate for [0-9]{3}: the editor keeps it, but the property stays
        // "123".
        QCOMPARE(manager.value(p), QString("123"));
        QTest::keyClicks(edit, "x");
        // The validator rejects "x".
        QCOMPARE(edit->text(), QString("12"));
        QTest::keyClicks(edit, "4");
        // Acceptable text is written at once, and the other editor shows it.
        QCOMPARE(manager.value(p), QString("124"));
        QCOMPARE(other->text(), QString("124"));

        manager.setEchoMode(p, QLineEdit::Password);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(other->echoMode(), QLineEdit::Password);
        // Changing the echo mode does not touch the value.
        QCOMPARE(manager.value(p), QString("124"));

        QPointer<const QValidator> old = edit->validator();
        // The invalid pattern "(" removes the validator, and the QPointer shows the old validator
        // object was deleted.
        manager.setRegExp(p, QRegExp("("));
        QVERIFY(!edit->validator());
        QVERIFY(old.isNull());
        manager.setRegExp(p, QRegExp("[a-z]*"));
        auto *validator = qobject_cast<const QRegExpValidator *>(edit->validator());
        QVERIFY(validator && validator->regExp().pattern() == "[a-z]*");

        manager.setReadOnly(p, true);
        QVERIFY(edit->isReadOnly());
    }

    void stringListChoices()
    {
        QtStringListPropertyManager manager;
        QtStringListEditorFactory factory;
        factory.addPropertyManager(&manager);
        QtProperty *fixed = manager.addProperty("fixed");
        manager.setEditable(fixed, false);
        manager.setEnumNames(fixed, {"left", "right"});
        // "middle" is not among the names.
        manager.setValue(fixed, "middle");

        QWidget parent;
        SignalSequence managerSignals(&manager);
        auto *box = qobject_cast<QComboBox *>(factory.createEditor(fixed, &parent));
        QVERIFY(box);
        QVERIFY(!box->isEditable());
        // The box shows the first name while the property keeps "middle", so creating the editor
        // wrote nothing back.
        QCOMPARE(box->currentText(), QString("left"));
        QCOMPARE(box->minimumContentsLength(), 1);
        QCOMPARE(manager.value(fixed), QString("middle"));
        box->setCurrentIndex(1);
        QCOMPARE(manager.value(fixed), QString("right"));
        managerSignals.take();

        // New names refill the box and reselect the value without writing it.
        manager.setEnumNames(fixed, {"up", "right", "down"});
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentText(), QString("right"));
        // The names changed but the value did not, so no valueChanged is emitted.
        QCOMPARE(managerSignals.take(),
                 QStringList({"enumNamesChanged(fixed,[up|right|down])", "propertyChanged(fixed)"}));

        // An editable box takes typed texts, keystroke by keystroke.
        QtProperty *free = manager.addProperty("free");
        manager.setEnumNames(free, {"a"});
        auto *editable = qobject_cast<QComboBox *>(factory.createEditor(free, &parent));
        QVERIFY(editable->isEditable());
        // Clearing the line emits its own signals, which are taken and discarded next.
        editable->lineEdit()->clear();
        managerSignals.take();
        QTest::keyClicks(editable->lineEdit(), "xy");
        QCOMPARE(manager.value(free), QString("xy"));
        // Each keystroke writes the text typed so far.
        QCOMPARE(managerSignals.take(),
                 QStringList({"propertyChanged(free)", "valueChanged(free,'x')",
                              "propertyChanged(free)", "valueChanged(free,'xy')"}));
        manager.setValue(free, "zz");
        // An outside set replaces the editable box's text.
        QCOMPARE(editable->currentText(), QString("zz"));
        manager.setEditable(free, false);
        QVERIFY(!editable->isEditable());
    }

    void factoryDeletesItsEditors()
    {
        QtIntPropertyManager manager;
        // Allocated on the heap so it can be deleted while the manager and parent live on.
        auto *factory = new QtSpinBoxFactory;
        factory->addPropertyManager(&manager);
        QtProperty *p = manager.addProperty("p");
        QWidget parent;
        QPointer<QWidget> editor = factory->createEditor(p, &parent);
        QVERIFY(editor);
        delete factory;
        // Deleting the factory deleted its editor although the parent still exists; the QPointer
        // is now null.
        QVERIFY(editor.isNull());
        manager.setValue(p, 3); // nobody left to update: no crash
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserEditors)
#include "tst_propertybrowser_editors.moc"
