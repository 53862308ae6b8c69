/*
 * Tests QtVariantPropertyManager together with QtVariantEditorFactory and the button browser. A
 * table of 28 property types drives checks of value types, attribute lists, attribute and value
 * round trips, the signals each write emits, and the editor class each row gets. Other slots cover
 * unsupported types and rejected input, and compound types whose parts are mirrored as
 * sub-properties and kept in step both ways. They also cover cleanup when mirrors or compounds are
 * deleted, renaming on a language switch using the translation file written in initTestCase, and
 * editors for sub-properties. SignalSequence records the manager's signals in order, so several
 * tests compare exact sequences.
 */
#include "support/SignalSequence.h"
#include "support/TestHarness.h"

#include "propertybrowser/QtBoolStringPropertyManagers.h"
#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "propertybrowser/QtEnumPropertyManagers.h"
#include "propertybrowser/QtPointSizePropertyManagers.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtVariantEditorFactory.h"
#include "propertybrowser/QtVariantPropertyManager.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"

#include <QDate>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QRegExp>
#include <QSpinBox>
#include <QToolButton>

namespace {

using VM = QtVariantPropertyManager;

// One attribute of a type: the value written, what reads back, and whether
// attributeChanged tells (the read-only flags of numbers do not).
struct AttributeCase
{
    // The name as the manager lists it; the order of the cases in a type must match what
    // attributes() returns.
    QString name;
    // The QVariant type id that attributeType must report for this name.
    int type;
    // sameValue compares cursors by shape and icon maps only by keys, so those values need not
    // match exactly.
    QVariant written;
    // Set to false where no attributeChanged carries this name with the written value.
    bool signalled = true;
    bool served = true; // listed for the type, but no setting behind it
};

// One property type: its value type, a value and how it reads back, its
// attributes, and the class of the editor the button browser makes for its
// row ("QtElidingLabel" where only the value text is shown, empty for no value).
struct TypeCase
{
    // Used as the message when a check for this type fails.
    const char *name;
    // The id passed to addProperty and isPropertyTypeSupported.
    int type;
    // The type that value() holds; it is 0 for the group, which has no value.
    int valueType;
    // An invalid QVariant here means the type is expected to reject any value and emit nothing.
    QVariant value;
    // The list must match attributes() for the type in full, in the same order.
    QList<AttributeCase> attributes;
    QString editorClass;
};

// One entry with key 0 and a red 8x8 icon; sameValue compares only the keys, so the picture is
// never compared.
QtIconMap icons()
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    return {{0, QIcon(pixmap)}};
}

QList<TypeCase> typeCases()
{
    // Short local names for the QVariant ids keep the table below readable.
    const int Int = QVariant::Int, Bool = QVariant::Bool, Double = QVariant::Double,
              String = QVariant::String, List = QVariant::StringList;
    // The icon-map id is registered at run time, so it is read here and not written as a constant.
    const int iconMap = VM::iconMapTypeId();
    return {
        {"int", Int, Int, 7,
         {{"maximum", Int, 50}, {"minimum", Int, -5}, {"readOnly", Bool, true, false},
          {"singleStep", Int, 3}, {"suffix", String, " mm"}},
         "QSpinBox"},
        {"slider", VM::IntSliderPropertyType, Int, 7,
         {{"maximum", Int, 50}, {"minimum", Int, -5}, {"singleStep", Int, 3},
          {"suffix", String, " %"}},
         "QtSliderSpinWidget"},
        {"double", Double, Double, 2.5,
         {{"decimals", Int, 3}, {"maximum", Double, 9.5}, {"minimum", Double, -1.5},
          {"readOnly", Bool, true, false}, {"singleStep", Double, 0.5},
          {"specialValueText", String, "Auto"}, {"suffix", String, " mm"}},
         "QDoubleSpinBox"},
        {"bool", Bool, Bool, true, {{"textVisible", Bool, true}}, "QtBoolEdit"},
        {"string", String, String, "abc",
         {{"echoMode", Int, 2}, {"readOnly", Bool, true},
          {"regExp", QVariant::RegExp, QRegExp("[a-z]*")}},
         "QLineEdit"},
        {"string list", VM::StringListPropertyType, String, "b",
         {{"editable", Bool, false}, {"enumNames", List, QStringList({"a", "b"})}}, "QtElidingComboBox"},
        {"date", QVariant::Date, QVariant::Date, QDate(2024, 2, 29),
         {{"maximum", QVariant::Date, QDate(2030, 12, 31)},
          {"minimum", QVariant::Date, QDate(2020, 1, 1)}},
         "QDateEdit"},
        {"time", QVariant::Time, QVariant::Time, QTime(10, 30), {}, "QTimeEdit"},
        {"date-time", QVariant::DateTime, QVariant::DateTime,
         QDateTime(QDate(2024, 1, 2), QTime(3, 4)), {}, "QDateTimeEdit"},
        {"key sequence", QVariant::KeySequence, QVariant::KeySequence,
         QVariant::fromValue(QKeySequence("Ctrl+S")), {}, "QtKeySequenceEdit"},
        {"char", QVariant::Char, QVariant::Char, QChar('A'), {}, "QtCharEdit"},
        {"locale", QVariant::Locale, QVariant::Locale, QLocale(QLocale::German, QLocale::Austria),
         {}, "QtElidingLabel"},
        {"point", QVariant::Point, QVariant::Point, QPoint(3, 4), {}, "QtElidingLabel"},
        {"point of doubles", QVariant::PointF, QVariant::PointF, QPointF(1.5, 2),
         {{"decimals", Int, 1}, {"singleStep", Double, 0.25}, {"suffix", String, " mm"}}, "QtElidingLabel"},
        {"size", QVariant::Size, QVariant::Size, QSize(30, 40),
         {{"maximum", QVariant::Size, QSize(100, 200)}, {"minimum", QVariant::Size, QSize(1, 2)}},
         "QtElidingLabel"},
        {"size of doubles", QVariant::SizeF, QVariant::SizeF, QSizeF(3.5, 4),
         {{"decimals", Int, 1},
          {"maximum", QVariant::SizeF, QSizeF(100, 200)},
          {"minimum", QVariant::SizeF, QSizeF(1, 2)},
          {"singleStep", Double, 0.5},
          {"suffix", String, " in"}},
         "QtElidingLabel"},
        {"rectangle", QVariant::Rect, QVariant::Rect, QRect(1, 2, 3, 4),
         {{"constraint", QVariant::Rect, QRect(0, 0, 100, 100)}}, "QtElidingLabel"},
        {"rectangle of doubles", QVariant::RectF, QVariant::RectF, QRectF(1, 2, 3.5, 4),
         {{"constraint", QVariant::RectF, QRectF(0, 0, 50, 50)}, {"decimals", Int, 3}}, "QtElidingLabel"},
        {"colour", QVariant::Color, QVariant::Color, QColor(10, 20, 30, 40), {},
         "QtColorEditWidget"},
        {"enumeration", VM::enumTypeId(), Int, 1,
         {{"enumIcons", iconMap, QVariant::fromValue(icons())},
          {"enumIconsPath", List, QStringList({"a.png"}), false, false},
          {"enumNames", List, QStringList({"x", "y"})}},
         "QtElidingComboBox"},
        {"size policy", QVariant::SizePolicy, QVariant::SizePolicy,
         QVariant::fromValue(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding)), {},
         "QtElidingLabel"},
        {"font", QVariant::Font, QVariant::Font, QFont("Arial", 11), {}, "QtFontEditWidget2"},
        {"cursor", QVariant::Cursor, QVariant::Cursor, QCursor(Qt::IBeamCursor), {}, "QtElidingComboBox"},
        {"flag", VM::flagTypeId(), Int, 5,
         {{"flagNames", List, QStringList({"a", "b", "c"})}}, "QtElidingLabel"},
        {"group", VM::groupTypeId(), 0, QVariant(), {}, ""},
        {"file name", VM::FileNamePropertyType, String, "/tmp/a.png",
         {{"dialogType", Int, 2}, {"nameFilter", String, "Text (*.txt)"}}, "QtFileNameWidget"},
        {"rotation", VM::RotatePropertyType, Double, 90.0, {}, "QtRotateWidget"},
        {"enumeration buttons", VM::EnumButtonPropertyType, Int, 1,
         {{"btnPerRow", Int, 3},
          {"enumIcons", iconMap, QVariant::fromValue(icons())},
          {"enumIconsPath", List, QStringList({"deg_0.png", "deg_90.png"})},
          {"enumNames", List, QStringList({"x", "y"})}},
         "QtEnumButtonWidget"},
    };
}

// The type of the first argument picks the comparison: shape for cursors, key list for icon maps,
// and operator== otherwise.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.userType() == qMetaTypeId<QCursor>())
        return a.value<QCursor>().shape() == b.value<QCursor>().shape();
    if (a.userType() == qMetaTypeId<QtIconMap>())
        return a.value<QtIconMap>().keys() == b.value<QtIconMap>().keys();
    return a == b;
}

// The layout must be a QGridLayout, because static_cast does not check; the result is null for an
// empty cell or for an item without a widget.
QWidget *cell(QLayout *layout, int row, int column)
{
    QLayoutItem *item = static_cast<QGridLayout *>(layout)->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

// Keeps the order of the list, so comparisons also check the order of sub-properties.
QStringList namesOf(const QList<QtProperty *> &properties)
{
    QStringList names;
    for (QtProperty *p : properties)
        names << p->propertyName();
    return names;
}

} // namespace

class TestPropertyBrowserVariant : public QObject
{
    Q_OBJECT

    QString m_programDir;

private slots:
    // The program folder is pointed at a fresh directory, and translations/xx.dat is written there
    // so AppTranslation::load("xx") finds it. Green, Blue and Country have no entry, which is why
    // they keep their English names in the retranslation test.
    void initTestCase()
    {
        m_programDir = TestHarness::makeFolder("program");
        AppSettings::instance()->appDirPath = m_programDir;
        TestHarness::writeFile(m_programDir + "/translations/xx.dat",
                               "Width = Breite\nHeight = H\xc3\xb6he\nRed = Rot\nAlpha = Deckung\n"
                               "Language = Sprache\nHorizontal Policy = Waagrecht\n"
                               "X = Iks\n");
    }

    void cleanupTestCase()
    {
        // Reloading "none" and restoring the real folder keep the translation from reaching
        // anything that runs afterwards.
        AppTranslation::instance()->load("none");
        AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
    }

    // Every type by id: value type, value, attributes (read, written,
    // announced) and the editor the browser makes for its row.
    void everyTypeById()
    {
        const QList<TypeCase> cases = typeCases();
        // Checking the count catches a row dropped from the table.
        QCOMPARE(cases.size(), 28);
        for (const TypeCase &c : cases) {
            // A new manager, factory and browser for each case keep signals and rows apart, so the
            // property is always in row 0 of the browser's grid.
            VM manager;
            QtVariantEditorFactory factory;
            QtButtonPropertyBrowser browser;
            browser.setFactoryForManager(&manager, &factory);
            QVERIFY2(manager.isPropertyTypeSupported(c.type), c.name);
            QtVariantProperty *p = manager.addProperty(c.type, "p");
            QVERIFY2(p, c.name);
            QCOMPARE(p->propertyType(), c.type);
            QCOMPARE(p->valueType(), c.valueType);
            QCOMPARE(manager.valueType(c.type), c.valueType);

            QStringList names;
            for (const AttributeCase &a : c.attributes)
                names << a.name;
            QCOMPARE(manager.attributes(c.type), names);

            for (const AttributeCase &a : c.attributes) {
                QCOMPARE(manager.attributeType(c.type, a.name), a.type);
                // A new spy for each attribute means only the signals of this one write are
                // checked.
                QSignalSpy changed(&manager, &VM::attributeChanged);
                p->setAttribute(a.name, a.written);
                const QVariant read = p->attributeValue(a.name);
                QVERIFY2(a.served ? sameValue(a.written, read) : !read.isValid(),
                         qPrintable(QString("%1 %2").arg(c.name, a.name)));
                bool told = false;
                // Argument 1 is the attribute name and argument 2 its value; a write may also
                // announce other attributes, so only a matching pair counts.
                for (const QList<QVariant> &args : changed) {
                    if (args.at(1).toString() == a.name && sameValue(args.at(2), a.written))
                        told = true;
                }
                QVERIFY2(told == a.signalled, qPrintable(QString("%1 %2").arg(c.name, a.name)));
            }

            QSignalSpy valueSpy(&manager, &VM::valueChanged);
            p->setValue(c.value);
            // The group case gives an invalid value, so it must emit nothing and report no value.
            if (c.value.isValid()) {
                QVERIFY2(sameValue(p->value(), c.value), c.name);
                QVERIFY2(!valueSpy.isEmpty(), c.name);
                // The last valueChanged must carry the value that was set.
                QVERIFY2(sameValue(valueSpy.last().at(1), c.value), c.name);
            } else {
                QVERIFY(!p->value().isValid());
                QVERIFY(valueSpy.isEmpty());
                QVERIFY(!p->hasValue());
            }

            browser.addProperty(p);
            // Column 1 of row 0 holds the editor; when the name spans both columns, itemAtPosition
            // returns the same widget for column 0 and column 1.
            QWidget *editor = cell(browser.layout(), 0, 1);
            if (editor == cell(browser.layout(), 0, 0))
                editor = nullptr; // the name takes both columns
            const QString editorClass = editor ? editor->metaObject()->className() : QString();
            QVERIFY2(editorClass == c.editorClass,
                     qPrintable(QString("%1: %2").arg(c.name, editorClass)));
        }
    }

    void typeTable()
    {
        VM manager;
        // Each of these ids is refused: no property is made and the value type is 0.
        for (int unsupported : {3, 65, 1030}) {
            QVERIFY(!manager.isPropertyTypeSupported(unsupported));
            QVERIFY(!manager.addProperty(unsupported, "x"));
            QCOMPARE(manager.valueType(unsupported), 0);
        }
        // The refused addProperty calls leave nothing behind.
        QVERIFY(manager.properties().isEmpty());
        QCOMPARE(manager.attributes(VM::EnumButtonPropertyType),
                 QStringList({"btnPerRow", "enumIcons", "enumIconsPath", "enumNames"}));
        QVERIFY(manager.attributes(VM::RotatePropertyType).isEmpty());
        QCOMPARE(manager.attributeType(VM::EnumButtonPropertyType, "btnPerRow"), int(QVariant::Int));
        // Attribute names are case-sensitive, and asking for a name that belongs to a different
        // type also gives 0.
        QCOMPARE(manager.attributeType(VM::EnumButtonPropertyType, "BtnPerRow"), 0);
        QCOMPARE(manager.attributeType(QVariant::Int, "specialValueText"), 0);
        // Repeated calls return the same id, and the enumeration, flag and group ids all differ.
        QCOMPARE(VM::enumTypeId(), VM::enumTypeId());
        QVERIFY(VM::enumTypeId() != VM::flagTypeId() && VM::flagTypeId() != VM::groupTypeId());

        // A plain manager's property is no variant property.
        QtIntPropertyManager other;
        QtProperty *foreign = other.addProperty("f");
        // For a property of another manager there is no type, no wrapper and no value, and
        // setValue does not reach the other manager.
        QCOMPARE(manager.propertyType(foreign), 0);
        QVERIFY(!manager.variantProperty(foreign));
        QVERIFY(!manager.value(foreign).isValid());
        manager.setValue(foreign, 3);
        QCOMPARE(other.value(foreign), 0);
        // Properties are made by type only.
        QVERIFY(!static_cast<QtAbstractPropertyManager &>(manager).addProperty("plain"));
    }

    void valuesAndAttributesAreChecked()
    {
        VM manager;
        QtVariantProperty *d = manager.addProperty(QVariant::Double, "d");
        SignalSequence sequence(&manager);
        // A string that converts to a double is accepted as 2.5; the invalid value and the point
        // are ignored, so only one valueChanged and propertyChanged pair is recorded.
        d->setValue(QString("2.5"));
        QCOMPARE(d->value(), QVariant(2.5));
        d->setValue(QVariant());
        d->setValue(QVariant::fromValue(QPoint(1, 1))); // no conversion to double
        QCOMPARE(d->value(), QVariant(2.5));
        QCOMPARE(sequence.take(), QStringList({"valueChanged(d,2.5)", "propertyChanged(d)"}));

        QtVariantProperty *s = manager.addProperty(QVariant::String, "s");
        // This take() throws away the signals from adding s, so the next check sees only the
        // attribute writes.
        sequence.take();
        s->setAttribute("suffix", " mm"); // not an attribute of strings
        // An attribute the type lacks and an invalid value for a real attribute are both dropped
        // without any signal.
        s->setAttribute("readOnly", QVariant());
        QVERIFY(sequence.take().isEmpty());
        s->setAttribute("readOnly", true);
        QCOMPARE(sequence.take(), QStringList({"attributeChanged(s,'readOnly',true)"}));

        // A range change: minimum, then maximum; no propertyChanged.
        QtVariantProperty *i = manager.addProperty(QVariant::Int, "i");
        sequence.take();
        // Raising the minimum to 10 announces the minimum first, then the maximum again at
        // 2147483647, then moves the value up to 10.
        i->setAttribute("minimum", 10);
        QCOMPARE(sequence.take(),
                 QStringList({"attributeChanged(i,'minimum',10)",
                              "attributeChanged(i,'maximum',2147483647)",
                              "valueChanged(i,10)", "propertyChanged(i)"}));

        // The icon-path attribute is listed for enumerations but not served.
        QtVariantProperty *e = manager.addProperty(VM::enumTypeId(), "e");
        // The attribute reads as invalid both before and after a write.
        QVERIFY(!e->attributeValue("enumIconsPath").isValid());
        e->setAttribute("enumIconsPath", QStringList({"a.png"}));
        QVERIFY(!e->attributeValue("enumIconsPath").isValid());

        QtVariantProperty *g = manager.addProperty(VM::groupTypeId(), "g");
        // A group shows empty text and has no value.
        QVERIFY(g->valueText().isEmpty());
        QVERIFY(!g->hasValue());
    }

    // The x and y of a point are mirrored as integer sub-properties, and
    // changes travel both ways with each announcement followed by
    // propertyChanged.
    void compoundMirrorsBothWays()
    {
        VM manager;
        QtVariantProperty *point = manager.addProperty(QVariant::Point, "point");
        // The sub-properties come in the order X, Y.
        const QList<QtProperty *> subs = point->subProperties();
        QCOMPARE(namesOf(subs), QStringList({"X", "Y"}));
        auto *x = manager.variantProperty(subs.at(0));
        QCOMPARE(x->propertyType(), int(QVariant::Int));

        SignalSequence sequence(&manager);
        // Writing X updates the point, and the point announces itself before X does.
        x->setValue(5);
        QCOMPARE(point->value(), QVariant(QPoint(5, 0)));
        QCOMPARE(sequence.take(), QStringList({"valueChanged(point,(5 0))", "propertyChanged(point)",
                                               "valueChanged(X,5)", "propertyChanged(X)"}));
        // Writing the point updates X, then Y, and the point announces itself last.
        point->setValue(QPoint(1, 2));
        QCOMPARE(sequence.take(), QStringList({"valueChanged(X,1)", "propertyChanged(X)",
                                               "valueChanged(Y,2)", "propertyChanged(Y)",
                                               "valueChanged(point,(1 2))",
                                               "propertyChanged(point)"}));
        // valueText separates the parts with a comma, unlike the space in the signal log.
        QCOMPARE(point->valueText(), QString("(1, 2)"));

        // Ranges of sub-properties come out as their attributes.
        QtVariantProperty *size = manager.addProperty(QVariant::Size, "size");
        auto *width = manager.variantProperty(size->subProperties().at(0));
        sequence.take();
        // A size maximum of 10x20 also sets the maximum of each part, so Width gets 10.
        size->setAttribute("maximum", QSize(10, 20));
        const QStringList got = sequence.take();
        QVERIFY(got.contains("attributeChanged(size,'maximum',10x20)"));
        QVERIFY(got.contains("attributeChanged(Width,'maximum',10)"));
        QCOMPARE(width->attributeValue("maximum"), QVariant(10));

        // A colour's parts are sliders.
        QtVariantProperty *color = manager.addProperty(QVariant::Color, "color");
        for (QtProperty *part : color->subProperties())
            QCOMPARE(manager.propertyType(part), int(VM::IntSliderPropertyType));
    }

    // Sub-properties a typed manager adds or removes later follow, and
    // deleting a compound or a mirror leaves nothing behind.
    void mirrorsFollowAndLeaveNothing()
    {
        VM manager;
        // The variant manager holds its typed managers as child objects, which findChild reaches.
        auto *flagManager = manager.findChild<QtFlagPropertyManager *>();
        auto *pointManager = manager.findChild<QtPointPropertyManager *>();
        QVERIFY(flagManager && pointManager);

        QtVariantProperty *flags = manager.addProperty(VM::flagTypeId(), "flags");
        // Each flag name becomes one Bool sub-property, in the order given.
        flags->setAttribute("flagNames", QStringList({"a", "b", "c"}));
        QCOMPARE(namesOf(flags->subProperties()), QStringList({"a", "b", "c"}));
        for (QtProperty *f : flags->subProperties())
            QCOMPARE(manager.propertyType(f), int(QVariant::Bool));
        // Setting the second flag, at index 1, gives the value 2, since bit 1 is set; valueText
        // lists the names of the flags that are set.
        manager.variantProperty(flags->subProperties().at(1))->setValue(true);
        QCOMPARE(flags->value(), QVariant(2));
        QCOMPARE(flags->valueText(), QString("b"));
        // New names rebuild the sub-properties and reset the value to 0, so only flags and z
        // remain, giving 2 properties.
        flags->setAttribute("flagNames", QStringList({"z"}));
        QCOMPARE(namesOf(flags->subProperties()), QStringList({"z"}));
        QCOMPARE(flags->value(), QVariant(0));
        QCOMPARE(manager.properties().size(), 2);

        // A mirror deleted from outside takes its internal part along; the
        // compound goes on with the other component.
        QtVariantProperty *point = manager.addProperty(QVariant::Point, "point");
        delete point->subProperties().at(0);
        QCOMPARE(namesOf(point->subProperties()), QStringList({"Y"}));
        // The internal int part behind X went with it, so one part is left.
        QCOMPARE(pointManager->subIntPropertyManager()->properties().size(), 1);
        {
            SignalSequence sequence(&manager);
            point->setValue(QPoint(7, 8));
            QCOMPARE(sequence.take(), QStringList({"valueChanged(Y,8)", "propertyChanged(Y)",
                                                   "valueChanged(point,(7 8))",
                                                   "propertyChanged(point)"}));
        }

        // Deleting the compounds removes their internal properties and
        // mirrors; the typed managers hold nothing more.
        delete point;
        delete flags;
        QVERIFY(manager.properties().isEmpty());
        QVERIFY(pointManager->properties().isEmpty());
        QVERIFY(pointManager->subIntPropertyManager()->properties().isEmpty());
        QVERIFY(flagManager->properties().isEmpty());
        QVERIFY(flagManager->subBoolPropertyManager()->properties().isEmpty());
        SignalSequence sequence(&manager);
        // A property added straight to the internal int manager has no variant mirror, so changing
        // it emits no variant signal.
        QtProperty *stray = pointManager->subIntPropertyManager()->addProperty("stray");
        pointManager->subIntPropertyManager()->setValue(stray, 3);
        QVERIFY(sequence.take().isEmpty());

        // A receiver deleting the property while a value is relayed.
        QtVariantProperty *size = manager.addProperty(QVariant::Size, "size");
        // The receiver deletes size during a relay; contains() stops a second delete if
        // valueChanged comes again for size. The manager must end up empty, with the Width and
        // Height mirrors gone as well.
        connect(&manager, &VM::valueChanged, &manager,
                [&manager, size](QtProperty *p) {
                    if (p == size && manager.properties().contains(size))
                        delete size;
                });
        size->setValue(QSize(3, 4));
        QVERIFY(manager.properties().isEmpty());
    }

    // A language switch renames the sub-properties of the compound types
    // and nothing else; a repeat announces nothing; switching back restores.
    void retranslationRenamesSubProperties()
    {
        VM manager;
        // The plain Int is a control case with no sub-properties; each property is named by its
        // type number, and the last one is renamed "int".
        const int types[] = {QVariant::Size, QVariant::SizeF, QVariant::Rect, QVariant::RectF,
                             QVariant::Color, QVariant::SizePolicy, QVariant::Locale,
                             QVariant::Point, VM::flagTypeId(), QVariant::Int};
        QList<QtVariantProperty *> properties;
        for (int type : types)
            properties << manager.addProperty(type, QString::number(type));
        properties.last()->setPropertyName("int");
        auto *flags = properties.at(8);
        // A flag named Width, a name the file does translate, shows that flag names are not
        // translated.
        flags->setAttribute("flagNames", QStringList({"Width"}));

        auto subNames = [&] {
            QStringList all;
            for (QtVariantProperty *p : properties)
                all << namesOf(p->subProperties()).join(",");
            return all;
        };
        const QStringList english = subNames();

        AppTranslation::instance()->load("xx");
        SignalSequence sequence(&manager);
        for (QtVariantProperty *p : properties)
            manager.retranslateProperty(p);
        const QStringList translated = subNames();
        // Width and Height have entries in the file, and Green, Blue and Country do not.
        QCOMPARE(translated.at(0), QString("Breite,H\u00f6he"));
        QCOMPARE(translated.at(1), QString("Breite,H\u00f6he"));
        QCOMPARE(translated.at(2), QString("X,Y,Breite,H\u00f6he")); // X and Y stay fixed
        QCOMPARE(translated.at(4), QString("Rot,Green,Blue,Deckung"));
        QCOMPARE(translated.at(5).section(',', 0, 0), QString("Waagrecht"));
        QCOMPARE(translated.at(6), QString("Sprache,Country"));
        QCOMPARE(translated.at(7), QString("X,Y"));
        QCOMPARE(translated.at(8), QString("Width")); // flag names are the caller's
        const QStringList renames = sequence.take();
        // Twelve renamed sub-properties each emit one propertyChanged: two each for size, size of
        // doubles, rectangle and rectangle of doubles, Red and Alpha for the colour, and one each
        // for the size policy and the locale.
        QCOMPARE(renames.size(), 12);
        for (const QString &entry : renames)
            QVERIFY2(entry.startsWith("propertyChanged("), qPrintable(entry));

        for (QtVariantProperty *p : properties)
            manager.retranslateProperty(p);
        // Loading the same names again renames nothing, so no signal is emitted.
        QVERIFY(sequence.take().isEmpty());

        AppTranslation::instance()->load("none");
        for (QtVariantProperty *p : properties)
            manager.retranslateProperty(p);
        QCOMPARE(subNames(), english);
        // Going back to English renames the same twelve sub-properties again.
        QCOMPARE(sequence.take().size(), 12);

        // A property of another manager is left alone.
        QtIntPropertyManager other;
        // A property of another manager is passed in, and nothing is checked afterwards.
        manager.retranslateProperty(other.addProperty("o"));
    }

    // Flags, groups and compound rows have no editor of their own; the
    // sub-properties have.
    void subPropertyEditors()
    {
        VM manager;
        QtVariantEditorFactory factory;
        QtButtonPropertyBrowser browser;
        browser.setFactoryForManager(&manager, &factory);
        // Each compound type is paired with the editor class expected for its first sub-property
        // row.
        const QList<QPair<int, QString>> cases = {
            {QVariant::Color, "QtSliderSpinWidget"},
            {QVariant::Point, "QSpinBox"},
            {QVariant::SizeF, "QDoubleSpinBox"},
            {QVariant::Locale, "QtElidingComboBox"},
            {QVariant::SizePolicy, "QtElidingComboBox"},
            {VM::flagTypeId(), "QtBoolEdit"},
        };
        for (const auto &c : cases) {
            QtVariantProperty *p = manager.addProperty(c.first, "p");
            // A flag needs at least one name before it has a sub-property.
            if (c.first == VM::flagTypeId())
                p->setAttribute("flagNames", QStringList({"a"}));
            QtBrowserItem *item = browser.addProperty(p);
            // After expanding, the toolbutton stays at row 0 and a container at row 1 holds the
            // sub-properties in its own grid, with the first editor at row 0, column 1.
            browser.setExpanded(item, true);
            auto *button = qobject_cast<QToolButton *>(cell(browser.layout(), 0, 0));
            QVERIFY(button);
            QWidget *container = cell(browser.layout(), 1, 0);
            QVERIFY(container && container->layout());
            QWidget *editor = cell(container->layout(), 0, 1);
            QVERIFY2(editor && editor->metaObject()->className() == c.second,
                     qPrintable(c.second));
            // Removing the property before deleting it lets the next case start again at row 0.
            browser.removeProperty(p);
            delete p;
        }

        // Pairing twice attaches each typed manager once; a property of
        // another manager gets no editor.
        browser.setFactoryForManager(&manager, &factory);
        QtVariantProperty *i = manager.addProperty(QVariant::Int, "i");
        QWidget parent;
        // The factory makes an editor for its own manager's property and returns null for a
        // property of another manager.
        QVERIFY(factory.createEditor(i, &parent));
        QtIntPropertyManager other;
        QVERIFY(!factory.createEditor(other.addProperty("o"), &parent));
        QSignalSpy changed(&manager, &VM::valueChanged);
        parent.findChild<QSpinBox *>()->setValue(4);
        // One edit in the spin box gives exactly one valueChanged, which shows the second pairing
        // did not connect the editor twice.
        QCOMPARE(changed.count(), 1);
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserVariant)
#include "tst_propertybrowser_variant.moc"
