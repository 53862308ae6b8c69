// The periodic refresh of the action states: what the active document's
// selection, undo history and tool allow. Every change goes through the
// permission-aware operations, so a denied action is never switched on.

#include "app/MainWindow.h"
#include "app/QRibbonSection.h"

#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/ItemOps.h"

#include <QAction>
#include <QUndoGroup>

// No selected top-level card item is a magnetic track (kind 6) or a print
// block (kind 7): those keep their place in the stacking order.
bool MainWindow::stackingAllowed(DrawScene *scene) const
{
    const QList<QGraphicsItem *> selected = scene->orderedSelectedItems(Qt::DescendingOrder);
    for (QGraphicsItem *item : selected) {
        if (GraphicsItem *card = ItemOps::cardItem(item)) {
            if (card->itemKind() == 6 || card->itemKind() == 7)
                return false;
        }
    }
    return true;
}

void MainWindow::updateActions()
{
    DrawView *view = activeMdiChild();
    QGraphicsScene *shown = view ? view->scene() : nullptr;
    DrawScene *scene = qobject_cast<DrawScene *>(shown);
    const bool hasScene = shown != nullptr;
    const bool printing = view && view->m_bPrinting;
    const int selected = shown ? shown->selectedItems().size() : 0;
    const int items = shown ? shown->items().size() : 0;

    const QString s0e = QStringLiteral("s0_e");
    const QString s22 = QStringLiteral("s2_2");

    setActionEnabled(QStringLiteral("s0_f"), SaveAct, hasScene);
    setActionEnabled(QStringLiteral("s1"), SaveAct, hasScene);

    for (QAction *action : {selectAct, lineAct, rectAct, roundRectAct, ellipseAct, textAct, imageAct, barcodeAct,
                            barcode2DAct, dateAct, bezierAct, rotateAct, polygonAct, polylineAct, pntblockAct})
        setActionEnabled(QStringLiteral("s4"), action, hasScene);

    setActionEnabled(QStringLiteral("s3"), zoomInAct, hasScene);
    setActionEnabled(QStringLiteral("s3"), zoomOutAct, hasScene);

    setActionEnabled(QStringLiteral("s6"), printAct, hasScene && !printing);
    setActionEnabled(QStringLiteral("s0_p"), printAct, hasScene && !printing);

    // A nudge left open is the newest edit: Undo takes it, Redo waits.
    const bool nudging = view && view->nudgeOpen();
    const bool canUndo = undoGroup->canUndo() || nudging;
    const bool canRedo = undoGroup->canRedo() && !nudging;
    setActionEnabled(QStringLiteral("s2_1"), undoAct, canUndo);
    setActionEnabled(s0e, undoAct, canUndo);
    setActionEnabled(QStringLiteral("s2_1"), redoAct, canRedo);
    setActionEnabled(s0e, redoAct, canRedo);

    setActionEnabled(s22, selectAllAct, items >= 1);

    setActionEnabled(s0e, fitToCardAct, selected >= 1);
    setActionEnabled(s22, fitToCardAct, selected >= 1);

    for (QAction *action : {copyAct, cutAct, deleteAct, duplicateAct})
        setActionEnabled(s22, action, selected >= 1);

    const bool stacking = selected >= 1 && (!scene || stackingAllowed(scene));
    for (QAction *action : {bringToFrontAct, sendToBackAct, bringForwardAct, sendBackwardAct})
        setActionEnabled(QStringLiteral("s2_3"), action, stacking);

    for (QAction *action : {leftAct, hCenterAct, rightAct}) {
        setActionEnabled(QStringLiteral("s2_4"), action, selected >= 2);
        enableAction(action, selected >= 2);
    }
    for (QAction *action : {vCenterAct, upAct, downAct, heightAct, widthAct, allAct})
        enableAction(action, selected >= 2);
    for (QAction *action : {horzAct, vertAct})
        enableAction(action, selected >= 3);

    // Grouping needs two items, neither a magnetic track nor a print block;
    // ungrouping the group the command would take.
    enableAction(groupAct, scene && scene->selectionGroupable());
    enableAction(unGroupAct,
                 selected >= 1 && scene && ItemOps::groupItem(scene->selectionInOrder().constFirst()) != nullptr);

    // The checked tool follows the current shape; the select tool is only
    // ever checked here, the others follow exactly.
    const int tool = DrawTool::currentShape;
    for (const auto &entry : toolActions()) {
        if (entry.first != selectAct)
            entry.first->setChecked(tool == entry.second);
        else if (tool == DrawTool::SelectShape)
            selectAct->setChecked(true);
    }
    // The drawing page of the ribbon shows the same tool as the tool bar.
    if (QRibbonSection *section = ribbonSection(QStringLiteral("s4"))) {
        for (const auto &entry : toolActions()) {
            if (entry.second == tool && entry.first->isChecked())
                section->setButtonChecked(entry.first->objectName(), true);
        }
    }
}

QList<QPair<QAction *, int>> MainWindow::toolActions() const
{
    return {
        {selectAct, DrawTool::SelectShape},       {rotateAct, DrawTool::RotateShape},
        {lineAct, DrawTool::LineShape},           {rectAct, DrawTool::RectShape},
        {roundRectAct, DrawTool::RoundRectShape}, {ellipseAct, DrawTool::EllipseShape},
        {bezierAct, DrawTool::BezierShape},       {polygonAct, DrawTool::PolygonShape},
        {polylineAct, DrawTool::PolylineShape},   {textAct, DrawTool::TextShape},
        {imageAct, DrawTool::ImageShape},         {barcodeAct, DrawTool::BarcodeShape},
        {barcode2DAct, DrawTool::Barcode2DShape}, {arrowAct, DrawTool::ArrowShape},
        {dateAct, DrawTool::DateShape},           {templateAct, DrawTool::TemplateShape},
        {pntblockAct, DrawTool::PrintBlockShape}, {camAct, DrawTool::CameraShape},
    };
}
