#include "propertypanel/PropertyController.h"

#include "propertypanel/PropertyControllerPrivate.h"

#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "propertybrowser/QtVariantEditorFactory.h"
#include "propertybrowser/QtVariantPropertyManager.h"

#include "core/AppEvent.h"
#include "core/AppTranslation.h"
#include "core/BoundColumn.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsPixmapItem.h"
#include "items/ItemOps.h"
#include "items/PictureData.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// The kind of one selected item: its own for a card item, 255 for a group
// (which is no card item and is never taken for one), -1 for anything else.
int kindOfItem(QGraphicsItem *item)
{
    if (GraphicsItem *card = ItemOps::cardItem(item))
        return card->itemKind();
    if (GraphicsItemGroup *group = ItemOps::groupItem(item))
        return group->itemKind();
    return -1;
}

QStringList groupsOfKind(int kind, QString *expanded)
{
    switch (kind) {
    case 2:
        *expanded = QStringLiteral("Text");
        return {"Basic", "Outline/Fill", "Source", "Text"};
    case 3:
        *expanded = QStringLiteral("Source");
        return {"Basic", "Outline/Fill", "Source", "Image"};
    case 4:
        *expanded = QStringLiteral("Barcode");
        return {"Basic", "Outline/Fill", "Source", "Barcode"};
    case 5:
        *expanded = QStringLiteral("Barcode2D");
        return {"Basic", "Outline/Fill", "Source", "Barcode2D"};
    case 6:
        *expanded = QStringLiteral("Source");
        return {"Source"};
    case 7:
        *expanded = QStringLiteral("Basic");
        return {"Basic"};
    case PropertyControllerPrivate::KindCard:
        *expanded = QStringLiteral("CardSetup");
        return {"CardSetup"};
    case PropertyControllerPrivate::KindNone:
        return {};
    default:
        return {"Basic", "Outline/Fill"};
    }
}

// The names whose rows only feed the choices of other rows: always hidden
// and disabled.
bool isChoiceSource(const QString &name)
{
    return name == QLatin1String("dateFormatList") || name == QLatin1String("dbColumnList");
}

bool sameValue(const QVariant &current, const QVariant &wanted, bool asInt)
{
    return asInt ? current.toInt() == wanted.toInt() : current == wanted;
}

} // namespace

PropertyController::PropertyController(QWidget *parent)
    : QWidget(parent), d_ptr(new PropertyControllerPrivate(this))
{
    PropertyControllerPrivate *d = d_ptr.get();
    d->captions.clear();
    d->initCaptions();
    d->initAttributes();

    // The panel keeps the width it is given, whatever the rows it shows: a
    // width narrower than they need scrolls sideways.
    auto *scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->scrollArea = scrollArea;
    d->browser = new QtButtonPropertyBrowser(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea);
    scrollArea->setWidget(d->browser);

    d->readOnlyManager = new QtVariantPropertyManager(this);
    d->manager = new QtVariantPropertyManager(this);
    auto *factory = new QtVariantEditorFactory(this);
    d->browser->setFactoryForManager(d->manager, factory);

    connect(d->manager, &QtVariantPropertyManager::valueChanged, this,
            &PropertyController::slotValueChanged);
    connect(AppEvent::instance(), &AppEvent::UnitChanged, this, &PropertyController::UnitChanged);
}

PropertyController::~PropertyController()
{
    // The browser goes first (a child made before the managers): its rows
    // must not outlive the properties they show.
    delete d_ptr->browser;
    d_ptr->browser = nullptr;
}

QtButtonPropertyBrowser *PropertyController::browser() const
{
    return d_ptr->browser;
}

QtVariantPropertyManager *PropertyController::manager() const
{
    return d_ptr->manager;
}

QStringList PropertyController::shownGroups() const
{
    return d_ptr->shownGroups;
}

QtProperty *PropertyController::groupProperty(const QString &group) const
{
    return d_ptr->groupToProperty.value(group, nullptr);
}

QtProperty *PropertyController::row(const QString &group, const QString &name) const
{
    return d_ptr->row(group, name);
}

int PropertyController::shownKind() const
{
    return d_ptr->kind;
}

// What is shown: the card when nothing is selected; else the first selected
// object, with the kind that the whole selection has in common.
int PropertyControllerPrivate::kindOf(DrawScene *side, QObject **shown) const
{
    *shown = nullptr;
    if (!side)
        return KindNone;
    // The operator's first: the scene's own list has no order.
    const QList<QGraphicsItem *> selected = side->selectionInOrder();
    if (selected.isEmpty()) {
        *shown = side;
        return KindCard;
    }
    *shown = ItemOps::object(selected.first());
    int running = kindOfItem(selected.first());
    if (!*shown)
        return KindNone;
    // A magnetic track among other kinds shows nothing, wherever it stands
    // in the selection.
    bool track = running == 6;
    bool mixed = false;
    for (QGraphicsItem *item : selected) {
        const int itemKind = kindOfItem(item);
        track = track || itemKind == 6;
        if (itemKind == running)
            continue;
        mixed = true;
        running = (itemKind == 7 || running == 7) ? 7 : KindMixed;
    }
    return track && mixed ? int(KindNone) : running;
}

void PropertyController::updateProperties(DrawScene *scene)
{
    PropertyControllerPrivate *d = d_ptr.get();
    d->scene = scene;
    QObject *shown = nullptr;
    const int kind = d->kindOf(scene, &shown);
    if (kind == d->kind) {
        d->object = shown;
        if (shown) {
            for (const QString &group : qAsConst(d->shownGroups))
                d->updateGroup(group);
        }
        return;
    }
    d->saveExpandedState();
    d->object = shown;
    d->setupGroups(kind, false);
    if (!shown)
        return;
    d->collectMetaProperties(shown->metaObject());
    for (const QString &group : qAsConst(d->shownGroups))
        d->createGroup(group);
    d->restoreExpandedState();
}

void PropertyControllerPrivate::setupGroups(int newKind, bool force)
{
    if (newKind == kind && !force)
        return;
    if (newKind != kind) {
        for (const QString &group : qAsConst(shownGroups)) {
            QtVariantProperty *groupProperty = groupToProperty.value(group);
            if (!groupProperty)
                continue;
            groupProperty->setVisible(false);
            browser->setExpanded(browser->topLevelItem(groupProperty), false);
        }
        kind = newKind;
    }
    QString expanded;
    shownGroups = groupsOfKind(kind, &expanded);
    if (!expanded.isEmpty())
        expandedGroups[expanded] = true;
    for (const QString &group : qAsConst(shownGroups)) {
        if (groupToProperty.contains(group) && permissionGroups.contains(group))
            applyPermissionState(group);
    }
}

void PropertyControllerPrivate::applyPermissionState(const QString &group)
{
    const QStringList names = groupPropertyNames(group);
    for (const QString &name : names) {
        if (!isChoiceSource(name))
            setPropertyEnabled(group, name, permissionEnabled);
    }
}

bool PropertyControllerPrivate::isDenied(const QString &group) const
{
    return !permissionEnabled && permissionGroups.contains(group);
}

void PropertyControllerPrivate::collectMetaProperties(const QMetaObject *meta)
{
    if (!meta)
        return;
    collectMetaProperties(meta->superClass());
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (!metaProperties.contains(name))
            metaProperties.insert(name, property);
    }
}

void PropertyControllerPrivate::saveExpandedState()
{
    const QList<QtBrowserItem *> items = browser->topLevelItems();
    for (QtBrowserItem *item : items) {
        const QString group = propertyToGroup.value(item->property());
        if (!group.isEmpty() && shownGroups.contains(group))
            expandedGroups[group] = browser->isExpanded(item);
    }
}

void PropertyControllerPrivate::restoreExpandedState()
{
    const QList<QtBrowserItem *> items = browser->topLevelItems();
    for (QtBrowserItem *item : items) {
        const QString group = propertyToGroup.value(item->property());
        if (!group.isEmpty() && shownGroups.contains(group) && expandedGroups.value(group))
            browser->setExpanded(item, true);
    }
}

void PropertyControllerPrivate::updateGroup(const QString &group)
{
    QtVariantProperty *groupProperty = groupToProperty.value(group);
    if (!groupProperty || !object)
        return;
    PanelFilling filling(this);
    groupProperty->setVisible(true);
    ensureRows(group);
    const QStringList names = groupPropertyNames(group);
    for (const QString &name : names) {
        QtVariantProperty *target = row(group, name);
        if (!target)
            continue;
        const QMetaProperty mp = objectProperty(name);
        // Rows the shown object has no property for are hidden; the rules
        // below decide on the others.
        if (!isChoiceSource(name))
            target->setVisible(mp.isValid());
        if (!mp.isValid())
            continue;
        if (name == QLatin1String("dbColumnList")) {
            // A column the table no longer has shows as the one the item
            // keeps, never as another.
            const QStringList columns =
                BoundColumn::offered(mp.read(object).toStringList(), object->property("dbColumn").toString());
            choiceLists[QStringLiteral("dbColumn")] = columns;
            if (QtVariantProperty *column = row(group, QStringLiteral("dbColumn")))
                column->setAttribute(QStringLiteral("enumNames"), columns);
        }
        if (mp.isReadable() && !isChoiceSource(name))
            target->setValue(rowValueOf(name, mp.read(object)));
    }
    applyRules(group, -1);
}

// The enumeration value of a chosen position, as an int; other values as
// they come.
QVariant PropertyControllerPrivate::commandValue(const QString &name,
                                                 const QVariant &rowValue) const
{
    const QMetaProperty mp = metaProperties.value(name);
    if (mp.isFlagType())
        return indexMaskToFlag(mp.enumerator(), rowValue.toInt());
    if (mp.isEnumType())
        return indexToEnum(mp.enumerator(), rowValue.toInt());
    return rowValue;
}

// The objects an edit changes: the selected ones that have the property, or
// the card when nothing is selected (as the command decides).
QList<QObject *> PropertyControllerPrivate::editTargets() const
{
    QList<QObject *> targets;
    if (!scene)
        return targets;
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    if (selected.isEmpty()) {
        targets << scene.data();
        return targets;
    }
    for (QGraphicsItem *item : selected) {
        if (QObject *target = ItemOps::object(item))
            targets << target;
    }
    return targets;
}

bool PropertyControllerPrivate::admitsPictures(const QString &name, const QVariant &value) const
{
    const bool newFile = name == QLatin1String("filename");
    const bool newSource = name == QLatin1String("imageSource");
    if ((!newFile && !newSource && name != QLatin1String("fitMode")) || !scene)
        return true;
    QByteArray fileBytes;
    if (newFile && PictureData::readImageFile(value.toString(), &fileBytes).isNull())
        return true; // no picture of it is taken
    QList<QByteArray> added;
    QList<const QGraphicsItem *> replaced;
    for (QGraphicsItem *item : scene->selectedItems()) {
        const auto *picture = qobject_cast<const GraphicsPixmapItem *>(ItemOps::object(item));
        if (!picture)
            continue;
        // A picture that leaves a record's picture shows its own again.
        const QByteArray after =
            newFile     ? fileBytes
            : newSource ? picture->storedBytesAfterSource(GraphicsItem::ImageSource(value.toInt()))
                        : picture->storedBytesIn(value.toInt());
        if (after.constData() == picture->storedBytes().constData())
            continue;
        added.append(after);
        replaced.append(item);
    }
    if (added.isEmpty())
        return true;
    const QString refused = newFile     ? QStringLiteral("%1 %2").arg(tr_("The picture is not placed"), value.toString())
                            : newSource ? tr_("The source is not changed")
                                        : tr_("The fit mode is not changed");
    return scene->admitsPictures(refused, added, replaced);
}

void PropertyController::slotValueChanged(QtProperty *property, const QVariant &value)
{
    PropertyControllerPrivate *d = d_ptr.get();
    if (d->filling)
        return; // the panel itself filling its rows
    const QString name = d->propertyToName.value(property);
    if (name.isEmpty() || !d->metaProperties.contains(name) || !d->scene)
        return;
    const QMetaProperty mp = d->metaProperties.value(name);
    const QVariant newValue = d->commandValue(name, value);
    if (mp.isEnumType() && newValue.toInt() < 0)
        return; // no choice: nothing to set

    // Nothing to do when every object that has the property holds the value
    // already (the first one alone does not decide for the others).
    const QByteArray key = name.toUtf8();
    bool differs = false;
    for (QObject *target : d->editTargets()) {
        if (target->metaObject()->indexOfProperty(key.constData()) < 0)
            continue;
        if (!sameValue(target->property(key.constData()), newValue, mp.isEnumType()))
            differs = true;
    }
    if (!differs)
        return;
    // An edit of the panel is a command: a gesture under way on the card
    // ends first, as one step of its own.
    DrawScene::endGesturesEverywhere();

    // The row's group as its right stands now, however long an editor or
    // a dialog of the row was open.
    QString group;
    for (auto it = d->nameToProperty.cbegin(); group.isEmpty() && it != d->nameToProperty.cend(); ++it) {
        if (it.value() == property)
            group = it.key().first;
    }
    if (d->rightJudge && !group.isEmpty() && !d->rightJudge({group})) {
        QMetaObject::invokeMethod(
            this, [this, scene = d->scene] { if (scene) updateProperties(scene); }, Qt::QueuedConnection);
        return;
    }
    // A printing document keeps its items and card setup; the row shows
    // what they hold.
    if (d->scene->refuseChange()) {
        QMetaObject::invokeMethod(
            this, [this, scene = d->scene] { if (scene) updateProperties(scene); }, Qt::QueuedConnection);
        return;
    }

    // An item is always named: a document names an item read without a
    // name anew ("Item 1"), so an emptied name would not come back as it
    // was. The row shows the name again.
    if (name == QLatin1String("objectName") && newValue.toString().isEmpty()) {
        UiPrompt::warning(this, tr_("Object name"),
                          tr_("An item keeps a name: an empty name is not taken, and the item keeps its own."));
        QMetaObject::invokeMethod(
            this, [this, scene = d->scene] { if (scene) updateProperties(scene); }, Qt::QueuedConnection);
        return;
    }

    if (name == QLatin1String("barcodeType"))
        d->applyBarcodeRules(newValue.toInt());
    else if (name == QLatin1String("barcodeType2D"))
        d->applyBarcode2DRules(newValue.toInt());
    else if (name == QLatin1String("shapetype"))
        d->applyOutlineFillRules(newValue.toInt());
    else if (name == QLatin1String("roundEdge"))
        d->applyCardSetupRules();
    else if (name == QLatin1String("maxicodeMode"))
        d->applyBarcode2DRules(57);
    else if (name == QLatin1String("textSource") || name == QLatin1String("textUpdated")
             || name == QLatin1String("imageSource"))
        d->applySourceRules();
    else if (name == QLatin1String("islock"))
        d->applyBasicRules();
    else if (name == QLatin1String("removeBg"))
        d->applyImageRules();

    // Pictures past the document file's limit are not taken; the row shows
    // the value the items keep.
    if (!d->admitsPictures(name, newValue)) {
        QMetaObject::invokeMethod(
            this, [this, scene = d->scene] { if (scene) updateProperties(scene); }, Qt::QueuedConnection);
        return;
    }

    DrawScene *scene = d->scene;
    const QString text = d->caption(name);
    QUndoStack *stack = scene->undoStack();
    if (name == QLatin1String("filename")) {
        // A new picture and its crop range are undone together.
        auto *command = new QUndoCommand(text);
        new SetCropRectCommand(scene, true, command);
        new SetItemParametersCommand(scene, name, text, newValue, true, command);
        if (stack) {
            stack->push(command);
        } else {
            command->redo();
            delete command;
        }
        return;
    }
    // A value typed as the row shows what the items hold, or typed back to
    // what the edit it joins found, changes nothing; neither does one the
    // items take as what they hold (a turn of -360 degrees): no step, and
    // the steps to redo stay.
    auto *edit = new SetItemParametersCommand(scene, name, text, newValue, true);
    const QVariant decimals = d->manager->attributeValue(property, QStringLiteral("decimals"));
    if (decimals.isValid())
        edit->setTypedAt(decimals.toInt());
    recordStep(stack, edit);
}

void PropertyController::setRightJudge(std::function<bool(const QStringList &)> judge)
{
    d_ptr->rightJudge = std::move(judge);
}

void PropertyController::UnitChanged()
{
    PropertyControllerPrivate *d = d_ptr.get();
    PanelFilling filling(d);
    d->initAttributes();
    for (const QString &group : qAsConst(d->createdGroups)) {
        if (!d->groupToProperty.contains(group))
            continue;
        const QStringList names = PropertyControllerPrivate::groupPropertyNames(group);
        for (const QString &name : names)
            d->applyUnitAttributes(group, name);
    }
}

void PropertyController::retranslate()
{
    PropertyControllerPrivate *d = d_ptr.get();
    PanelFilling filling(d);
    d->initCaptions();
    for (const QString &group : qAsConst(d->createdGroups)) {
        if (d->groupToProperty.contains(group))
            d->retranslateGroup(group);
    }
}

void PropertyController::setPropertiesEnabled(const QStringList &groups, bool enabled)
{
    PropertyControllerPrivate *d = d_ptr.get();
    d->permissionGroups = groups;
    d->permissionEnabled = enabled;
    d->setupGroups(d->kind, true);
    // Rows the groups' own rules keep off (a locked item's position, the
    // radius of a card without round corners) stay off.
    if (!d->object)
        return;
    PanelFilling filling(d);
    for (const QString &group : qAsConst(d->shownGroups)) {
        if (d->groupToProperty.contains(group) && groups.contains(group))
            d->applyRules(group, -1);
    }
}
