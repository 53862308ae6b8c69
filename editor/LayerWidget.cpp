#include "editor/LayerWidget.h"

#include "core/AppTranslation.h"

#include "editor/DrawScene.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsItem.h"
#include "items/ItemOps.h"

#include <QBrush>
#include <QColor>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QUndoStack>

namespace {

constexpr int kPrintBlockKind = 7;

} // namespace

LayerWidget::LayerWidget(QWidget *parent)
    : QListWidget(parent)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(this, &QListWidget::itemPressed, this, &LayerWidget::setPressd);
    connect(this, &QListWidget::itemSelectionChanged, this, &LayerWidget::updateSceneSelect);
    connect(this, &QListWidget::currentRowChanged, this, &LayerWidget::setSceneItemSelect);
}

void LayerWidget::setScene(DrawScene *scene)
{
    if (scene && scene == m_pScene)
        return;
    disconnect(m_sceneGone);
    m_pScene = scene;
    if (!scene) {
        m_bUserAction = false;
        clear();
        return;
    }
    // A side that goes away takes its entries with it.
    m_sceneGone = connect(scene, &QObject::destroyed, this, [this] {
        m_bUserAction = false;
        clear();
    });
    updateWidgetItemFromScene();
}

QString LayerWidget::iconPathForType(const QString &typeName)
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("Rectangle"), QStringLiteral(":/icons/item_rectangle.png")},
        {QStringLiteral("RoundRect"), QStringLiteral(":/icons/item_roundrect.png")},
        {QStringLiteral("Ellipse"), QStringLiteral(":/icons/item_ellipse.png")},
        {QStringLiteral("Polygon"), QStringLiteral(":/icons/item_polygon.png")},
        {QStringLiteral("Line"), QStringLiteral(":/icons/item_line.png")},
        {QStringLiteral("Polyline"), QStringLiteral(":/icons/item_polyline.png")},
        {QStringLiteral("Bezier"), QStringLiteral(":/icons/item_bezier.png")},
        {QStringLiteral("Text"), QStringLiteral(":/icons/item_text.png")},
        {QStringLiteral("Image"), QStringLiteral(":/icons/item_image.png")},
        {QStringLiteral("BarCode1D"), QStringLiteral(":/icons/item_barcode.png")},
        {QStringLiteral("BarCode2D"), QStringLiteral(":/icons/item_barcode2d.png")},
        {QStringLiteral("PrintBlock"), QStringLiteral(":/icons/item_printblocking.png")},
    };
    return icons.value(typeName);
}

QListWidgetItem *LayerWidget::makeEntry(QGraphicsItem *item)
{
    GraphicsItem *card = ItemOps::cardItem(item);
    if (!card)
        return nullptr;
    const QString typeName = card->typeName();
    if (typeName == QLatin1String("MagTrack") || typeName == QLatin1String("Group"))
        return nullptr;

    auto *entry = new QListWidgetItem(card->objectName());
    const QString iconPath = iconPathForType(typeName);
    if (!iconPath.isEmpty())
        entry->setIcon(QIcon(iconPath));
    if (card->itemKind() == kPrintBlockKind) {
        // Print blocks keep their place in the stacking: they are neither
        // dragged nor dropped on.
        entry->setBackground(QBrush(QColor(255, 192, 192)));
        entry->setFlags(entry->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
        // What the list will not do with it is said where it shows.
        entry->setToolTip(AppTranslation::translate(
            QStringLiteral("A print block stays above every other item: it is not moved in the list.")));
    } else {
        entry->setFlags(entry->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    }
    return entry;
}

void LayerWidget::updateWidgetItemFromScene()
{
    if (!m_pScene)
        return;
    // Changes made here are the list's own, never the user's: they must not
    // flow back into the scene (clearing the list moves its current row).
    const QSignalBlocker quiet(this);
    m_bUserAction = false;
    clear();
    const QList<QGraphicsItem *> layers = m_pScene->layerItems();
    for (QGraphicsItem *item : layers) {
        QListWidgetItem *entry = makeEntry(item);
        if (!entry)
            continue;
        addItem(entry);
        if (item->isSelected())
            entry->setSelected(true);
    }
}

void LayerWidget::updateWidgetOrderFromScene()
{
    updateWidgetItemFromScene();
}

void LayerWidget::updateWidgetSelectFromScene()
{
    if (!m_pScene)
        return;
    const QSignalBlocker quiet(this);
    m_bUserAction = false;
    const QList<QGraphicsItem *> layers = m_pScene->layerItems();
    if (layers.size() != count()) {
        updateWidgetItemFromScene();
        return;
    }
    // Called on every step of a selection (Select All selects item by item):
    // an entry is touched only where it differs, so a selection of many
    // items costs a comparison per entry and step, not a redraw.
    for (int i = 0; i < layers.size(); ++i) {
        QListWidgetItem *entry = item(i);
        const bool selected = layers.at(i)->isSelected();
        if (entry->isSelected() != selected)
            entry->setSelected(selected);
        if (GraphicsItem *card = ItemOps::cardItem(layers.at(i))) {
            const QString name = card->objectName();
            if (entry->text() != name)
                entry->setText(name);
        }
    }
}

void LayerWidget::updateSceneSelect()
{
    if (!m_pScene || !m_bUserAction)
        return;
    m_bUserAction = false;

    const QList<QGraphicsItem *> layers = m_pScene->layerItems();
    if (layers.size() != count()) {
        updateWidgetItemFromScene();
        return;
    }

    // Taken before the scene changes: each scene step mirrors back into
    // this list through the main window.
    QSet<int> selectedRows;
    const QList<QListWidgetItem *> selected = selectedItems();
    for (QListWidgetItem *entry : selected)
        selectedRows.insert(row(entry));

    if (selectedRows.isEmpty() && !m_pScene->selectedItems().isEmpty()) {
        m_pScene->clearSelection();
        clearSelection();
        emit m_pScene->selectionChanged();
        return;
    }
    // The chosen rows alone: whatever else is selected on the side (a group,
    // a magnetic track, which have no row) is deselected too.
    QSet<QGraphicsItem *> chosen;
    for (int i = 0; i < layers.size(); ++i) {
        if (selectedRows.contains(i))
            chosen.insert(layers.at(i));
    }
    const QList<QGraphicsItem *> selectedNow = m_pScene->selectedItems();
    for (QGraphicsItem *item : selectedNow) {
        if (!chosen.contains(item))
            item->setSelected(false);
    }
    for (QGraphicsItem *item : qAsConst(chosen))
        item->setSelected(true);
    emit m_pScene->selectionChanged();
}

void LayerWidget::setPressd(QListWidgetItem *listItem)
{
    Q_UNUSED(listItem);
    m_bUserAction = true;
}

void LayerWidget::setSceneItemSelect(int row)
{
    Q_UNUSED(row);
    m_bUserAction = true;
}

QList<QGraphicsItem *> LayerWidget::dropOrder(const QList<QGraphicsItem *> &side,
                                              const QList<QGraphicsItem *> &listed, const QList<int> &rows, int to)
{
    QList<QGraphicsItem *> dragged;
    for (int r : rows) {
        if (r >= 0 && r < listed.size() && !dragged.contains(listed.at(r)))
            dragged.append(listed.at(r));
    }
    QGraphicsItem *anchor = nullptr;
    for (int i = qMax(to, 0); i < listed.size() && !anchor; ++i) {
        if (!dragged.contains(listed.at(i)))
            anchor = listed.at(i);
    }
    QList<QGraphicsItem *> order;
    for (QGraphicsItem *item : side) {
        if (item == anchor)
            order += dragged;
        if (!dragged.contains(item))
            order.append(item);
    }
    if (!anchor)
        order += dragged;
    return order;
}

void LayerWidget::handle_item_dropped(int to)
{
    if (!m_pScene || !m_pScene->allows(EditRight::Restack))
        return;
    // A gesture under way on the card ends first, as one step of its own.
    DrawScene::endGesturesEverywhere();
    // A printing document keeps its stacking order.
    if (m_pScene->refuseChange()) {
        updateWidgetItemFromScene();
        return;
    }
    const QList<QGraphicsItem *> old = m_pScene->layerItems();
    if (old.size() != count()) {
        // The list no longer matches the side: show the side as it is.
        updateWidgetItemFromScene();
        return;
    }
    QList<int> rows;
    const QList<QListWidgetItem *> dragged = selectedItems();
    for (QListWidgetItem *entry : dragged)
        rows.append(row(entry));

    pushOrderCommand(dropOrder(StackingOrder::items(m_pScene), old, rows, to));
}

void LayerWidget::pushOrderCommand(const QList<QGraphicsItem *> &newOrder)
{
    auto *command = new ShapeOrderCommand(m_pScene, newOrder);
    if (!command->changesOrder()) {
        delete command;
        updateWidgetItemFromScene();
        return;
    }
    if (QUndoStack *stack = m_pScene->undoStack()) {
        stack->push(command);
        return;
    }
    // A side without a document stack still gets its order applied.
    command->redo();
    delete command;
}

int LayerWidget::dropRow(int rowUnder, bool belowItem)
{
    return (rowUnder >= 0 && belowItem) ? rowUnder + 1 : rowUnder;
}

int LayerWidget::rowForDrop(const QPoint &pos) const
{
    QListWidgetItem *entry = itemAt(pos);
    const int under = entry ? row(entry) : -1;
    return dropRow(under, dropIndicatorPosition() == QAbstractItemView::BelowItem);
}

bool LayerWidget::takesDrop(const QDropEvent *event) const
{
    const QStringList formats = mimeTypes();
    return m_pScene && event->mimeData() && !formats.isEmpty() && event->mimeData()->hasFormat(formats.first())
           && m_pScene->allows(EditRight::Restack);
}

void LayerWidget::dropEvent(QDropEvent *event)
{
    const int to = rowForDrop(event->pos());
    if (to >= 0 && takesDrop(event))
        handle_item_dropped(to);
    // The entries are not moved here: the order command rebuilds the list.
    // Left unaccepted, so the drag's source removes no rows either.
    event->ignore();
}

void LayerWidget::dragEnterEvent(QDragEnterEvent *event)
{
    const int to = rowForDrop(event->pos());
    QListWidgetItem *entry = item(to < 0 ? 0 : to);
    if (entry && (entry->flags() & Qt::ItemIsDragEnabled) && takesDrop(event)) {
        QListWidget::dragEnterEvent(event);
        qDebug() << "drag:" << entry->text() << "flag:" << entry->flags();
    } else {
        event->ignore();
    }
}

void LayerWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_bUserAction = true;
    QListWidget::mousePressEvent(event);
}

void LayerWidget::keyPressEvent(QKeyEvent *event)
{
    // No keyboard navigation in the list.
    event->accept();
}

void LayerWidget::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}
