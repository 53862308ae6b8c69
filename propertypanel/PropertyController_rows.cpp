// The rows of the property panel: building a group, one row per Qt
// property, the choice lists of enumerations with their icons, and the
// re-application of unit attributes and captions.

#include "propertypanel/PropertyControllerPrivate.h"

#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "propertybrowser/QtVariantPropertyManager.h"

#include "core/BoundColumn.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// Enumeration rows built as a set of buttons instead of a drop-down list. buildRow consults this
// list only for properties that are enumerations and not flag sets, so a name here of any other
// type has no effect.
const QStringList &buttonRows()
{
    static const QStringList names = {"textAlign", "lineType", "shapetype", "carddirection"};
    return names;
}

// The program's own editors chosen by name for rows that are no enumerations.
int typeOverride(const QString &name, int type)
{
    using VM = QtVariantPropertyManager;
    static const QMap<QString, int> overrides = {
        {"filename", VM::FileNamePropertyType},     {"logoPath", VM::FileNamePropertyType},
        {"filefolder", VM::FileNamePropertyType},   {"angle", VM::RotatePropertyType},
        {"logoSize", VM::IntSliderPropertyType},    {"logoHorPos", VM::IntSliderPropertyType},
        {"logoVerPos", VM::IntSliderPropertyType},  {"opacity", VM::IntSliderPropertyType},
        {"bgColorRange", VM::IntSliderPropertyType}, {"dateFormat", VM::StringListPropertyType},
        {"dbColumn", VM::StringListPropertyType}};
    // A name absent from the table gives back the type passed in, so every other row keeps its
    // meta-property's own type. The result still has to pass isPropertyTypeSupported in buildRow.
    return overrides.value(name, type);
}

// A drawn icon: a transparent image the function paints on, without
// antialiasing.
template<class Paint>
QIcon drawnIcon(int width, int height, Paint paint)
{
    // A premultiplied alpha format, so the parts of the icon that the function leaves untouched
    // stay transparent.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // A new image's memory starts uninitialised, so the Source mode makes the fill write the
    // transparent colour outright instead of blending it over whatever bytes were there. The mode
    // stays in effect while the paint function runs.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image.rect(), QColor(255, 255, 255, 0));
    // Antialiasing is off by default. A paint function that wants smooth edges turns it back on
    // itself, as noneIcon does.
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint(painter);
    // The painter is ended before the image is converted, so every stroke is in the pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QIcon resourceIcon(const char *file)
{
    // Icons live in the program's resources under the icons prefix: "portrait.png" opens
    // ":/icons/portrait.png".
    return QIcon(QStringLiteral(":/icons/") + QLatin1String(file));
}

// The "None" choice of the picture rows: an empty dashed frame struck
// through, which fits a picture button where the word would not.
QIcon noneIcon()
{
    return drawnIcon(32, 32, [](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen frame(QColor(0x6b, 0x77, 0x85), 1.5, Qt::DashLine);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        // The dashed frame covers 5.5 to 26.5 on both axes, and the red stroke below crosses it
        // from its lower left to its upper right corner.
        p.drawRect(QRectF(5.5, 5.5, 21, 21));
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 26), QPointF(26, 6));
    });
}

// The icon of one choice of the rows that show pictures; an empty icon for
// the rest.
QIcon choiceIcon(const QString &name, int value)
{
    if (name == QLatin1String("penstyle")) {
        return drawnIcon(100, 20, [value](QPainter &p) {
            // Values are clamped to 0..5 before becoming a Qt::PenStyle, so anything past 5 is
            // drawn as style 5 and a negative value as 0, which is no pen at all.
            p.setPen(QPen(Qt::black, 3, Qt::PenStyle(qBound(0, value, 5))));
            p.drawLine(3, 10, 77, 10);
        });
    }
    if (name == QLatin1String("pencapstyle")) {
        // Only Qt's square and round cap values keep their cap; any other value draws flat. The
        // 6-wide dashed line lets the cap show at each dash end.
        const Qt::PenCapStyle cap = value == Qt::SquareCap ? Qt::SquareCap
                                    : value == Qt::RoundCap ? Qt::RoundCap
                                                            : Qt::FlatCap;
        return drawnIcon(100, 20, [cap](QPainter &p) {
            p.setPen(QPen(QBrush(Qt::black), 6, Qt::DashLine, cap));
            p.drawLine(3, 10, 77, 10);
        });
    }
    if (name == QLatin1String("lineType")) {
        if (value == 0)
            return noneIcon();
        if (value < 1 || value > 3)
            return QIcon();
        return drawnIcon(32, 32, [value](QPainter &p) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::NoBrush);
            // Value 1 draws only the bottom line, 2 draws both lines and 3 draws only the top
            // line. Value 0 returned the struck-through frame above, and anything else returned no
            // icon.
            if (value == 2 || value == 3)
                p.drawLine(2, 2, 28, 2);
            if (value == 1 || value == 2)
                p.drawLine(2, 28, 28, 28);
        });
    }
    if (name == QLatin1String("textAlign")) {
        // Keys are sums of Qt alignment flags matching the file names: 33 is AlignLeft (1) plus
        // AlignTop (32), and 132 is AlignHCenter (4) plus AlignVCenter (128). A value outside the
        // nine gets no icon.
        static const QMap<int, const char *> files = {
            {33, "Talign_LT.png"}, {36, "Talign_CT.png"}, {34, "Talign_RT.png"},
            {129, "Talign_LC.png"}, {132, "Talign_CC.png"}, {130, "Talign_RC.png"},
            {65, "Talign_LB.png"}, {68, "Talign_CB.png"}, {66, "Talign_RB.png"}};
        return files.contains(value) ? resourceIcon(files.value(value)) : QIcon();
    }
    if (name == QLatin1String("shapetype")) {
        static const QMap<int, const char *> files = {
            {1, "item_rectangle.png"}, {2, "item_roundrect.png"}, {3, "item_ellipse.png"}};
        // Zero shares the struck-through icon of the line rows; values past the table get no icon.
        if (value == 0)
            return noneIcon();
        return files.contains(value) ? resourceIcon(files.value(value)) : QIcon();
    }
    if (name == QLatin1String("carddirection")) {
        // Only 0 and 1 have icons; any other direction falls through to the empty icon below.
        if (value == 0)
            return resourceIcon("portrait.png");
        if (value == 1)
            return resourceIcon("landscape.png");
    }
    return QIcon();
}

bool hasChoiceIcons(const QString &name)
{
    // Must name the same rows choiceIcon draws for. buildRow asks for icons only when this list
    // says so, so a name missing here gets a row without icons even if choiceIcon has some for it.
    static const QStringList names = {"penstyle", "pencapstyle", "lineType", "textAlign",
                                      "shapetype", "carddirection"};
    return names.contains(name);
}

bool singleBit(int value)
{
    // Clearing the lowest set bit leaves zero only for a power of two. For example, 4 & 3 is 0,
    // which gives true, while 6 & 5 is 4, which gives false. Zero is ruled out first.
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

// Choices of an enumeration: its keys in order, a repeated value left out;
// of a flag set: the keys of one bit.
QList<int> PropertyControllerPrivate::choiceValues(const QMetaEnum &meta, bool flags)
{
    QList<int> values;
    for (int i = 0; i < meta.keyCount(); ++i) {
        const int value = meta.value(i);
        // A row stores the position in this list, not the value. With keys valued 0, 1, 1 and 5,
        // the list is 0, 1, 5, and value 5 sits at position 2. For a flag set, a zero key and keys
        // that combine several bits are dropped.
        if ((!flags || singleBit(value)) && !values.contains(value))
            values << value;
    }
    return values;
}

QStringList PropertyControllerPrivate::choiceNames(const QMetaEnum &meta, bool flags) const
{
    QStringList names;
    QList<int> seen;
    for (int i = 0; i < meta.keyCount(); ++i) {
        const int value = meta.value(i);
        // Skips exactly the keys choiceValues skips, so the names line up with the positions a row
        // stores. Each name is the key's caption from enumCaptions, or the key itself when it has
        // no caption.
        if ((flags && !singleBit(value)) || seen.contains(value))
            continue;
        seen << value;
        const QString key = QLatin1String(meta.key(i));
        names << enumCaptions.value(key, key);
    }
    return names;
}

int PropertyControllerPrivate::enumToIndex(const QMetaEnum &meta, int value)
{
    // A value that no key carries gives -1.
    return choiceValues(meta, false).indexOf(value);
}

int PropertyControllerPrivate::indexToEnum(const QMetaEnum &meta, int index)
{
    const QList<int> values = choiceValues(meta, false);
    // With the list 0, 1, 5, position 2 gives 5. A position outside the list, -1 included, gives
    // -1.
    return index >= 0 && index < values.size() ? values.at(index) : -1;
}

int PropertyControllerPrivate::flagToIndexMask(const QMetaEnum &meta, int flags)
{
    if (flags == 0)
        return 0;
    const QList<int> values = choiceValues(meta, true);
    // Bit i of the mask is set when the i-th single-bit key is wholly in the flags. With keys 1, 2
    // and 8, flags 9 become mask 5 (binary 101). Bits of the flags that no single-bit key covers
    // are lost, and zero flags give an empty mask at once.
    int mask = 0;
    for (int i = 0; i < values.size(); ++i) {
        if ((values.at(i) & flags) == values.at(i))
            mask |= 1 << i;
    }
    return mask;
}

int PropertyControllerPrivate::indexMaskToFlag(const QMetaEnum &meta, int mask)
{
    const QList<int> values = choiceValues(meta, true);
    int flags = 0;
    // The reverse of flagToIndexMask: mask 5 with keys 1, 2 and 8 gives 1 | 8 = 9. The loop ends
    // once no higher bit of the mask is left. A set bit past the list of keys makes the whole
    // result -1.
    for (int bit = 0; bit < 31 && (mask >> bit); ++bit) {
        if (!(mask & (1 << bit)))
            continue;
        if (bit >= values.size())
            return -1;
        flags |= values.at(bit);
    }
    return flags;
}

QMetaProperty PropertyControllerPrivate::objectProperty(const QString &name) const
{
    // The object is held in a QPointer, so a destroyed object reads as null here and every lookup
    // gives an invalid property.
    if (!object)
        return QMetaProperty();
    const QMetaObject *meta = object->metaObject();
    // Looked up by name on each call, so an object of another class answers with its own property
    // of that name.
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    return index < 0 ? QMetaProperty() : meta->property(index);
}

// What a row holds for the object's value: the choice position of an
// enumeration (the flag mask of a flag set), the value itself otherwise.
QVariant PropertyControllerPrivate::rowValueOf(const QString &name,
                                               const QVariant &objectValue) const
{
    // Reads the kind of the property from the collected table, not from the object. A name the
    // table lacks gives an invalid property, and the value then passes through unchanged.
    const QMetaProperty mp = metaProperties.value(name);
    // Flag sets are tested first, because Qt also counts a flag property as an enumeration type.
    if (mp.isFlagType())
        return flagToIndexMask(mp.enumerator(), objectValue.toInt());
    if (mp.isEnumType())
        return enumToIndex(mp.enumerator(), objectValue.toInt());
    return objectValue;
}

void PropertyControllerPrivate::createGroup(const QString &group)
{
    // A group built before is not rebuilt; updateGroup refreshes it instead.
    if (groupToProperty.contains(group)) {
        updateGroup(group);
        return;
    }
    // Every value set from here to the end of the function counts as filling, not as an edit.
    PanelFilling filling(this);
    QtVariantProperty *groupProperty =
        manager->addProperty(QtVariantPropertyManager::groupTypeId(), caption(group));
    groupToProperty[group] = groupProperty;
    propertyToGroup[groupProperty] = group;
    groupProperties << groupProperty;
    createdGroups << group;

    int selector = -1;
    const QStringList names = groupPropertyNames(group);
    for (const QString &name : names) {
        // Only names that both the collected table and the current object have get a row, so a
        // group can come out with fewer rows than its name list.
        if (!metaProperties.contains(name) || !objectProperty(name).isValid())
            continue;
        // buildRow sets selector only for the barcode and shape choice rows. It stays -1
        // elsewhere, and the rules then read the row themselves.
        QtVariantProperty *newRow = buildRow(group, name, &selector);
        groupProperty->addSubProperty(newRow);
        propertyToName[newRow] = name;
        nameToProperty[qMakePair(group, name)] = newRow;
    }
    // Rules run before the group enters the browser, so the group appears with its rows already
    // shown, hidden, enabled or disabled.
    applyRules(group, selector);
    browser->addProperty(groupProperty);
}

// Rows for the names the shown object has and the group lacks (the group was
// built for an object of another class): each goes to its place in the list.
void PropertyControllerPrivate::ensureRows(const QString &group)
{
    QtVariantProperty *groupProperty = groupToProperty.value(group);
    // A group that was never created is left alone.
    if (!groupProperty)
        return;
    PanelFilling filling(this);
    // Each new row goes right after the nearest earlier row of the list that exists. With none
    // before it, previous stays null and the row goes first in the group.
    QtVariantProperty *previous = nullptr;
    const QStringList names = groupPropertyNames(group);
    for (const QString &name : names) {
        if (QtVariantProperty *existing = row(group, name)) {
            previous = existing;
            continue;
        }
        const QMetaProperty mp = objectProperty(name);
        if (!mp.isValid())
            continue;
        // A name already in the table keeps the meta-property it had.
        if (!metaProperties.contains(name))
            metaProperties.insert(name, mp);
        // The selector is dropped, because ensureRows applies no rules itself.
        int selector = -1;
        QtVariantProperty *newRow = buildRow(group, name, &selector);
        groupProperty->insertSubProperty(newRow, previous);
        propertyToName[newRow] = name;
        nameToProperty[qMakePair(group, name)] = newRow;
        previous = newRow;
    }
}

QtVariantProperty *PropertyControllerPrivate::buildRow(const QString &group, const QString &name,
                                                       int *selector)
{
    const QMetaProperty mp = metaProperties.value(name);
    const QString rowCaption = caption(name);
    // A denied group gets its rows built closed. The rule functions that open rows return early
    // for such a group, so the rows stay closed.
    const bool enabled = !isDenied(group);
    QtVariantProperty *newRow = nullptr;

    // An unreadable property gets a read-only text row that only says so.
    if (!mp.isReadable()) {
        newRow = readOnlyManager->addProperty(QVariant::String, rowCaption);
        newRow->setValue(QStringLiteral("< Non Readable >"));
    } else if (mp.isFlagType()) {
        newRow = manager->addProperty(QtVariantPropertyManager::flagTypeId(), rowCaption);
        newRow->setAttribute(QStringLiteral("flagNames"), choiceNames(mp.enumerator(), true));
        newRow->setValue(flagToIndexMask(mp.enumerator(), objectProperty(name).read(object).toInt()));
    } else if (mp.isEnumType()) {
        const int type = buttonRows().contains(name) ? QtVariantPropertyManager::EnumButtonPropertyType
                                                     : QtVariantPropertyManager::enumTypeId();
        newRow = manager->addProperty(type, rowCaption);
        const QMetaEnum meta = mp.enumerator();
        // Icons are keyed by choice position, in the same order as the names set below.
        QtIconMap icons;
        if (hasChoiceIcons(name)) {
            const QList<int> values = choiceValues(meta, false);
            for (int i = 0; i < values.size(); ++i)
                icons[i] = choiceIcon(name, values.at(i));
        }
        const int current = objectProperty(name).read(object).toInt();
        // selector gets the enumeration value itself, not its position, because applyRules
        // compares it with symbology and shape numbers.
        if (name == QLatin1String("barcodeType") || name == QLatin1String("barcodeType2D")
            || name == QLatin1String("shapetype"))
            *selector = current;
        if (name == QLatin1String("textAlign"))
            newRow->setAttribute(QStringLiteral("btnPerRow"), 3);
        if (!icons.isEmpty())
            newRow->setAttribute(QStringLiteral("enumIcons"), QVariant::fromValue(icons));
        // Names go in before the value, so the position set next refers to this list. A current
        // value that no key carries gives position -1.
        newRow->setAttribute(QStringLiteral("enumNames"), choiceNames(meta, false));
        newRow->setValue(enumToIndex(meta, current));
    } else {
        const int type = typeOverride(name, mp.userType());
        if (!manager->isPropertyTypeSupported(type)) {
            // Lists that only feed other rows' choices.
            newRow = readOnlyManager->addProperty(QVariant::String, rowCaption);
            newRow->setValue(QStringLiteral("< Unknown Type >"));
            newRow->setVisible(false);
            // The list is stored under the name of the row it feeds, and that row picks it up at
            // the enumNames step below. A list row must therefore come before the row it feeds in
            // the group's name list, or that row gets no choices.
            const QStringList list = objectProperty(name).read(object).toStringList();
            if (name == QLatin1String("dateFormatList"))
                choiceLists[QStringLiteral("dateFormat")] = list;
            else if (name == QLatin1String("dbColumnList"))
                choiceLists[QStringLiteral("dbColumn")] =
                    BoundColumn::offered(list, objectProperty(QStringLiteral("dbColumn")).read(object).toString());
            newRow->setEnabled(false);
            // Returns before enableRow, so the group's permission state never opens this row.
            return newRow;
        }
        // Non-designable is checked before non-writable, and retranslateProperty picks the same
        // suffix in the same order.
        if (!mp.isDesignable())
            newRow = readOnlyManager->addProperty(type, rowCaption + QStringLiteral(" (Non Designable)"));
        else if (!mp.isWritable())
            newRow = readOnlyManager->addProperty(type, rowCaption + QStringLiteral(" (Non Writable)"));
        else
            newRow = manager->addProperty(type, rowCaption);
        // Each table entry is applied only when present; a name absent from a table keeps the
        // manager's default for that attribute.
        if (suffixes.contains(name))
            newRow->setAttribute(QStringLiteral("suffix"), suffixes.value(name));
        if (specialValueTexts.contains(name))
            newRow->setAttribute(QStringLiteral("specialValueText"), specialValueTexts.value(name));
        if (maximums.contains(name))
            newRow->setAttribute(QStringLiteral("maximum"), maximums.value(name));
        if (minimums.contains(name))
            newRow->setAttribute(QStringLiteral("minimum"), minimums.value(name));
        if (singleSteps.contains(name))
            newRow->setAttribute(QStringLiteral("singleStep"), singleSteps.value(name));
        if (decimalCounts.contains(name))
            newRow->setAttribute(QStringLiteral("decimals"), decimalCounts.value(name));
        if (choiceLists.contains(name))
            newRow->setAttribute(QStringLiteral("enumNames"), choiceLists.value(name));
        if (name == QLatin1String("filefolder"))
            newRow->setAttribute(QStringLiteral("dialogType"), 2);
        // The value is set after the range and step attributes, so it is taken within the row's
        // final limits.
        newRow->setValue(objectProperty(name).read(object));
    }
    // Opens or closes the row and any rows it is made of together.
    enableRow(newRow, enabled);
    return newRow;
}

void PropertyControllerPrivate::applyUnitAttributes(const QString &group, const QString &name)
{
    QtVariantProperty *target = row(group, name);
    if (!target)
        return;
    // Re-sends the unit and range attributes from the tables as they are now; a row that was never
    // built is skipped. The special value text and choice names are left as they are.
    if (suffixes.contains(name))
        target->setAttribute(QStringLiteral("suffix"), suffixes.value(name));
    if (maximums.contains(name))
        target->setAttribute(QStringLiteral("maximum"), maximums.value(name));
    if (minimums.contains(name))
        target->setAttribute(QStringLiteral("minimum"), minimums.value(name));
    if (singleSteps.contains(name))
        target->setAttribute(QStringLiteral("singleStep"), singleSteps.value(name));
    if (decimalCounts.contains(name))
        target->setAttribute(QStringLiteral("decimals"), decimalCounts.value(name));
}

void PropertyControllerPrivate::retranslateGroup(const QString &group)
{
    const QStringList names = groupPropertyNames(group);
    // Every name of the group is passed on, including names with no row, which retranslateProperty
    // skips.
    for (const QString &name : names)
        retranslateProperty(group, name);
    if (captions.contains(group))
        groupToProperty.value(group)->setPropertyName(captions.value(group));
}

void PropertyControllerPrivate::retranslateProperty(const QString &group, const QString &name)
{
    QtVariantProperty *target = row(group, name);
    if (!target)
        return;
    if (captions.contains(name)) {
        // The manager's own texts are refreshed before the caption is set.
        target->propertyManager()->retranslateProperty(target);
        QString text = captions.value(name);
        // Read-only rows keep saying why they are.
        const QMetaProperty mp = metaProperties.value(name);
        // Matches the rows that buildRow gave a suffix: readable, not a choice row, built on the
        // read-only manager and of a supported type. Unreadable and unknown-type rows get the bare
        // caption.
        if (mp.isReadable() && !mp.isEnumType() && target->propertyManager() == readOnlyManager
            && manager->isPropertyTypeSupported(typeOverride(name, mp.userType())))
            text += !mp.isDesignable() ? QStringLiteral(" (Non Designable)")
                                       : QStringLiteral(" (Non Writable)");
        target->setPropertyName(text);
    }
    if (specialValueTexts.contains(name))
        target->setAttribute(QStringLiteral("specialValueText"), specialValueTexts.value(name));
    const QMetaProperty mp = metaProperties.value(name);
    if (mp.isReadable() && mp.isEnumType()) {
        // Setting the names again may move the row's value, so the position held before is put
        // back afterwards.
        const QVariant kept = target->value();
        if (mp.isFlagType())
            target->setAttribute(QStringLiteral("flagNames"), choiceNames(mp.enumerator(), true));
        else
            target->setAttribute(QStringLiteral("enumNames"), choiceNames(mp.enumerator(), false));
        target->setValue(kept);
    }
}
