#include "editor/DrawView.h"

#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DbUndoCommands.h"
#include "editor/DocumentPrintJob.h"
#include "editor/DrawScene.h"
#include "editor/GridTool.h"
#include "editor/QtCornerBox.h"
#include "editor/QtRuleBar.h"
#include "editor/ShapeCommands.h"
#include "items/PictureData.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyleOptionGraphicsItem>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUrl>

bool DrawView::s_bRulersShown = true;
int DrawView::s_nUntitledCount = 1;
DrawView::CloseQuestion DrawView::s_closeQuestion = nullptr;
DrawView::RestMeasure DrawView::s_restMeasure = nullptr;

namespace {

constexpr int kRulerMargin = 23;

} // namespace

DrawView::DrawView(QGraphicsScene *frontScene)
    : QGraphicsView(frontScene)
{
    m_pHRuler = new QtRuleBar(Qt::Horizontal, this, this);
    m_pVRuler = new QtRuleBar(Qt::Vertical, this, this);
    m_pCornerBox = new QtCornerBox(this);

    setViewport(new QWidget);

    // A unit switch in any view reaches every view through the event hub.
    connect(m_pCornerBox, &QtCornerBox::changeUnit, AppEvent::instance(), &AppEvent::UnitChanged);
    connect(AppEvent::instance(), &AppEvent::UnitChanged, this, &DrawView::changeUnit);

    m_pUndoStack = new QUndoStack(this);
    if (auto *scene = qobject_cast<DrawScene *>(frontScene)) {
        scene->setUndoStack(m_pUndoStack);
        connect(scene, &DrawScene::nudgeChanged, this, [this] { setWindowModified(isModified()); });
    } else {
        qDebug("set undostack fail");
    }
    // Every step counts as a change, a merge into the last one too.
    connect(m_pUndoStack, &QUndoStack::indexChanged, this, [this] {
        ++m_changes.steps;
        setWindowModified(isModified());
    });

    setAttribute(Qt::WA_DeleteOnClose);
    m_bUntitled = true;
    m_bModified = false;
    m_pFrontScene = frontScene;
    m_pBackScene = nullptr;
    setAcceptDrops(true);

    m_pHRuler->setVisible(s_bRulersShown);
    m_pVRuler->setVisible(s_bRulersShown);
    m_pCornerBox->setVisible(s_bRulersShown);
    applyRulerMargins();
}

DrawView::~DrawView()
{
    if (m_pPrintJob)
        m_pPrintJob->documentClosed();
    m_pPrintJob = nullptr;
    // The scenes outlive the view: they must keep neither its stack nor it.
    for (QGraphicsScene *s : {m_pFrontScene.data(), m_pBackScene.data()}) {
        if (auto *scene = qobject_cast<DrawScene *>(s)) {
            if (scene->undoStack() == m_pUndoStack)
                scene->setUndoStack(nullptr);
            if (scene->m_pView == this)
                scene->m_pView = nullptr;
        }
    }
    m_dbControl.disconnectDatabase();
    delete m_pUndoStack;
    m_pUndoStack = nullptr;
}

// ---------------------------------------------------------------------------
// The two sides

void DrawView::setBackScene(QGraphicsScene *scene)
{
    m_pBackScene = scene;
    if (auto *back = qobject_cast<DrawScene *>(scene)) {
        back->setUndoStack(m_pUndoStack);
        connect(back, &DrawScene::nudgeChanged, this, [this] { setWindowModified(isModified()); });
    } else {
        qDebug("set backscene undostack fail");
    }
}

QGraphicsScene *DrawView::sideScene(int side) const
{
    return side == 2 ? m_pBackScene : m_pFrontScene;
}

DrawScene *DrawView::frontScene() const
{
    return qobject_cast<DrawScene *>(m_pFrontScene);
}

DrawScene *DrawView::backScene() const
{
    return qobject_cast<DrawScene *>(m_pBackScene);
}

void DrawView::setCardSide(int side)
{
    if (!m_pBackScene)
        return;
    setScene(side == 2 ? m_pBackScene : m_pFrontScene);
}

int DrawView::cardSide() const
{
    return (m_pBackScene && scene() == m_pBackScene) ? 2 : 1;
}

DrawScene *DrawView::currentScene() const
{
    return qobject_cast<DrawScene *>(scene());
}

// ---------------------------------------------------------------------------
// Name, title and zoom

QString DrawView::documentName() const
{
    return QFileInfo(m_strFilePath).baseName();
}

namespace {

// Steps that only change what is shown (the side shown, the current record)
// do not change the document.
bool changesDocument(const QUndoCommand *command)
{
    return command->id() != SetDbCurrentIndexCommand::Id
           && !dynamic_cast<const ChangeCardSideCommand *>(command);
}

} // namespace

bool DrawView::refuseChange(QWidget *parent)
{
    return m_pPrintJob && m_pPrintJob->refuseChange(parent ? parent : this);
}

bool DrawView::changesPrintedCards(const QUndoCommand *step)
{
    // The records' own steps: a job holds the records it took when it
    // began, whatever the table shows since.
    return step && changesDocument(step) && !dynamic_cast<const DbRefreshCommand *>(step)
           && !dynamic_cast<const DbSortFilterCommand *>(step) && !dynamic_cast<const DbSetCheckAllCommand *>(step)
           && !dynamic_cast<const DbSetRowCheckCommand *>(step);
}

void DrawView::endInput()
{
    for (QGraphicsScene *side : {m_pFrontScene.data(), m_pBackScene.data()}) {
        if (auto *scene = qobject_cast<DrawScene *>(side))
            scene->endInput();
    }
}

bool DrawView::nudgeOpen() const
{
    for (QGraphicsScene *side : {m_pFrontScene.data(), m_pBackScene.data()}) {
        if (auto *scene = qobject_cast<DrawScene *>(side)) {
            if (scene->nudgeOpen() && scene->undoStack() == m_pUndoStack)
                return true;
        }
    }
    return false;
}

bool DrawView::isModified() const
{
    // A nudge left open is a change not yet recorded.
    if (m_bModified || nudgeOpen())
        return true;
    if (!m_pUndoStack || m_pUndoStack->isClean())
        return false;
    const int clean = m_pUndoStack->cleanIndex();
    if (clean < 0)
        return true;
    const int current = m_pUndoStack->index();
    for (int i = qMin(clean, current); i < qMax(clean, current); ++i) {
        if (changesDocument(m_pUndoStack->command(i)))
            return true;
    }
    return false;
}

void DrawView::setModified(bool modified)
{
    if (modified)
        ++m_changes.marks;
    m_bModified = modified;
    setWindowModified(isModified());
}

double DrawView::zoomFactor() const
{
    return QStyleOptionGraphicsItem::levelOfDetailFromTransform(transform());
}

QString DrawView::zoomText(double zoom)
{
    if (zoom < 0.9999)
        return QString::number(zoom * 100.0, 'f', 2);
    return QString::number(qRound(zoom * 100.0));
}

void DrawView::updateWindowTitle(const QString &name)
{
    const double z = zoomFactor();
    setWindowTitle(QStringLiteral("%1 @%2%").arg(name, zoomText(z)));
    // The dashed grid keeps its width on the screen at every zoom.
    if (DrawScene *shown = currentScene()) {
        if (z > 0.0)
            shown->m_grid.setLineWidth(0.1 / z);
    }
}

void DrawView::setZoom(int step)
{
    const double z = zoomFactor();
    if (z < 10.0 && step > 0)
        scale(1.2, 1.2);
    else if (z > 0.1 && step < 0)
        scale(1.0 / 1.2, 1.0 / 1.2);
    updateWindowTitle(documentName() + QStringLiteral("[*]"));
    updateRulers();
    AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), zoomFactor());
}

double DrawView::storedZoom()
{
    bool ok = false;
    const double zoom =
        AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.482253).toDouble(&ok);
    // setZoom keeps the zoom between about 0.08 and 12.
    return (ok && zoom >= 0.01 && zoom <= 100.0) ? zoom : 1.0;
}

void DrawView::setWorkspaceColor(const QColor &color)
{
    if (DrawScene *shown = currentScene())
        shown->setProperty("viewcolor", color);
}

// ---------------------------------------------------------------------------
// Rulers

void DrawView::applyRulerMargins()
{
    const int m = s_bRulersShown ? kRulerMargin : 0;
    setViewportMargins(m, m, 0, 0);
}

void DrawView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    applyRulerMargins();
    m_pHRuler->setGeometry(RulerSize, 0, width() - RulerSize - 1, RulerSize);
    m_pVRuler->setGeometry(0, RulerSize, RulerSize, height() - RulerSize - 1);
    m_pCornerBox->setGeometry(0, 0, RulerSize, RulerSize);
    updateRulers();
}

void DrawView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    updateRulers();
}

void DrawView::setRulerVisible(bool bShow)
{
    s_bRulersShown = bShow;
    m_pHRuler->setVisible(bShow);
    m_pVRuler->setVisible(bShow);
    m_pCornerBox->setVisible(bShow);
    applyRulerMargins();
}

void DrawView::updateRulers()
{
    if (!scene())
        return;
    const int w = width();
    const int h = height();
    const QPoint o = mapFromScene(sceneRect().topLeft());
    const double s = transform().m11();
    if (s == 0.0)
        return;

    // The rulers read true lengths at the document's resolution.
    if (const DrawScene *side = currentScene()) {
        m_pHRuler->setDpi(side->dpiX());
        m_pVRuler->setDpi(side->dpiY());
    }
    const double hLower = -o.x() / s;
    const double hUpper = (w - RulerSize - o.x()) / s;
    m_pHRuler->setRange(hLower, hUpper, hUpper - hLower);
    const double vLower = -o.y() / s;
    const double vUpper = (h - RulerSize - o.y()) / s;
    m_pVRuler->setRange(vLower, vUpper, vUpper - vLower);

    // Both rulers step alike: the larger index wins (the no-ticks level
    // included, compared as unsigned values).
    const unsigned a = unsigned(m_pHRuler->computeLevel());
    const unsigned b = unsigned(m_pVRuler->computeLevel());
    const int level = int(qMax(a, b));
    m_pHRuler->setLevel(level);
    m_pVRuler->setLevel(level);
    m_pHRuler->update();
    m_pVRuler->update();
}

void DrawView::SlotDocDpiChanged(double dpix, double dpiy)
{
    Q_UNUSED(dpix)
    Q_UNUSED(dpiy)
    updateRulers();
}

void DrawView::changeUnit()
{
    updateRulers();
    m_pCornerBox->update();
    DrawScene *shown = currentScene();
    if (!shown)
        return;
    const QSizeF tenths = AppSettings::value(QStringLiteral("Application"),
                                             GridTool::gridSizeKey(AppUnit::unit()),
                                             QSizeF(10.0, 10.0)).toSizeF();
    // Stored in tenths of a millimetre, given as they are.
    const AppUnit::StoredLengths stored;
    shown->setGridSize(tenths);
    emit shown->updateAllSceneRect();
}

void DrawView::updateRulerItemsRect()
{
    DrawScene *shown = currentScene();
    const QList<QGraphicsItem *> selected = shown ? shown->selectedItems() : QList<QGraphicsItem *>();
    if (selected.isEmpty()) {
        m_pHRuler->setItemsExtent(nullptr);
        m_pVRuler->setItemsExtent(nullptr);
        return;
    }
    QRectF extent;
    for (QGraphicsItem *item : selected)
        extent |= item->mapRectToScene(item->boundingRect());
    m_pHRuler->setItemsExtent(&extent);
    m_pVRuler->setItemsExtent(&extent);
}

void DrawView::mouseMoveEvent(QMouseEvent *event)
{
    updateRulerItemsRect();
    const QPoint p = event->localPos().toPoint();
    m_pHRuler->setCursorPos(p);
    m_pVRuler->setCursorPos(p);
    const QPointF sp = mapToScene(p);
    const DrawScene *shown = currentScene();
    const double dpiX = shown ? shown->dpiX() : AppUnit::DefaultDpi;
    const double dpiY = shown ? shown->dpiY() : AppUnit::DefaultDpi;
    emit positionChanged(sp.x() / m_pHRuler->unitFactor(dpiX), sp.y() / m_pVRuler->unitFactor(dpiY));
    QGraphicsView::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------
// Repainting and keeping both sides alike

void DrawView::updateAllViewRect()
{
    DrawScene *shown = currentScene();
    if (!shown)
        return;
    const QRectF visible(mapToScene(0, 0), mapToScene(width() - 1, height() - 1));
    shown->invalidate(visible.normalized(), QGraphicsScene::BackgroundLayer);
}

void DrawView::updateAllSceneRect()
{
    for (QGraphicsScene *side : {m_pFrontScene.data(), m_pBackScene.data()}) {
        if (side)
            side->invalidate(side->sceneRect(), QGraphicsScene::BackgroundLayer);
    }
}

void DrawView::updateCardSize()
{
    DrawScene *front = frontScene();
    DrawScene *back = backScene();
    const bool fromBack = back && sender() == back;
    DrawScene *source = fromBack ? back : front;
    DrawScene *target = fromBack ? front : back;
    if (source && target)
        target->setCardDirection(source->cardDirection());
    updateRulers();
    pushDbStateToScene(back);
}

void DrawView::updateSmartCardType()
{
    DrawScene *front = frontScene();
    DrawScene *back = backScene();
    const bool fromBack = back && sender() == back;
    DrawScene *source = fromBack ? back : front;
    DrawScene *target = fromBack ? front : back;
    // The whole card type in one step: copied type by type, the other side's
    // announcement of its first change would copy its old types back here.
    if (source && target)
        target->setCardType(source->cardType());
    pushDbStateToScene(back);
}

void DrawView::pushDbStateToScene(DrawScene *scene)
{
    CheckableTableModel *model = m_dbControl.m_model;
    if (!scene || !m_dbControl.m_db.isOpen() || !model)
        return;
    emit scene->databaseFieldNameChanged(CheckableTableModel::fieldNames(model));
    emit scene->databaseSelectionChanged(model->record(model->m_currentRow));
}

void DrawView::pushDbStateToShownSide()
{
    pushDbStateToScene(currentScene());
}

void DrawView::announceDbRemapping()
{
    emit AppEvent::instance()->dodb_remapping(this);
}

void DrawView::announceDbDisconnect()
{
    emit AppEvent::instance()->dodb_disconnect(this);
    if (m_dbControl.isOpen() || m_dbControl.m_model) {
        emit databaseDisconnected();
        m_dbControl.disconnectDatabase();
    }
}

// ---------------------------------------------------------------------------
// Drag and drop of pictures

namespace {

// Dragged data is taken when its first file is a picture, as its header
// tells (nothing is decoded). It is taken also where the side may not take
// pictures, whose drop says so: left to the window, it would be opened as a
// document.
bool offersPicture(const QMimeData *data)
{
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return false;
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() && PictureData::isPictureFile(urls.first().toLocalFile());
}

} // namespace

// Whether a drag offers a picture is decided once, when it enters; its moves
// only repeat that answer.
void DrawView::dragEnterEvent(QDragEnterEvent *event)
{
    m_bDragOffersPicture = offersPicture(event->mimeData());
    if (m_bDragOffersPicture)
        event->acceptProposedAction();
}

// The base class asks the scene, whose items take no drops, and would refuse
// every position, so no drop would ever arrive.
void DrawView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_bDragOffersPicture)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The side shown takes the pictures, and asks its right itself.
void DrawView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    DrawScene *target = currentScene();
    if (!data || !target)
        return;
    if (target->addPictureFiles(data->urls(), mapToScene(event->posF().toPoint())) > 0)
        event->acceptProposedAction();
}

// ---------------------------------------------------------------------------
// Closing

bool DrawView::refusedWhileSaving()
{
    if (!m_bSaving)
        return false;
    UiPrompt::information(this, AppTranslation::translate(QStringLiteral("Save File")),
                          QStringLiteral("'%1' %2").arg(documentName(),
                                                        AppTranslation::translate(QStringLiteral(
                                                            "is being saved. Try again once the save has ended."))));
    return true;
}

void DrawView::closeEvent(QCloseEvent *event)
{
    // A document being saved closes once its save has ended.
    if (refusedWhileSaving()) {
        event->ignore();
        return;
    }
    if (m_bPrinting) {
        const QMessageBox::StandardButton answer = UiPrompt::question(
            this, AppTranslation::translate(QStringLiteral("Print Warning")),
            AppTranslation::translate(QStringLiteral("Printing is in progress. Do you want to cancel printing?")),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        // The job ends here and tells which records it printed and which
        // not, before the save question, whatever its answer: it stays
        // cancelled even when the document stays open.
        if (m_pPrintJob)
            m_pPrintJob->stopAndWait();
    }
    // A nudge left open (or a move under way) is a change the question
    // asks about.
    endInput();
    if (s_closeQuestion && !s_closeQuestion(this)) {
        event->ignore();
        return;
    }
    event->accept();
    emit closeview();
}
