/*
 * Holds one side of a card document and draws it. A side keeps the card rectangle, resolution,
 * orientation, card types and chip data, and paints the background, grid, the mask outside the
 * card and the selection marks. Workspace colour, card colour and corner rounding are file-level
 * statics shared by every side, and each constructor rereads them from the settings. Setters write
 * back through saveSetting and emit signals so that views repaint. On the back side the magnetic
 * tracks are found by name, created when missing and placed again whenever the card rectangle or
 * the stripe type changes. Selection order and the start geometry of a move are kept along with
 * the undo history place, so stored starts are offered only while that place is unchanged.
 */
#include "editor/DrawScene.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/ItemOps.h"

#include <QGraphicsRectItem>
#include <QPainter>
#include <QPainterPath>
#include <QSqlField>
#include <QTextStream>
#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// Settings group for every value that this file reads and writes through saveSetting or the
// constructor.
const QString kGroup = QStringLiteral("Application");

// Type values that mark card items and groups. topLevelItems keeps only these, so helper items
// such as the hidden rectangle are left out.
constexpr int kCardItemType = QGraphicsItem::UserType + 1;
constexpr int kGroupItemType = QGraphicsItem::UserType + 2;

// Card settings shared by every side of every open document.
QColor s_workspaceColor(Qt::darkGray);
// These defaults hold only until a side is built. Every constructor overwrites all four statics
// from the settings, so the last side built sets them for all open sides.
QColor s_cardColor(Qt::white);
bool s_roundEdge = true;
// roundRadius and setRoundRadius convert this value through the side's horizontal resolution only.
// drawForeground scales it separately by each axis' resolution.
double s_roundRadius = 31.8; // tenths of a millimetre

bool isUsableDpi(double dpi)
{
    return AppUnit::isUsableDpi(dpi);
}

// The card types the settings or a document may hold; anything else is none.
int knownMagType(unsigned value)
{
    // Any value other than the two known types falls back to none, including a word with bits of
    // other fields. A stale or corrupt setting therefore never selects a card type.
    return (value == DrawScene::LOCO || value == DrawScene::HICO) ? int(value) : int(DrawScene::MagNone);
}

int knownContactlessType(unsigned value)
{
    return (value == DrawScene::M1 || value == DrawScene::ULNtag) ? int(value) : int(DrawScene::CTLNone);
}

int knownContactType(unsigned value)
{
    return (value == DrawScene::Card4442 || value == DrawScene::Card4428) ? int(value) : int(DrawScene::CTNone);
}

// Rendering into an image or onto a printer shows the items only.
bool paintsOutput(const QPainter *painter)
{
    // A missing painter or device counts as the screen. Only image and printer devices skip the
    // card fill, grid, outside mask and selection marks.
    const QPaintDevice *device = painter ? painter->device() : nullptr;
    return device && (device->devType() == QInternal::Image || device->devType() == QInternal::Printer);
}

} // namespace

DrawScene::DrawScene(QObject *parent)
    : QGraphicsScene(parent)
{
    {
        AppSettings::Group g(kGroup);
        bool ok = false;
        // A stored resolution that does not parse as a number, or that AppUnit rejects, falls back
        // to DefaultDpi. Each axis is checked on its own.
        double dpi = g.value(QStringLiteral("DocDpiX"), AppUnit::DefaultDpi).toDouble(&ok);
        m_dpiX = (ok && isUsableDpi(dpi)) ? dpi : AppUnit::DefaultDpi;
        dpi = g.value(QStringLiteral("DocDpiY"), AppUnit::DefaultDpi).toDouble(&ok);
        m_dpiY = (ok && isUsableDpi(dpi)) ? dpi : AppUnit::DefaultDpi;
        // Any stored direction other than Landscape becomes Portrait.
        m_cardDirection = int(cardDirectionFrom(g.value(QStringLiteral("CardDirection"), int(Landscape)).toInt()));
        s_cardColor = g.value(QStringLiteral("CardColor"), QColor(Qt::white)).value<QColor>();
        s_workspaceColor = g.value(QStringLiteral("WorkSpaceColor"), QColor(Qt::darkGray)).value<QColor>();
        s_roundEdge = g.value(QStringLiteral("CardRound"), true).toBool();
        s_roundRadius = g.value(QStringLiteral("CardRoundRadius"), 31.8).toDouble();
        // The three stored types pass through the known* filters, so an unknown number becomes
        // that type's none.
        m_magCardType = knownMagType(g.value(QStringLiteral("MagCardType"), 0u).toUInt());
        m_contactlessCardType = knownContactlessType(g.value(QStringLiteral("ContactlessCardType"), 0u).toUInt());
        m_contactCardType = knownContactType(g.value(QStringLiteral("ContactCardType"), 0u).toUInt());
    }
    // updateMagTracks returns at once unless m_bBackSide is already set. Otherwise it creates or
    // places the tracks for a magnetic card type.
    updateMagTracks();

    // Never removed: a side is never without items.
    auto *hidden = new QGraphicsRectItem(0, 0, 10, 10);
    // This rectangle is neither a card item nor a group, so topLevelItems, layerItems and every
    // card-item walk pass over it.
    hidden->setAcceptHoverEvents(true);
    hidden->setVisible(false);
    addItem(hidden);

    // Grid changes go through gridChanged, which asks for every scene rect to be repainted.
    connect(&m_grid, &GridTool::gridChanged, this, &DrawScene::gridChanged);

    // The side owns this and deletes it in the destructor. hasSmartCardData reads it without a
    // null check, so it must exist for the side's whole life.
    m_pCard4442 = new Card4442Data;
    m_pCard4442->cardType = AppSettings::value(QStringLiteral("SmartCard/Card4442"),
                                               QStringLiteral("CardType"), 0).toInt();
    const int m1Type = AppSettings::value(QStringLiteral("SmartCard/M1"), QStringLiteral("CardType"), 0).toInt();
    // An M1 type other than 1 becomes 0, and an Ntag type outside 0 to 4 becomes 0.
    m_m1CardType = m1Type == 1 ? 1 : 0;
    const int ntagType = AppSettings::value(QStringLiteral("SmartCard/Ntag"), QStringLiteral("CardType"), 0).toInt();
    m_ntagCardType = ntagType >= 0 && ntagType <= 4 ? ntagType : 0;

    // Each new database record refreshes m_dbDataMap, which database-bound chip entries read.
    connect(this, &DrawScene::databaseSelectionChanged, this, &DrawScene::UpdateDbDataMap);
}

DrawScene::~DrawScene()
{
    // The m_shownInput entries are owned and deleted here. The undo stack is not owned and is only
    // dropped.
    qDeleteAll(m_shownInput);
    m_pUndoStack = nullptr;
    delete m_pCard4442;
    m_pCard4442 = nullptr;
}

// While this count is non-zero, saveSetting writes nothing, so changes stay in memory and leave
// the stored settings as they were.
int DrawScene::s_settingsKept = 0;

void DrawScene::saveSetting(const QString &key, const QVariant &value)
{
    if (s_settingsKept == 0)
        AppSettings::setValue(kGroup, key, value);
}

QColor DrawScene::viewColor() const
{
    return s_workspaceColor;
}

void DrawScene::setViewColor(const QColor &color)
{
    // An equal colour returns early, so no setting is written and no repaint signal goes out.
    if (color == s_workspaceColor)
        return;
    s_workspaceColor = color;
    saveSetting(QStringLiteral("WorkSpaceColor"), color);
    // The workspace colour is a static shared by every side, so the signal asks every view to
    // repaint.
    emit updateAllViewRect();
}

QColor DrawScene::cardColor() const
{
    return s_cardColor;
}

void DrawScene::setCardColor(const QColor &color)
{
    if (color == s_cardColor)
        return;
    s_cardColor = color;
    saveSetting(QStringLiteral("CardColor"), color);
    emit updateAllSceneRect();
}

QColor DrawScene::gridColor() const
{
    return m_grid.gridColor();
}

void DrawScene::setGridColor(const QColor &color)
{
    m_grid.setGridColor(color);
}

QSizeF DrawScene::gridSize() const
{
    return m_grid.gridSize();
}

void DrawScene::setGridSize(const QSizeF &size)
{
    m_grid.setGridSize(size.width(), size.height());
}

namespace {
// gridSizes lists the sizes in this array's order. setGridSizes looks each unit up at the list
// index equal to that unit's value.
const int kGridUnits[] = {AppUnit::MM, AppUnit::PX, AppUnit::IN};
}

QVariantList DrawScene::gridSizes() const
{
    QVariantList sizes;
    for (int unit : kGridUnits)
        sizes.append(GridTool::gridSizeTenths(unit));
    return sizes;
}

void DrawScene::setGridSizes(const QVariantList &sizes)
{
    for (int unit : kGridUnits) {
        // A shorter list leaves the units beyond its end as they were.
        if (unit < sizes.size())
            m_grid.setGridSizeTenths(unit, sizes.at(unit).toSizeF());
    }
}

void DrawScene::setCardDirection(CardDirection direction)
{
    // An unchanged direction returns early, with no setting written, no relayout of the card
    // rectangle and no orientationChanged.
    if (int(direction) == m_cardDirection)
        return;
    m_cardDirection = int(direction);
    saveSetting(QStringLiteral("CardDirection"), m_cardDirection);
    updateCardRect();
    emit orientationChanged();
}

bool DrawScene::roundEdge() const
{
    return s_roundEdge;
}

void DrawScene::setRoundEdge(bool on)
{
    // Unlike the other setters this one has no equality check, so each call writes the setting and
    // repaints.
    s_roundEdge = on;
    saveSetting(QStringLiteral("CardRound"), on);
    emit updateAllSceneRect();
}

double DrawScene::roundRadius() const
{
    // The stored radius is converted to the display unit with the horizontal resolution only.
    return AppUnit::toUnit(s_roundRadius, m_dpiX);
}

void DrawScene::setRoundRadius(double radius)
{
    // The equality test runs after conversion, so a value that converts to the stored radius
    // writes nothing and emits nothing.
    const double r = AppUnit::fromUnit(radius, m_dpiX);
    if (r == s_roundRadius)
        return;
    s_roundRadius = r;
    saveSetting(QStringLiteral("CardRoundRadius"), r);
    emit updateAllSceneRect();
}

double DrawScene::roundRadiusTenths()
{
    return s_roundRadius;
}

void DrawScene::setMagCardType(MagneticStripeCardType type)
{
    // An unchanged type still shows or hides and places the tracks, but writes no setting, forces
    // no repaint and emits nothing.
    if (int(type) == m_magCardType) {
        updateMagTracks();
        return;
    }
    m_magCardType = int(type);
    saveSetting(QStringLiteral("MagCardType"), unsigned(m_magCardType));
    updateMagTracks();
    invalidate(QRectF(), QGraphicsScene::AllLayers);
    emit updateSmartCardType();
}

void DrawScene::setContactCardType(ContactCardType type)
{
    if (int(type) == m_contactCardType)
        return;
    m_contactCardType = int(type);
    saveSetting(QStringLiteral("ContactCardType"), unsigned(m_contactCardType));
    emit updateSmartCardType();
}

void DrawScene::setContactlessCardType(ContactlessCardType type)
{
    if (int(type) == m_contactlessCardType)
        return;
    m_contactlessCardType = int(type);
    saveSetting(QStringLiteral("ContactlessCardType"), unsigned(m_contactlessCardType));
    emit updateSmartCardType();
}

void DrawScene::updateCardRect()
{
    // The short side is scaled by the horizontal resolution and the long side by the vertical one,
    // whatever the orientation; int drops any fraction. Landscape then puts the long side on x and
    // Portrait puts it on y.
    const int a = int(CardShortSide * m_dpiX * AppUnit::InchesPerTenth);
    const int b = int(CardLongSide * m_dpiY * AppUnit::InchesPerTenth);
    if (m_cardDirection == Landscape)
        setSceneRect(0, 0, b, a);
    else
        setSceneRect(0, 0, a, b);
    // The tracks are placed on the new rectangle before the whole scene is invalidated and the
    // size change is announced.
    updateMagTracks();
    invalidate(QRectF(), QGraphicsScene::AllLayers);
    emit updateCardSize();
}

void DrawScene::setDocDpi(double x, double y)
{
    // useDpi rejects an unusable value on each axis. The values then announced and saved are those
    // in effect, which may still be the old ones.
    useDpi(x, y);
    emit docDpiChanged(m_dpiX, m_dpiY);
    saveSetting(QStringLiteral("DocDpiX"), m_dpiX);
    saveSetting(QStringLiteral("DocDpiY"), m_dpiY);
}

void DrawScene::useDpi(double x, double y)
{
    // A resolution that is missing or not positive keeps the current one; it
    // never reaches the settings.
    const double before = m_dpiX;
    if (isUsableDpi(x))
        m_dpiX = x;
    if (isUsableDpi(y))
        m_dpiY = y;
    m_grid.setDpi(m_dpiX, m_dpiY);
    // Items are rescaled from the old horizontal resolution, kept in before, to the new one.
    relayoutItemsForDpi(before);
    // The card rectangle, and the tracks placed on it, last: the tracks are
    // placed afresh for the new resolution.
    updateCardRect();
}

unsigned DrawScene::cardType() const
{
    // Each type sits in its own byte: magnetic in bits 0 to 7, contactless in bits 8 to 15 and
    // contact in bits 16 to 23. setCardType masks these same bytes, so OR-ing the three gives a
    // single word that setCardType can read back.
    return unsigned(m_magCardType) | unsigned(m_contactlessCardType) | unsigned(m_contactCardType);
}

void DrawScene::setCardType(unsigned word)
{
    // All three types at once, announced once: a side that follows the
    // announcement copies the whole card type, never a mix of old and new.
    const int contactless = knownContactlessType(word & 0xFF00u);
    const int contact = knownContactType(word & 0xFF0000u);
    const int mag = knownMagType(word & 0xFFu);
    const bool magChanged = mag != m_magCardType;
    // When all three types already match, only the tracks are refreshed. Nothing is saved and no
    // signal is sent.
    if (!magChanged && contactless == m_contactlessCardType && contact == m_contactCardType) {
        updateMagTracks();
        return;
    }
    if (contactless != m_contactlessCardType) {
        m_contactlessCardType = contactless;
        saveSetting(QStringLiteral("ContactlessCardType"), unsigned(m_contactlessCardType));
    }
    if (contact != m_contactCardType) {
        m_contactCardType = contact;
        saveSetting(QStringLiteral("ContactCardType"), unsigned(m_contactCardType));
    }
    if (magChanged) {
        m_magCardType = mag;
        saveSetting(QStringLiteral("MagCardType"), unsigned(m_magCardType));
    }
    // The tracks are refreshed whatever changed, but the full-scene invalidate happens only when
    // the magnetic type changed.
    updateMagTracks();
    if (magChanged)
        invalidate(QRectF(), QGraphicsScene::AllLayers);
    emit updateSmartCardType();
}

DrawScene::CardDirection DrawScene::cardDirectionFrom(int value)
{
    return value == Landscape ? Landscape : Portrait;
}

bool DrawScene::isMagCard() const
{
    return m_magCardType == LOCO || m_magCardType == HICO;
}

bool DrawScene::isContactlessCard() const
{
    return m_contactlessCardType != 0;
}

bool DrawScene::isM1Card() const
{
    return m_contactlessCardType == M1;
}

bool DrawScene::isNtagCard() const
{
    return m_contactlessCardType == ULNtag;
}

bool DrawScene::isContactCard() const
{
    return m_contactCardType == Card4442 || m_contactCardType == Card4428;
}

bool DrawScene::hasSmartCardData() const
{
    // Chip data counts only for the current chip type: M1 blocks with an M1 card, Ntag pages with
    // an Ntag card, and rows of m_pCard4442 with any contact type.
    return (!m_m1Blocks.isEmpty() && m_contactlessCardType == M1)
        || (!m_ntagPages.isEmpty() && m_contactlessCardType == ULNtag)
        || (!m_pCard4442->rows.isEmpty() && m_contactCardType != CTNone);
}

void DrawScene::setCardSide(int side)
{
    // Only the value 2 marks the back side; any other value means the front.
    m_bBackSide = (side == 2);
}

QList<QGraphicsItem *> DrawScene::topLevelItems(Qt::SortOrder order) const
{
    QList<QGraphicsItem *> result;
    const QList<QGraphicsItem *> all = items(order);
    for (QGraphicsItem *item : all) {
        // Only parentless card items and groups are kept. Members of a group are reached through
        // their group.
        if ((item->type() == kCardItemType || item->type() == kGroupItemType) && !item->parentItem())
            result.append(item);
    }
    return result;
}

QList<QGraphicsItem *> DrawScene::selectedLayerItems(Qt::SortOrder order) const
{
    QList<QGraphicsItem *> result;
    // The walk stops once it has as many items as are selected. layerItems leaves out groups and
    // tracks, so the result can be shorter than the selection.
    const int selectedCount = selectedItems().size();
    const QList<QGraphicsItem *> layers = layerItems(order);
    for (QGraphicsItem *item : layers) {
        if (result.size() >= selectedCount)
            break;
        if (item->isSelected())
            result.append(item);
    }
    return result;
}

QList<QGraphicsItem *> DrawScene::orderedSelectedItems(Qt::SortOrder order) const
{
    QList<QGraphicsItem *> result;
    const int selectedCount = selectedItems().size();
    const QList<QGraphicsItem *> tops = topLevelItems(order);
    for (QGraphicsItem *item : tops) {
        if (result.size() >= selectedCount)
            break;
        if (item->isSelected())
            result.append(item);
    }
    return result;
}

void DrawScene::itemSelectionChanged(QGraphicsItem *item, bool selected)
{
    // Removing the item first keeps each item listed once and moves a reselected item to the end,
    // so the list follows the order of selection.
    m_selectionOrder.removeAll(item);
    if (selected)
        m_selectionOrder.append(item);
}

QList<QGraphicsItem *> DrawScene::selectionInOrder() const
{
    const QList<QGraphicsItem *> selected = selectedItems();
    const QSet<QGraphicsItem *> current(selected.cbegin(), selected.cend());
    // Entries of items no longer selected (or no longer here) go: they are
    // only compared, never followed.
    QList<QGraphicsItem *> ordered;
    // taken makes sure that an item listed twice in the stored order appears only once in the
    // result.
    QSet<QGraphicsItem *> taken;
    for (QGraphicsItem *item : qAsConst(m_selectionOrder)) {
        if (current.contains(item) && !taken.contains(item)) {
            ordered.append(item);
            taken.insert(item);
        }
    }
    // The pruned list is stored back from this const method. Later calls therefore start from live
    // entries only.
    m_selectionOrder = ordered;
    // Items that came back selected (an undo puts them back as they were)
    // follow, topmost first.
    if (ordered.size() < selected.size()) {
        const QList<QGraphicsItem *> all = items(Qt::DescendingOrder);
        for (QGraphicsItem *item : all) {
            if (current.contains(item) && !taken.contains(item))
                ordered.append(item);
        }
    }
    return ordered;
}

void DrawScene::putSelectionOrder(const QList<QGraphicsItem *> &order)
{
    // The earlier order is read before the change, so selectionChanged goes out only when the
    // resulting order really differs.
    const QList<QGraphicsItem *> was = selectionInOrder();
    QList<QGraphicsItem *> put = order;
    // Tracked items missing from the given order keep their relative order after the given ones.
    for (QGraphicsItem *item : qAsConst(m_selectionOrder)) {
        if (!put.contains(item))
            put.append(item);
    }
    m_selectionOrder = put;
    if (selectionInOrder() != was)
        emit selectionChanged();
}

QRectF DrawScene::selectionBoundingRect() const
{
    QRectF rect;
    const QList<QGraphicsItem *> selected = selectedItems();
    for (QGraphicsItem *item : selected)
        rect |= item->mapRectToScene(item->boundingRect());
    return rect;
}

QString DrawScene::nextItemName()
{
    // A name no item or group of the side has yet (names read from a
    // document do not move the counter).
    QSet<QString> taken;
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (const QObject *object = ItemOps::object(item))
            taken.insert(object->objectName());
    }
    // Counting starts at the larger of the layer count and the last stored counter. For example,
    // with 3 layer items, counter 2 and "Item 3" taken, it tries 3, returns "Item 4" and stores 5.
    int number = qMax(int(layerItems().size()), m_nameCounter);
    QString name;
    do {
        name = QStringLiteral("%1 %2").arg(AppTranslation::translate(QStringLiteral("Item"))).arg(number++);
    } while (taken.contains(name));
    m_nameCounter = number;
    return name;
}

void DrawScene::setUndoStack(QUndoStack *stack)
{
    // Signals from the old stack are cut, so that stack no longer ends nudges on this side.
    if (m_pUndoStack)
        disconnect(m_pUndoStack, nullptr, this, nullptr);
    // Any open nudge is closed before the switch, while it still belongs to the old history.
    endNudge();
    m_pUndoStack = stack;
    // A step that reaches the history while a nudge is open (not through
    // the operator's input, which ends it first) records the nudge as well.
    if (stack)
        connect(stack, &QUndoStack::indexChanged, this, &DrawScene::endNudge);
}

QPair<int, int> DrawScene::historyPlace() const
{
    // Without a stack the place is (-1, -1), so starts kept with no stack stay valid only while
    // there is still no stack.
    return m_pUndoStack ? qMakePair(m_pUndoStack->index(), m_pUndoStack->count()) : qMakePair(-1, -1);
}

void DrawScene::keepStartOf(const QList<QGraphicsItem *> &items)
{
    // Starts are keyed by item pointer and stamped with the history place. Once the undo index or
    // count moves, startOf, startOrder and startSelection all return null.
    m_starts.clear();
    for (QGraphicsItem *item : items) {
        if (ItemOps::cardItem(item) || ItemOps::groupItem(item))
            m_starts.insert(item, ShapeGeometry::capture(item));
    }
    m_startOrder = StackingState::capture(this);
    m_startSelection = selectionInOrder();
    m_startsPlace = historyPlace();
}

const QList<QGraphicsItem *> *DrawScene::startSelection() const
{
    // An empty stacking capture also counts as having no starts.
    return m_startsPlace == historyPlace() && !m_startOrder.isEmpty() ? &m_startSelection : nullptr;
}

const StackingState *DrawScene::startOrder() const
{
    return m_startsPlace == historyPlace() && !m_startOrder.isEmpty() ? &m_startOrder : nullptr;
}

const ShapeGeometry *DrawScene::startOf(const QGraphicsItem *item) const
{
    if (m_startsPlace != historyPlace())
        return nullptr;
    const auto it = m_starts.constFind(item);
    return it == m_starts.constEnd() ? nullptr : &it.value();
}

void DrawScene::gridChanged()
{
    emit updateAllSceneRect();
}

void DrawScene::updateScardBlockDBData(QSqlRecord aRecord)
{
    // The chip lists stay as they are: database-bound entries take their
    // values from m_dbDataMap when the chip is written.
    Q_UNUSED(aRecord)
}

void DrawScene::UpdateDbDataMap(QSqlRecord aRecord)
{
    // An empty record keeps the previous map. Null fields become empty strings, so bound entries
    // get text rather than an invalid variant.
    if (aRecord.isEmpty())
        return;
    QMap<QString, QVariant> map;
    for (int i = 0; i < aRecord.count(); ++i)
        map.insert(aRecord.fieldName(i), aRecord.isNull(i) ? QVariant(QString()) : aRecord.value(i));
    m_dbDataMap = map;
}

void DrawScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    // Output devices get only the base background. On screen, white is filled under the card
    // colour, so a translucent card colour shows over white rather than over the workspace colour.
    QGraphicsScene::drawBackground(painter, rect);
    if (paintsOutput(painter))
        return;
    const QRectF card = sceneRect();
    painter->fillRect(card, Qt::white);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillRect(card, s_cardColor);
    m_grid.drawGrid(painter, card);
}

// ---- parts that walk the card items ------------------------------------

namespace {

// These are the values itemKind returns for each kind of card item. usesDatabaseColumns,
// layerItems, magTracks and dataLogFields test against them.
constexpr int kTextKind = 2;
constexpr int kPictureKind = 3;
constexpr int kBarcodeKind = 4;
constexpr int kBarcode2DKind = 5;
constexpr int kMagTrackKind = 6;

} // namespace

void DrawScene::connectItemSignals(GraphicsItem *item)
{
    if (!item)
        return;
    // Each signal of the side is connected to the item. updateMagTracks calls this for every track
    // it creates.
    connect(this, &DrawScene::updateSourceText, item, &GraphicsItem::updateSourceText);
    connect(this, &DrawScene::databaseFieldNameChanged, item, &GraphicsItem::setDbColumnList);
    connect(this, &DrawScene::databaseSelectionChanged, item, &GraphicsItem::databaseSelectionChanged);
    connect(this, &DrawScene::databaseDisconnected, item, &GraphicsItem::databaseDisconnected);
    connect(this, &DrawScene::updateSmardCardUID, item, &GraphicsItem::setTextUID);
}

void DrawScene::relayoutItemsForDpi(double before)
{
    // Every item, members of groups at any depth included, keeps its size
    // and place on the card.
    const QList<QGraphicsItem *> tops = topLevelItems(Qt::DescendingOrder);
    for (QGraphicsItem *item : tops)
        ItemOps::relayoutForDpi(item, before, m_dpiX);
}

void DrawScene::setRenderRibbon(GraphicsItem::RendeRibbon pass)
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        GraphicsItem *card = ItemOps::cardItem(item);
        // Only items whose pass differs are written.
        if (card && card->m_renderRibbon != pass)
            card->m_renderRibbon = pass;
    }
}

bool DrawScene::usesCardUid() const
{
    // Grouped items count too: they print the UID like any other item.
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        const GraphicsItem *card = ItemOps::cardItem(item);
        if (card && card->getTextSource() == GraphicsItem::SmartCardUID)
            return true;
    }
    return false;
}

bool DrawScene::usesDatabaseColumns() const
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        const GraphicsItem *card = ItemOps::cardItem(item);
        if (!card)
            continue;
        switch (card->itemKind()) {
        case kPictureKind:
            if (card->getImageSource() == GraphicsItem::FromDatabase)
                return true;
            break;
        case kTextKind:
        case kBarcodeKind:
        case kBarcode2DKind:
        case kMagTrackKind:
            if (card->getTextSource() == GraphicsItem::Database)
                return true;
            break;
        default:
            break;
        }
    }
    // A chip entry reads a database column when it is marked to be written and its source is 1.
    const auto fromColumn = [](const auto &entries) {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [](const auto &entry) { return entry.isWrite && entry.source == 1; });
    };
    // Chip entries count only for the chip type currently set. Rows of m_pCard4442 count for any
    // contact type.
    return (m_contactlessCardType == M1 && fromColumn(m_m1Blocks))
           || (m_contactlessCardType == ULNtag && fromColumn(m_ntagPages))
           || (m_contactCardType != CTNone && m_pCard4442 && fromColumn(m_pCard4442->rows));
}

QList<QGraphicsItem *> DrawScene::layerItems(Qt::SortOrder order) const
{
    QList<QGraphicsItem *> result;
    const QList<QGraphicsItem *> all = items(order);
    for (QGraphicsItem *item : all) {
        const GraphicsItem *card = ItemOps::cardItem(item);
        // Magnetic tracks and group members are not layers; only top-level card items of the other
        // kinds are.
        if (card && !item->parentItem() && card->itemKind() != kMagTrackKind)
            result.append(item);
    }
    return result;
}

QList<QGraphicsItem *> DrawScene::selectedUnlockedItems() const
{
    QList<QGraphicsItem *> result;
    const QList<QGraphicsItem *> selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        const GraphicsItem *card = ItemOps::cardItem(item);
        if (card && !card->itemLock())
            result.append(item);
    }
    return result;
}

QList<QGraphicsItem *> DrawScene::selectedMovableItems() const
{
    QList<QGraphicsItem *> result;
    const QList<QGraphicsItem *> selected = selectedItems();
    for (QGraphicsItem *item : selected) {
        // Groups qualify here too, and locking is judged by ItemOps::locked rather than by the
        // card item's own lock.
        if ((ItemOps::cardItem(item) || ItemOps::groupItem(item)) && !ItemOps::locked(item))
            result.append(item);
    }
    return result;
}

QList<GraphicsItem *> DrawScene::magTracks() const
{
    // Slot i holds the item named "Track i+1", and a missing track stays null. Because the walk
    // goes topmost first, the topmost item with a given name takes its slot.
    QList<GraphicsItem *> tracks{nullptr, nullptr, nullptr};
    const QList<QGraphicsItem *> all = items(Qt::DescendingOrder);
    for (QGraphicsItem *item : all) {
        GraphicsItem *card = ItemOps::cardItem(item);
        if (!card || card->itemKind() != kMagTrackKind)
            continue;
        for (int i = 0; i < 3; ++i) {
            if (!tracks.at(i) && card->objectName() == QStringLiteral("Track %1").arg(i + 1))
                tracks[i] = card;
        }
    }
    return tracks;
}

void DrawScene::updateMagTracks()
{
    // Front sides never create, show or place tracks.
    if (!m_bBackSide)
        return;
    const QList<GraphicsItem *> tracks = magTracks();
    if (!isMagCard()) {
        // Without a stripe the tracks are hidden and keep their contents.
        for (GraphicsItem *track : tracks) {
            if (track)
                track->setVisible(false);
        }
        return;
    }
    const QRectF card = sceneRect();
    const auto coercivity = m_magCardType == LOCO ? GraphicsMagTrackItem::Low_Co
                                                  : GraphicsMagTrackItem::High_Co;
    // Whether Track 1 exists decides the branch. When it exists, the tracks present are shown and
    // placed again, and only Track 1 gets the new coercivity.
    if (tracks.at(0)) {
        for (GraphicsItem *item : tracks) {
            if (!item)
                continue;
            item->setVisible(true);
            if (auto *track = dynamic_cast<GraphicsMagTrackItem *>(item))
                track->placeOnCard(&card);
        }
        if (auto *first = dynamic_cast<GraphicsMagTrackItem *>(tracks.at(0)))
            first->setMagCoercivity(coercivity);
        return;
    }
    for (int number = 1; number <= 3; ++number) {
        // A LaidOutAt for the side's horizontal resolution stays alive while each track is built,
        // placed and connected.
        const GraphicsItem::LaidOutAt laidOut(m_dpiX);
        auto *track = new GraphicsMagTrackItem(&card, GraphicsMagTrackItem::MagTrack(number), nullptr);
        track->setMagCoercivity(coercivity);
        addItem(track);
        // Placed on the card once it is on the side.
        track->placeOnCard(&card);
        connectItemSignals(track);
    }
}

bool DrawScene::hasMagTrackData() const
{
    if (!isMagCard())
        return false;
    const QList<GraphicsItem *> tracks = magTracks();
    for (const GraphicsItem *track : tracks) {
        // Any track present whose sourceText(true) is not empty counts as having data.
        if (track && !track->sourceText(true).isEmpty())
            return true;
    }
    return false;
}

QString DrawScene::dataLogFields(bool magOnly, int delimiter) const
{
    QString fields;
    QTextStream stream(&fields);
    // Every card item of the side, grouped ones included, topmost first.
    const QList<QGraphicsItem *> all = items(Qt::DescendingOrder);
    for (QGraphicsItem *item : all) {
        const GraphicsItem *card = ItemOps::cardItem(item);
        // With magOnly set, only track items write to the log.
        if (!card || (magOnly && card->itemKind() != kMagTrackKind))
            continue;
        card->writePrintLog(&stream, delimiter);
    }
    // Flushing makes sure that everything the stream holds has reached fields before it is
    // returned.
    stream.flush();
    return fields;
}

void DrawScene::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsScene::drawForeground(painter, rect);
    if (paintsOutput(painter))
        return;

    // Cover everything outside the card, also the cut corners.
    QPainterPath exposed;
    exposed.addRect(rect);
    QPainterPath card;
    if (s_roundEdge) {
        // The radius is scaled by each axis' own resolution, so unequal resolutions give
        // elliptical corners.
        const double rx = s_roundRadius * m_dpiX * AppUnit::InchesPerTenth;
        const double ry = s_roundRadius * m_dpiY * AppUnit::InchesPerTenth;
        card.addRoundedRect(sceneRect(), rx, ry, Qt::AbsoluteSize);
    } else {
        card.addRect(sceneRect());
    }
    // The mask is the exposed rect minus the card outline, so only the area outside the card is
    // painted, including the corners cut by rounding.
    const QPainterPath mask = exposed.subtracted(card);
    // White goes under the workspace colour, so a translucent workspace colour shows over white.
    painter->fillPath(mask, QBrush(Qt::white, Qt::SolidPattern));
    painter->fillPath(mask, QBrush(s_workspaceColor, Qt::SolidPattern));

    const QList<QGraphicsItem *> selected = orderedSelectedItems(Qt::DescendingOrder);
    for (QGraphicsItem *item : selected) {
        // This measures the size of one scene unit under the painter's transform. A degenerate
        // transform skips the item's marks.
        const QRectF unit = painter->transform().mapRect(QRectF(0, 0, 1, 1));
        const double scale = qMax(qAbs(unit.width()), qAbs(unit.height()));
        if (scale <= 1e-12)
            continue;
        painter->save();

        const QRectF b = item->boundingRect();
        const QPointF c = item->mapToScene(QPointF(b.x() + b.width() * 0.5, b.y() + b.height() * 0.5));
        painter->setPen(QPen(Qt::blue));
        // A blue cross, 6 scene units each way, marks the centre of the item's bounding rect.
        painter->drawLine(QLine(int(c.x() - 6), int(c.y()), int(c.x() + 6), int(c.y())));
        painter->drawLine(QLine(int(c.x()), int(c.y() - 6), int(c.x()), int(c.y() + 6)));

        painter->setPen(QPen(QBrush(QColor(QStringLiteral("lightskyblue"))), 0, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        // The bounding rect is rounded to whole units and then mapped to the scene, so the outline
        // follows the item's rotation.
        painter->drawPolygon(item->mapToScene(QRectF(b.toRect())), Qt::OddEvenFill);

        const GraphicsItem *cardItem = ItemOps::cardItem(item);
        // Handles are drawn only for unlocked card items. Groups and locked items get only the
        // outline and the centre cross.
        if (cardItem && !cardItem->itemLock()) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            for (const SizeHandleRect *handle : cardItem->m_handles) {
                // Square marks are drawn as white squares with a black edge. Every other handle is
                // a green circle with a red ring, 6 units across, at the handle's centre.
                if (handle->roundMark() == SizeHandleRect::SquareMark) {
                    painter->setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine));
                    painter->setBrush(QBrush(QColor(QStringLiteral("white")), Qt::SolidPattern));
                    painter->drawPolygon(handle->mapToScene(handle->rect()));
                } else {
                    const QPointF hc = handle->mapToScene(handle->rect().center());
                    painter->setPen(QPen(QBrush(Qt::red), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                    painter->setBrush(QBrush(Qt::green, Qt::SolidPattern));
                    painter->drawEllipse(QRectF(hc.x() - 3, hc.y() - 3, 6, 6));
                }
            }
        }
        painter->restore();
    }
}
