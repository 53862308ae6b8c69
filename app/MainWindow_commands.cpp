// Command slots of the main window. The editing commands act on the active
// document and reach it as undo commands on its stack; the print,
// smart-card and user-account commands do nothing until those parts exist,
// and "Card Setting" and "Test Tool" stay without effect for good. The
// database commands are in MainWindow_database.cpp.

#include "app/MainWindow.h"

#include "core/AppResources.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/ImageCropWidget.h"
#include "editor/LayerWidget.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "items/ItemOps.h"
#include "items/ShapeMimeData.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUndoGroup>
#include <QUndoStack>

namespace {

// The card side an item belongs to.
DrawScene *sceneOf(QGraphicsItem *item)
{
    return item ? qobject_cast<DrawScene *>(item->scene()) : nullptr;
}

// An edit of a side whose document prints: refused and told (true).
bool refused(DrawScene *scene)
{
    return scene && scene->refuseChange();
}

// The undo (or redo) of the step a stack would take next, when that step
// changes what its document prints and the document prints: refused and
// told (true). Steps of the records or of the side shown go on.
bool stepRefused(QUndoStack *stack, bool undo)
{
    auto *view = stack ? qobject_cast<DrawView *>(stack->parent()) : nullptr;
    if (!view)
        return false;
    const int at = undo ? stack->index() - 1 : stack->index();
    if (at < 0 || at >= stack->count())
        return false;
    return DrawView::changesPrintedCards(stack->command(at)) && view->refuseChange();
}

QList<DrawView *> allViews(QMdiArea *area)
{
    QList<DrawView *> views;
    const QList<QMdiSubWindow *> windows = area->subWindowList();
    for (QMdiSubWindow *window : windows) {
        if (auto *view = qobject_cast<DrawView *>(window->widget()))
            views.append(view);
    }
    return views;
}

// A text item fitted to its content is resized through the undo stack of its
// own document; one that fits it already, or stays as it is, is told so.
void installShapeRectHandler()
{
    GraphicsSimpleTextItem::setShapeRectHandler([](GraphicsItem *item, const QRectF &rect) {
        const QString title = tr_("Adjust to real size");
        DrawScene *scene = sceneOf(item);
        if (rect.isNull())
            UiPrompt::information(nullptr, title, tr_("The text fits its content already."));
        else if (!scene || !scene->undoStack())
            item->fitToCard(rect);
        else if (item->itemLock())
            UiPrompt::information(nullptr, title, tr_("A locked item is not resized: unlock it first."));
        else if (refused(scene))
            return;
        else if (!GraphicsItem::fitsCardAt(item->itemAngle()))
            UiPrompt::information(nullptr, title, tr_("Rotated item cannot fit."));
        else if (!recordStep(scene->undoStack(), new SetShapeRectCommand(item, rect, true)))
            UiPrompt::information(nullptr, title, tr_("The text fits its content already."));
    });
}

} // namespace

// An edit command acts while its action applies (enabled) and the user has
// its right.
bool MainWindow::actionOn(const QAction *action) const
{
    return action && action->isEnabled() && permits(action);
}

bool MainWindow::toldWhyNot(const QString &reason, const QAction *action)
{
    if (reason.isEmpty())
        return false;
    UiPrompt::information(this, action ? action->text().remove(QLatin1Char('&')) : QString(), reason);
    return true;
}

// The side the active document shows, when it is a card side.
DrawScene *MainWindow::activeScene() const
{
    DrawView *view = activeMdiChild();
    return view ? view->currentScene() : nullptr;
}

// The side a scene notification concerns: the item's own side, else the
// sending side, else the active one. A command always goes on the stack of
// the document that holds its items.
DrawScene *MainWindow::notifyingScene(QGraphicsItem *item) const
{
    if (DrawScene *scene = sceneOf(item))
        return scene;
    if (auto *scene = qobject_cast<DrawScene *>(sender()))
        return scene;
    return activeScene();
}

void MainWindow::cardset() {}

// ---------------------------------------------------------------------------
// Scene notifications: the change is made; the command records it.

void MainWindow::itemMoved(QGraphicsItem *item, QPointF oldPosition, bool bCanMerge)
{
    DrawScene *scene = notifyingScene(item);
    if (!scene || !scene->undoStack())
        return;
    // A move that moved nothing leaves the history as it is.
    if (item)
        recordStep(scene->undoStack(), new MoveShapeCommand(item, oldPosition, bCanMerge));
    else
        recordStep(scene->undoStack(), new MoveShapeCommand(scene, oldPosition, bCanMerge));
    updateProperties();
}

void MainWindow::itemRotate(QGraphicsItem *item, double oldAngle)
{
    DrawScene *scene = notifyingScene(item);
    if (!item || !scene || !scene->undoStack())
        return;
    recordStep(scene->undoStack(), new RotateShapeCommand(item, oldAngle));
    updateProperties();
}

void MainWindow::itemResize(QGraphicsItem *item, int handle, QPointF scale)
{
    DrawScene *scene = notifyingScene(item);
    if (!item || !scene || !scene->undoStack())
        return;
    recordStep(scene->undoStack(), new ResizeShapeCommand(item, handle, scale));
}

void MainWindow::itemControl(QGraphicsItem *item, int handle, QPointF newPos, QPointF lastPos_)
{
    DrawScene *scene = notifyingScene(item);
    if (!item || !scene || !scene->undoStack())
        return;
    recordStep(scene->undoStack(), new ControlShapeCommand(item, handle, newPos, lastPos_));
}

void MainWindow::itemAdded(QGraphicsItem *item)
{
    // The item's own document records it, whichever document is active.
    DrawScene *scene = sceneOf(item);
    if (!scene || !scene->undoStack())
        return;
    scene->undoStack()->push(new AddShapeCommand(item, scene));
    if (scene->m_pView)
        scene->m_pView->pushDbStateToScene(scene);
    if (layerPanel)
        layerPanel->updateWidgetItemFromScene();
}

// ---------------------------------------------------------------------------
// Edit commands

void MainWindow::deleteItem()
{
    if (!actionOn(deleteAct))
        return;
    DrawScene *scene = activeScene();
    if (!scene || !scene->undoStack() || scene->selectedItems().isEmpty())
        return;
    if (toldWhyNot(scene->editRefusal(DrawScene::SelectionEdit::Remove), deleteAct) || refused(scene))
        return;
    auto *command = new RemoveShapeCommand(scene);
    // Locked items stay; with nothing to remove there is no change to record.
    if (command->m_removed.isEmpty()) {
        delete command;
        return;
    }
    scene->undoStack()->push(command);
    if (layerPanel)
        layerPanel->updateWidgetItemFromScene();
}

void MainWindow::on_copy()
{
    if (actionOn(copyAct))
        copySelection(copyAct);
}

bool MainWindow::copySelection(const QAction *by)
{
    DrawScene *scene = activeScene();
    if (!scene)
        return false;
    // What a paste would not bring is not put on the clipboard.
    if (toldWhyNot(scene->editRefusal(DrawScene::SelectionEdit::Copy), by))
        return false;
    QGuiApplication::clipboard()->setMimeData(scene->selectionPayload());
    pasteOffset = 0;
    // Paste is judged on what the clipboard holds now.
    updateActions();
    return true;
}

void MainWindow::on_cut()
{
    if (!actionOn(cutAct))
        return;
    DrawScene *scene = activeScene();
    if (!scene || !scene->undoStack() || scene->selectedItems().isEmpty())
        return;
    if (toldWhyNot(scene->editRefusal(DrawScene::SelectionEdit::Cut), cutAct) || refused(scene))
        return;
    // Copies first, as Copy takes them: the payload keeps what the removal
    // takes away, in the order it stood.
    ShapeMimeData *payload = scene->selectionPayload();
    auto *command = new RemoveShapeCommand(scene);
    if (command->m_removed.isEmpty())
        delete command;
    else
        scene->undoStack()->push(command);
    if (payload->items().isEmpty())
        delete payload;
    else
        QGuiApplication::clipboard()->setMimeData(payload);
    if (layerPanel)
        layerPanel->updateWidgetItemFromScene();
}

void MainWindow::on_paste()
{
    if (actionOn(pasteAct))
        pasteClipboard();
}

void MainWindow::pasteClipboard(bool duplicating)
{
    DrawView *view = activeMdiChild();
    DrawScene *scene = view ? view->currentScene() : nullptr;
    const auto *payload = qobject_cast<const ShapeMimeData *>(QGuiApplication::clipboard()->mimeData());
    if (!scene || !scene->undoStack() || !payload)
        return;
    if (toldWhyNot(DrawScene::pasteRefusal(payload->items()), pasteAct) || refused(scene))
        return;

    pasteOffset += 10;

    QList<GraphicsItem *> clones;
    const QList<QGraphicsItem *> items = payload->items();
    for (QGraphicsItem *item : items) {
        // Only single card items are pasted: groups and locked items stay out.
        if (!DrawScene::pasteable(item))
            continue;
        QGraphicsItem *copy = static_cast<GraphicsItem *>(item)->clone();
        auto *clone = dynamic_cast<GraphicsItem *>(copy);
        if (!clone) {
            delete copy;
            continue;
        }
        clone->moveByOffset(pasteOffset, pasteOffset);
        clones.append(clone);
    }
    if (clones.isEmpty())
        return;
    // Pictures come with their bytes: the document holds them to its file
    // limit as every placing does.
    QList<QByteArray> pictures;
    for (GraphicsItem *clone : qAsConst(clones)) {
        if (const auto *picture = qobject_cast<const GraphicsPixmapItem *>(clone))
            pictures.append(picture->storedBytes());
    }
    if (!pictures.isEmpty()
        && !scene->admitsPictures(duplicating ? tr_("The items are not duplicated") : tr_("The items are not pasted"),
                                  pictures)) {
        qDeleteAll(clones);
        pasteOffset -= 10;
        return;
    }
    scene->clearSelection();

    // One paste is one step, however many items it brings.
    QUndoStack *stack = scene->undoStack();
    stack->beginMacro(AppTranslation::translate(QStringLiteral("Paste")));
    for (GraphicsItem *clone : qAsConst(clones)) {
        stack->push(new AddShapeCommand(clone, scene));
        clone->setSelected(true);
        view->pushDbStateToScene(scene);
    }
    stack->endMacro();
    if (layerPanel)
        layerPanel->updateWidgetItemFromScene();
}

// Duplicate is a right of its own: it copies and pastes whatever the rights
// of Copy and Paste are.
void MainWindow::on_duplicate()
{
    if (!actionOn(duplicateAct))
        return;
    if (copySelection(duplicateAct))
        pasteClipboard(true);
}

// The clipboard changed (here or in another program): Paste follows it.
void MainWindow::dataChanged()
{
    updateActions();
}

void MainWindow::on_selectAll()
{
    if (!actionOn(selectAllAct))
        return;
    DrawScene *scene = activeScene();
    if (!scene)
        return;
    const QList<QGraphicsItem *> all = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : all)
        item->setSelected(true);
}

void MainWindow::on_deleteAll()
{
    on_selectAll();
    deleteItem();
}

void MainWindow::on_fitToCard()
{
    if (!permits(fitToCardAct))
        return;
    DrawScene *scene = activeScene();
    const auto edit = DrawScene::SelectionEdit::Fit;
    if (scene && !toldWhyNot(scene->editRefusal(edit), fitToCardAct) && !scene->selectedItems().isEmpty()
        && !refused(scene) && !scene->fitToCard())
        toldWhyNot(scene->unchangedReason(edit), fitToCardAct);
}

void MainWindow::on_rectfitContent()
{
    DrawScene *scene = permits(adjustToRealSize) ? activeScene() : nullptr;
    if (!scene)
        return;
    installShapeRectHandler();
    const QList<QGraphicsItem *> selected = scene->orderedSelectedItems(Qt::DescendingOrder);
    bool texts = false;
    bool requested = false;
    for (QGraphicsItem *item : selected) {
        if (auto *text = dynamic_cast<GraphicsSimpleTextItem *>(ItemOps::cardItem(item))) {
            texts = true;
            // A text that shows nothing has no extent to fit.
            if (text->textForPainter(nullptr).isEmpty())
                continue;
            text->requestFitToContent();
            requested = true;
        }
    }
    if (!texts && !selected.isEmpty())
        toldWhyNot(tr_("Only a text or date item outside a group is fitted to its content."), adjustToRealSize);
    else if (texts && !requested)
        toldWhyNot(tr_("A text that shows nothing keeps its size."), adjustToRealSize);
}

void MainWindow::undo()
{
    if (!permits(undoAct))
        return;
    // A nudge left open (or a move under way) is recorded first, and is
    // what is undone.
    if (DrawView *view = activeMdiChild())
        view->endInput();
    if (stepRefused(undoGroup->activeStack(), true))
        return;
    undoGroup->undo();
}

void MainWindow::redo()
{
    // Redo waits while a nudge is left open: recording it would drop what
    // Redo would give.
    DrawView *view = activeMdiChild();
    if (!permits(redoAct) || (view && view->nudgeOpen()))
        return;
    if (stepRefused(undoGroup->activeStack(), false))
        return;
    undoGroup->redo();
}

void MainWindow::on_aglin_triggered()
{
    DrawScene *scene = activeScene();
    if (!scene)
        return;
    const QObject *from = sender();
    const QList<QPair<QAction *, int>> modes = {
        {upAct, 0},   {hCenterAct, 1}, {vCenterAct, 2}, {downAct, 3},   {leftAct, 4},  {rightAct, 5},
        {horzAct, 7}, {vertAct, 8},    {widthAct, 9},   {heightAct, 10}, {allAct, 11},
    };
    for (const auto &mode : modes) {
        if (mode.first && mode.first == from) {
            const auto edit = mode.second == 7 || mode.second == 8 ? DrawScene::SelectionEdit::Distribute
                                                                   : DrawScene::SelectionEdit::Align;
            if (!permits(mode.first) || toldWhyNot(scene->editRefusal(edit), mode.first)
                || scene->selectedItems().isEmpty() || refused(scene))
                return;
            const bool changed = scene->alignItems(mode.second);
            // A reference without the length asked for is told as such,
            // whether or not the other lengths changed.
            const QString note = scene->sizeReferenceNote(mode.second);
            if (!note.isEmpty())
                toldWhyNot(note, mode.first);
            else if (!changed)
                toldWhyNot(scene->unchangedReason(edit), mode.first);
            return;
        }
    }
}

void MainWindow::restackSelection(DrawScene *scene, QAction *action, bool (DrawScene::*restack)())
{
    const auto edit = DrawScene::SelectionEdit::Restack;
    if (scene && !toldWhyNot(scene->editRefusal(edit), action) && !scene->selectedItems().isEmpty()
        && !refused(scene) && !(scene->*restack)())
        toldWhyNot(scene->unchangedReason(edit), action);
}

void MainWindow::on_actionBringToFront_triggered()
{
    if (!permits(bringToFrontAct))
        return;
    DrawScene *scene = activeScene();
    restackSelection(scene, bringToFrontAct, &DrawScene::bringToFront);
}

void MainWindow::on_actionSendToBack_triggered()
{
    if (!permits(sendToBackAct))
        return;
    DrawScene *scene = activeScene();
    restackSelection(scene, sendToBackAct, &DrawScene::sendToBack);
}

void MainWindow::on_actionBringForward_triggered()
{
    if (!permits(bringForwardAct))
        return;
    DrawScene *scene = activeScene();
    restackSelection(scene, bringForwardAct, &DrawScene::bringForward);
}

void MainWindow::on_actionSendBackward_triggered()
{
    if (!permits(sendBackwardAct))
        return;
    DrawScene *scene = activeScene();
    restackSelection(scene, sendBackwardAct, &DrawScene::sendBackward);
}

void MainWindow::on_group_triggered()
{
    DrawScene *scene = permits(groupAct) ? activeScene() : nullptr;
    if (!scene || !scene->undoStack())
        return;
    // Refused as the ribbon shows it: the shortcut may come before the
    // next refresh of the action states.
    if (!scene->selectionGroupable()) {
        if (!scene->selectedItems().isEmpty())
            toldWhyNot(tr_("Grouping needs two items or more, none of them a magnetic track or a print block."),
                       groupAct);
        return;
    }
    if (refused(scene))
        return;
    // The scene keeps how the items lay and stood, which undo gives back.
    GraphicsItemGroup *group = scene->createGroup(scene->orderedSelectedItems(Qt::DescendingOrder), true);
    scene->undoStack()->push(new GroupShapeCommand(group, scene));
}

void MainWindow::on_unGroup_triggered()
{
    DrawScene *scene = permits(unGroupAct) ? activeScene() : nullptr;
    if (!scene || !scene->undoStack())
        return;
    const QList<QGraphicsItem *> selected = scene->selectionInOrder();
    if (selected.isEmpty())
        return;
    if (GraphicsItemGroup *group = ItemOps::groupItem(selected.first())) {
        if (!refused(scene))
            scene->undoStack()->push(new UnGroupShapeCommand(group, scene));
    }
    else
        toldWhyNot(tr_("Only a selected group is ungrouped: select the group first."), unGroupAct);
}

// ---------------------------------------------------------------------------
// View commands

void MainWindow::zoomIn()
{
    if (!permits(zoomInAct))
        return;
    if (shiftHeld) {
        for (DrawView *view : allViews(mdiArea))
            view->zoomIn();
    } else if (DrawView *view = activeMdiChild()) {
        view->zoomIn();
    }
}

void MainWindow::zoomOut()
{
    if (!permits(zoomOutAct))
        return;
    if (shiftHeld) {
        for (DrawView *view : allViews(mdiArea))
            view->zoomOut();
    } else if (DrawView *view = activeMdiChild()) {
        view->zoomOut();
    }
}

void MainWindow::changeViewMode()
{
    DrawView *view = activeMdiChild();
    const int side = sender() == backSideAct ? 2 : 1;
    if (!view || !permits(side == 2 ? backSideAct : frontSideAct))
        return;
    if (view->cardSide() == side)
        return;
    // What is under way on the side shown ends there first.
    view->endInput();
    QUndoStack *stack = view->undoStack();
    // Showing a side is no change of the document: over steps to redo it
    // is shown without a step, which would drop them.
    if (stack->canRedo()) {
        changeSide(side);
        return;
    }
    recordStep(stack, new ChangeCardSideCommand(side));
}

void MainWindow::changeSide(int side)
{
    DrawView *view = activeMdiChild();
    if (!view)
        return;
    QAction *action = side == 2 ? backSideAct : frontSideAct;
    setRibbonButtonChecked(QStringLiteral("s0_l"), action, true);
    setRibbonButtonChecked(QStringLiteral("s3_1"), action, true);
    view->setCardSide(side);
    // The commands act on the selection of the side now shown.
    actionInputsChanged();
    updateProperties();
    if (layerPanel)
        layerPanel->setScene(view->currentScene());
    // A picture of the side no longer shown leaves the crop panel.
    if (cropPanel && cropPanel->pixmapItem() && view->currentScene()
        && cropPanel->pixmapItem()->scene() != view->currentScene())
        cropPanel->setPixmap(nullptr);
}

void MainWindow::ruler()
{
    if (!permits(rulerAct))
        return;
    for (DrawView *view : allViews(mdiArea))
        view->setRulerVisible(rulerAct->isChecked());
}

void MainWindow::grid()
{
    if (!permits(gridAct))
        return;
    for (DrawView *view : allViews(mdiArea)) {
        if (DrawScene *scene = view->currentScene())
            scene->m_grid.setShowGrid(gridAct->isChecked());
    }
}

void MainWindow::changeLayout()
{
    DrawView *view = activeMdiChild();
    if (!view || !permits(layoutAct))
        return;
    updateSenderButton(QStringLiteral("s3_2"), AppTranslation::translate(QStringLiteral("Portrait")),
                       AppTranslation::translate(QStringLiteral("Landscape")));
    auto *action = qobject_cast<QAction *>(sender());
    const int orientation = (action && action->isChecked()) ? DrawScene::Portrait : DrawScene::Landscape;
    // The orientation the card has already is no step; a printing card
    // keeps its own.
    DrawScene *shown = view->currentScene();
    if (shown && shown->cardDirection() != orientation && refused(shown)) {
        updateLayoutAction();
        return;
    }
    if (DrawScene *scene = view->currentScene()) {
        recordStep(scene->undoStack(), new SetItemParametersCommand(
            scene, QStringLiteral("carddirection"), AppTranslation::translate(QStringLiteral("Orientation")),
            orientation, true));
    }
    itemSelected();
}

void MainWindow::addShape()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (action && !permits(action))
        return;
    if (action)
        setRibbonButtonChecked(QStringLiteral("s4"), action, true);
    for (const auto &tool : toolActions()) {
        if (action && tool.first == action) {
            DrawTool::currentShape = tool.second;
            break;
        }
    }
    // A polygon, polyline or curve still being drawn ends now, with the
    // points clicked so far, as one step of its own document.
    DrawTool::endDrawingsElsewhere(nullptr, nullptr);
    if (action == selectAct || action == rotateAct)
        return;
    if (DrawScene *scene = activeScene())
        scene->clearSelection();
}

// ---------------------------------------------------------------------------
// Panels

void MainWindow::itemSelected()
{
    updateProperties();
    if (layerPanel)
        layerPanel->updateWidgetSelectFromScene();
    DrawScene *scene = activeScene();
    if (!scene || !cropPanel)
        return;
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    if (selected.size() == 1) {
        if (auto *picture = dynamic_cast<GraphicsPixmapItem *>(ItemOps::cardItem(selected.first())))
            cropPanel->setPixmap(picture);
    } else {
        cropPanel->setPixmap(nullptr);
    }
}


void MainWindow::testTool() {}
void MainWindow::cardMag() {}

void MainWindow::on_func_test_triggered()
{
    loadStyleSheet();
}
