// The enabled state of every action: one judgement of the account's rights
// and the active document's state (its selection, history, clipboard,
// print job, data source and chip types), made whenever one of them may have
// changed and again before each key or click reaches the window, so that a
// key that follows a selection at once finds the commands as the selection
// leaves them. The ribbon's buttons show the states of their actions.

#include "app/MainWindow.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"

#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/ItemOps.h"

#include <QAction>
#include <QApplication>
#include <QDataWidgetMapper>
#include <QDockWidget>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <QUndoGroup>

#include <functional>

namespace {

// Hands every key and click of the program to the window before it is
// delivered. A key or click that the window hands to its widget, a view to
// its scene, or a widget to the widgets around it, reaches each of them as
// the same event: it is told as passed on.
class InputWatch : public QObject
{
public:
    InputWatch(QObject *parent, std::function<void(QEvent::Type, bool)> arrives)
        : QObject(parent)
        , m_arrives(std::move(arrives))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::ContextMenu: {
            const bool passedOn = event == m_last && event->type() == m_lastType;
            m_last = event;
            m_lastType = event->type();
            m_arrives(event->type(), passedOn);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    std::function<void(QEvent::Type, bool)> m_arrives;
    // Only compared, never followed.
    const QEvent *m_last = nullptr;
    QEvent::Type m_lastType = QEvent::None;
};

// What the selection of the side shown allows, found in one pass.
struct SelectionState
{
    int count = 0;
    // A selected top-level card item is a magnetic track (kind 6) or a print
    // block (kind 7): those keep their place in the stacking order.
    bool fixedInOrder = false;
    // A selected top-level item is a text or date (kind 2), which Adjust to
    // real size fits to its content.
    bool text = false;
};

SelectionState selectionState(const QGraphicsScene *scene)
{
    SelectionState state;
    if (!scene)
        return state;
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    state.count = selected.size();
    for (QGraphicsItem *item : selected) {
        if (item->parentItem())
            continue;
        if (GraphicsItem *card = ItemOps::cardItem(item)) {
            const int kind = card->itemKind();
            state.fixedInOrder = state.fixedInOrder || kind == 6 || kind == 7;
            state.text = state.text || kind == 2;
        }
    }
    return state;
}

} // namespace

void MainWindow::updateActions()
{
    ++m_actionJudgements;
    m_actionsStale = false;
    m_inputHandled = false;

    DrawView *view = activeMdiChild();
    QGraphicsScene *shown = view ? view->scene() : nullptr;
    DrawScene *scene = qobject_cast<DrawScene *>(shown);
    DrawScene *front = view ? view->frontScene() : nullptr;
    const bool document = view != nullptr;
    const bool side = shown != nullptr;
    const bool printing = view && view->m_bPrinting;
    const SelectionState selection = selectionState(shown);
    const int selected = selection.count;

    // The records the navigation moves through: those of the document's
    // open data source, as the record mapper shows them.
    CheckableTableModel *model =
        view && view->m_dbControl.isOpen() ? view->m_dbControl.m_model : nullptr;
    const bool records = model && recordMapper && recordMapper->model() == model;
    const int rows = records ? model->rowCount() : 0;
    const int row = records ? recordMapper->currentIndex() : -1;

    // A nudge left open is the newest edit: Undo takes it, Redo waits.
    const bool nudging = view && view->nudgeOpen();

    // What the document's state allows; every action not named here is
    // allowed whatever the state.
    QHash<const QAction *, bool> allows;
    const auto allow = [&allows](std::initializer_list<QAction *> actions, bool state) {
        for (QAction *action : actions)
            allows.insert(action, state);
    };

    allow({SaveAct, zoomInAct, zoomOutAct, selectAllAct}, side);
    allow({SaveAsAct, frontSideAct, backSideAct, rulerAct, gridAct, layoutAct, dbConnectAct, cascadeAct, tileAct,
           previousAct, nextAct, closeAct, closeAllAct},
          document);
    for (const auto &tool : toolActions()) {
        if (tool.first != templateAct)
            allow({tool.first}, side);
    }
    allow({printAct}, side && !printing);
    allow({undoAct}, undoGroup->canUndo() || nudging);
    allow({redoAct}, undoGroup->canRedo() && !nudging);

    allow({copyAct, cutAct, deleteAct, duplicateAct, fitToCardAct}, selected >= 1);
    allow({pasteAct}, side && clipboardHoldsItems());
    allow({adjustToRealSize}, selection.text);
    allow({bringToFrontAct, sendToBackAct, bringForwardAct, sendBackwardAct}, selected >= 1 && !selection.fixedInOrder);
    allow({leftAct, hCenterAct, rightAct, vCenterAct, upAct, downAct, heightAct, widthAct, allAct}, selected >= 2);
    allow({horzAct, vertAct}, selected >= 3);
    // Grouping needs two items, neither a magnetic track nor a print block;
    // ungrouping the group the command would take.
    allow({groupAct}, scene && scene->selectionGroupable());
    allow({unGroupAct}, selected >= 1 && scene && ItemOps::groupItem(scene->selectionInOrder().constFirst()) != nullptr);

    // The record current in a printing document is the job's: the operator
    // moves it once the job has ended.
    allow({dbFirstAct, dbPrevAct}, !printing && rows > 0 && row > 0);
    allow({dbNextAct, dbLastAct}, !printing && rows > 0 && row < rows - 1);
    allow({dbRefreshAct}, model != nullptr);
    allow({dbFindAct, dbFilterAct}, records);
    allow({dbMonitorAct}, records && recordView && databaseDock);

    allow({cardM1Act}, front && front->isM1Card());
    allow({cardUlAct}, front && front->isNtagCard());
    allow({card4442Act}, front && front->isContactCard());

    for (QAction *action : namedActions())
        action->setEnabled(allows.value(action, true) && permits(action));
    if (m_languageButton)
        m_languageButton->setEnabled(permits(QStringLiteral("languageBtn")));
    // Every button shows its action's state, on every page.
    for (const QPointer<QRibbonSection> &section : qAsConst(m_ribbonSections)) {
        if (!section)
            continue;
        for (int i = 0; i < section->buttonCount(); ++i) {
            auto *button = dynamic_cast<QRibbonButton *>(section->buttonAt(i));
            if (button && button->action())
                button->setEnabled(button->action()->isEnabled());
        }
    }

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

void MainWindow::actionInputsChanged()
{
    m_actionsStale = true;
    queueActionJudgement();
}

void MainWindow::queueActionJudgement()
{
    if (m_actionJudgementQueued)
        return;
    m_actionJudgementQueued = true;
    // However many changes come in one pass of the event loop (a selection
    // of many items, a rubber band), they are judged once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_actionJudgementQueued = false;
            if (m_actionsStale || m_inputHandled)
                updateActions();
        },
        Qt::QueuedConnection);
}

void MainWindow::inputArrives(QEvent::Type type, bool passedOn)
{
    // Judged now, whatever told of the last change or did not; on its way
    // to the widgets around its target only what changed meanwhile.
    if (!passedOn || m_actionsStale)
        updateActions();
    // What the key or click does that no signal tells (a drawing tool that
    // finishes) is judged once it has been handled.
    if (type != QEvent::ShortcutOverride && type != QEvent::ContextMenu) {
        m_inputHandled = true;
        queueActionJudgement();
    }
}

void MainWindow::watchInput()
{
    m_inputWatch = new InputWatch(this, [this](QEvent::Type type, bool passedOn) { inputArrives(type, passedOn); });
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
