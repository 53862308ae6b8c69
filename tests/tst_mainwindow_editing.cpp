#include "support/PictureFiles.h"
#include "support/TestHarness.h"

#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "app/MainWindow.h"
#include "app/QRibbonSection.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/ImageCropWidget.h"
#include "editor/LayerWidget.h"
#include "editor/QtRuleBar.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/ItemOps.h"
#include "items/PictureData.h"
#include "editor/StackingOrder.h"
#include "items/ShapeMimeData.h"
#include "items/SizeHandleRect.h"
#include "tst_itemfixture.h"
#include "support/CardDocument.h"

#include "core/UiPrompt.h"

#include <QAction>
#include <QClipboard>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QToolButton>
#include <QTemporaryDir>
#include <QUndoGroup>
#include <QUndoStack>

#include <algorithm>

// The editing commands of the main window, seen on the active document.
class TestMainWindowEditing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void copyThenPastesLandAtGrowingOffsets();
    void cutContinuesTheOffsetAndDuplicateRestarts();
    void lockedItemsAndGroupsAreNeverPasted();
    void pasteTargetsTheActiveDocument();
    void picturesPastTheFileLimitAreNotPasted();
    void keyboardCommandsNeedTheirAction();
    void deleteRemovesUnlockedItems();
    void windowOperationsMatchTheSceneAndUndoRestoresTheDocument();
    void groupAndUngroupAreOneStepEach();
    void newGroupIsNamedAndKeepsItsName();
    void selectionsActOrSayWhy_data();
    void selectionsActOrSayWhy();
    void groupsKeepTheirPlaceInTheStackingOrder();
    void sceneNotificationsBecomeCommandsOfTheItemsDocument();
    void sideChangeIsUndoableAndPanelsFollow();
    void aSideShownBackIsNoStep();
    void aDragWhoseReleaseNeverComesIsOneStep_data();
    void aDragWhoseReleaseNeverComesIsOneStep();
    void layoutCommand();
    void drawingTools_data();
    void drawingTools();
    void unfinishedDrawingEndsAtOnce_data();
    void unfinishedDrawingEndsAtOnce();
    void cropPanelFollowsASinglePicture();
    void adjustToRealSizeFitsOnlyTexts();
    void zoomActsOnEveryDocumentWhileShiftIsHeld();
    void rulerAndGridReachEveryDocument();

private:
    MainWindow *makeWindow();
    QPointer<MainWindow> m_window;
    // What the action check found: actions that changed the document, and
    // actions that told why they did not.
    int m_acted = 0;
    int m_told = 0;
};

namespace {

QList<DrawView *> views(MainWindow *w)
{
    QList<DrawView *> result;
    for (QMdiSubWindow *window : w->mdiArea->subWindowList())
        result << qobject_cast<DrawView *>(window->widget());
    return result;
}

TestItem *addItem(DrawScene *scene, const QRect &rect, int z, const QString &type = QStringLiteral("Rectangle"),
                  int kind = 1)
{
    auto *item = new TestItem(QRect(QPoint(0, 0), rect.size()), type, kind);
    item->setObjectName(QStringLiteral("Item %1").arg(z + 1));
    scene->addItem(item);
    item->setItemPos(QRectF(rect).center());
    item->normalizeGeometry();
    item->setZValue(z);
    return item;
}

// The clones pasted last: the selection after a paste.
QList<QPointF> selectedPositions(DrawScene *scene)
{
    QList<QPointF> positions;
    for (QGraphicsItem *item : scene->orderedSelectedItems(Qt::AscendingOrder))
        positions << item->pos();
    return positions;
}

// Positions go through stored tenths of a millimetre, so they match to a
// hundredth of a pixel.
bool samePositions(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (qAbs(a.at(i).x() - b.at(i).x()) > 0.01 || qAbs(a.at(i).y() - b.at(i).y()) > 0.01)
            return false;
    }
    return true;
}

QList<QPointF> shifted(const QList<QPointF> &points, double by)
{
    QList<QPointF> result;
    for (const QPointF &p : points)
        result << p + QPointF(by, by);
    return result;
}

} // namespace

void TestMainWindowEditing::init()
{
    DrawTool::currentShape = DrawTool::SelectShape;
    QGuiApplication::clipboard()->clear();
}

void TestMainWindowEditing::cleanup()
{
    if (m_window) {
        for (DrawView *view : views(m_window))
            view->undoStack()->setClean();
        delete m_window;
    }
    QGuiApplication::clipboard()->clear();
}

void TestMainWindowEditing::cleanupTestCase()
{
    if (m_acted + m_told > 0)
        qInfo("action check: %d enabled actions changed the document by one step, %d told why they did not",
              m_acted, m_told);
}

MainWindow *TestMainWindowEditing::makeWindow()
{
    m_window = new MainWindow(nullptr, nullptr);
    m_window->applyPermissions({}, {}, {}, {}, false);
    return m_window;
}

void TestMainWindowEditing::copyThenPastesLandAtGrowingOffsets()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    TestItem *a = addItem(scene, QRect(100, 100, 80, 40), 0);
    TestItem *b = addItem(scene, QRect(300, 200, 60, 60), 1);
    const QList<QPointF> copied = {a->pos(), b->pos()};
    a->setSelected(true);
    b->setSelected(true);
    w->updateActions();

    w->on_copy();
    QCOMPARE(w->pasteOffset, 0);
    QVERIFY(w->pasteAct->isEnabled());
    QVERIFY(w->findChild<QRibbonSection *>(QStringLiteral("s2_2"))->button(QStringLiteral("pasteAct"))->isEnabled());

    QUndoStack *stack = view->undoStack();
    for (int n = 1; n <= 3; ++n) {
        w->on_paste();
        QCOMPARE(w->pasteOffset, 10 * n);
        // Only the new clones are selected, in their copied order.
        QVERIFY(samePositions(selectedPositions(scene), shifted(copied, 10 * n)));
        QVERIFY(!a->isSelected() && !b->isSelected());
        // Each paste is one step, however many items it brings.
        QCOMPARE(stack->count(), n);
        QVERIFY(view->isModified());
    }
    QCOMPARE(scene->layerItems().size(), 8);
    QCOMPARE(a->pos(), copied.at(0));

    // Undoing the pastes takes exactly their items away and leaves the
    // document as it was.
    for (int n = 0; n < 3; ++n)
        w->undoGroup->undo();
    QCOMPARE(scene->layerItems().size(), 2);
    QVERIFY(stack->isClean());
    QVERIFY(!view->isModified());
}

void TestMainWindowEditing::cutContinuesTheOffsetAndDuplicateRestarts()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    TestItem *a = addItem(scene, QRect(100, 100, 80, 40), 0);
    const QPointF origin = a->pos();
    a->setSelected(true);
    w->updateActions();
    w->on_copy();
    w->on_paste();
    w->on_paste();
    QVERIFY(samePositions(selectedPositions(scene), QList<QPointF>{origin + QPointF(20, 20)}));

    // Cutting the last clone keeps the offset: the next paste lands further on.
    w->updateActions();
    w->on_cut();
    QCOMPARE(w->pasteOffset, 20);
    QCOMPARE(scene->layerItems().size(), 2);
    w->on_paste();
    QVERIFY(samePositions(selectedPositions(scene), QList<QPointF>{origin + QPointF(50, 50)}));

    // Duplicate copies afresh: 10 away, and a further paste 20 away.
    scene->clearSelection();
    a->setSelected(true);
    w->updateActions();
    w->duplicateAct->trigger();
    QVERIFY(samePositions(selectedPositions(scene), QList<QPointF>{origin + QPointF(10, 10)}));
    w->on_paste();
    QVERIFY(samePositions(selectedPositions(scene), QList<QPointF>{origin + QPointF(20, 20)}));
}

void TestMainWindowEditing::lockedItemsAndGroupsAreNeverPasted()
{
    MainWindow *w = makeWindow();
    DrawScene *scene = w->activeMdiChild()->frontScene();
    QUndoStack *stack = w->activeMdiChild()->undoStack();
    TestItem *plain = addItem(scene, QRect(100, 100, 80, 40), 0);
    TestItem *locked = addItem(scene, QRect(300, 100, 80, 40), 1);
    locked->setItemLock(true);
    TestItem *m1 = addItem(scene, QRect(100, 300, 80, 40), 2);
    TestItem *m2 = addItem(scene, QRect(300, 300, 80, 40), 3);
    GraphicsItemGroup *group = scene->createGroup({m1, m2}, true);

    plain->setSelected(true);
    locked->setSelected(true);
    group->setSelected(true);
    w->updateActions();
    w->on_copy();
    const auto *payload = qobject_cast<const ShapeMimeData *>(QGuiApplication::clipboard()->mimeData());
    QVERIFY(payload);
    QCOMPARE(payload->items().size(), 3);

    w->on_paste();
    QVERIFY(samePositions(selectedPositions(scene), QList<QPointF>{plain->pos() + QPointF(10, 10)}));
    QCOMPARE(stack->count(), 1);

    // A selection of groups only is not copied, and the operator is told
    // why: the clipboard keeps what it held.
    scene->clearSelection();
    group->setSelected(true);
    w->updateActions();
    UiPrompt::clearHistory();
    w->on_copy();
    QCOMPARE(UiPrompt::history().size(), 1);
    QCOMPARE(qobject_cast<const ShapeMimeData *>(QGuiApplication::clipboard()->mimeData()), payload);
    QCOMPARE(w->pasteOffset, 10);
    QVERIFY(group->isSelected());
    QCOMPARE(stack->count(), 1);
}

// Paste and Duplicate hold pictures to the document file's limit as every
// placing does: what would take the document past it is told and not
// pasted, and nothing changes; another document takes what fits.
void TestMainWindowEditing::picturesPastTheFileLimitAreNotPasted()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    // Two pictures of 31 MiB whose bytes do not pack.
    const QString folder = TestHarness::makeFolder(QStringLiteral("pastelimit"));
    for (int i = 0; i < 2; ++i) {
        const QString path = folder + QStringLiteral("/picture%1.png").arg(i);
        QVERIFY(PictureFiles::writeUnpacking(path, 31LL * 1024 * 1024, quint32(i + 1)));
        QByteArray bytes;
        const QImage read = PictureData::readImageFile(path, &bytes);
        QVERIFY(!read.isNull());
        auto *picture = new GraphicsPixmapItem(QRect(0, 0, 100, 100));
        scene->addItem(picture);
        picture->setImageFile(path, read, bytes);
        picture->setItemPos(QPointF(100 + 200 * i, 200));
        picture->setSelected(true);
    }
    TestItem *plain = addItem(scene, QRect(100, 400, 80, 40), 2);
    w->updateActions();
    QUndoStack *stack = view->undoStack();
    const int items = scene->items().size();

    // Four would take more than 124 MiB: neither Duplicate nor Paste brings
    // them.
    UiPrompt::clearHistory();
    w->duplicateAct->trigger();
    w->on_paste();
    QCOMPARE(UiPrompt::history().size(), 2);
    // Each says what is not done, and the room the pictures would take.
    for (int i = 0; i < 2; ++i) {
        const QString told = UiPrompt::history().at(i).text;
        QVERIFY2(told.startsWith(i == 0 ? "The items are not duplicated:\n" : "The items are not pasted:\n"),
                 qPrintable(told));
        QVERIFY2(told.contains("The document's pictures would take 125.") && told.contains("a card document file "
                                                                                          "takes at most 64 MiB."),
                 qPrintable(told));
    }
    QCOMPARE(scene->items().size(), items);
    QCOMPARE(stack->count(), 0);
    QCOMPARE(scene->selectedItems().size(), 2);
    QCOMPARE(w->pasteOffset, 0);

    // Without pictures the copy pastes; another document takes the two.
    scene->clearSelection();
    plain->setSelected(true);
    w->updateActions();
    w->duplicateAct->trigger();
    QCOMPARE(stack->count(), 1);
    scene->clearSelection();
    for (QGraphicsItem *item : scene->items()) {
        if (qobject_cast<GraphicsPixmapItem *>(ItemOps::object(item)))
            item->setSelected(true);
    }
    w->updateActions();
    w->on_copy();
    w->newFile();
    DrawView *other = w->activeMdiChild();
    QVERIFY(other != view);
    UiPrompt::clearHistory();
    w->on_paste();
    QCOMPARE(other->undoStack()->count(), 1);
    QCOMPARE(other->frontScene()->selectedItems().size(), 2);
    QVERIFY(UiPrompt::history().isEmpty());
    w->on_paste();
    QCOMPARE(other->undoStack()->count(), 1);
    QCOMPARE(UiPrompt::history().size(), 1);
}

void TestMainWindowEditing::pasteTargetsTheActiveDocument()
{
    MainWindow *w = makeWindow();
    DrawView *first = w->activeMdiChild();
    TestItem *a = addItem(first->frontScene(), QRect(100, 100, 80, 40), 0);
    a->setSelected(true);
    w->updateActions();
    w->on_copy();

    // The payload outlives the side it came from: the back side of another
    // document takes clones at the copied place plus the offset.
    w->newFile();
    DrawView *second = w->activeMdiChild();
    QVERIFY(second != first);
    w->backSideAct->trigger();
    QCOMPARE(second->cardSide(), 2);
    w->on_paste();
    DrawScene *back = second->backScene();
    QVERIFY(samePositions(selectedPositions(back), QList<QPointF>{a->pos() + QPointF(10, 10)}));
    QCOMPARE(first->frontScene()->layerItems().size(), 1);
    QCOMPARE(first->undoStack()->count(), 0);
    // Side change and paste, on the second document only.
    QCOMPARE(second->undoStack()->count(), 2);

    // Without a card payload there is nothing to paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    QVERIFY(!w->pasteAct->isEnabled());
    w->on_paste();
    QCOMPARE(second->undoStack()->count(), 2);
}

void TestMainWindowEditing::keyboardCommandsNeedTheirAction()
{
    MainWindow *w = makeWindow();
    DrawScene *scene = w->activeMdiChild()->frontScene();
    TestItem *a = addItem(scene, QRect(100, 100, 80, 40), 0);
    a->setSelected(true);

    // The selection-bound actions are still off until the next refresh.
    for (QAction *action : {w->copyAct, w->cutAct, w->deleteAct})
        w->enableAction(action, false);
    w->on_copy();
    w->on_cut();
    w->deleteItem();
    QVERIFY(!QGuiApplication::clipboard()->mimeData() || !qobject_cast<const ShapeMimeData *>(QGuiApplication::clipboard()->mimeData()));
    QCOMPARE(scene->layerItems().size(), 1);

    // A denied command stays off through the refresh and its key.
    w->applyPermissions({QStringLiteral("deleteAct")}, {}, {}, {}, true);
    w->updateActions();
    QVERIFY(w->copyAct->isEnabled());
    QVERIFY(!w->deleteAct->isEnabled());
    QTest::keyClick(w, Qt::Key_Delete);
    QCOMPARE(scene->layerItems().size(), 1);
    QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(qobject_cast<const ShapeMimeData *>(QGuiApplication::clipboard()->mimeData()));
}

void TestMainWindowEditing::deleteRemovesUnlockedItems()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    TestItem *a = addItem(scene, QRect(100, 100, 80, 40), 0);
    TestItem *locked = addItem(scene, QRect(300, 100, 80, 40), 1);
    locked->setItemLock(true);

    // Only locked items selected: nothing changes and nothing is recorded;
    // the operator is told why.
    locked->setSelected(true);
    w->updateActions();
    UiPrompt::clearHistory();
    w->deleteItem();
    QCOMPARE(view->undoStack()->count(), 0);
    QVERIFY(!view->isModified());
    QCOMPARE(UiPrompt::history().size(), 1);

    w->on_selectAll();
    QVERIFY(a->isSelected() && locked->isSelected());
    QVERIFY(!view->isModified());
    w->updateActions();
    w->deleteItem();
    QCOMPARE(scene->layerItems(), QList<QGraphicsItem *>{locked});
    QCOMPARE(w->layerPanel->count(), 1);
    QVERIFY(view->isModified());
    w->undoGroup->undo();
    QCOMPARE(scene->layerItems().size(), 2);
    QVERIFY(!view->isModified());
}

void TestMainWindowEditing::windowOperationsMatchTheSceneAndUndoRestoresTheDocument()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    const QList<QRect> rects = {QRect(60, 80, 120, 50), QRect(250, 140, 90, 90), QRect(420, 60, 150, 40)};
    for (int i = 0; i < rects.size(); ++i)
        addItem(scene, rects.at(i), i)->setSelected(true);
    const QByteArray original = view->documentXml();

    struct Step
    {
        QAction *action;
        std::function<void(DrawScene *)> sceneOp;
    };
    // Each command from the window is one step whose undo restores the
    // document exactly, and it leaves the document as the scene's own
    // operation does.
    QUndoStack *stack = view->undoStack();
    auto check = [&](const QList<Step> &steps) {
        for (const Step &step : steps) {
            const QByteArray nameBytes = step.action->objectName().toLatin1();
            const char *name = nameBytes.constData();
            const QByteArray before = view->documentXml();
            const int count = stack->count();
            w->updateActions();
            QVERIFY2(step.action->isEnabled(), name);
            step.action->trigger();
            QCOMPARE(stack->count(), count + 1);
            const QByteArray byWindow = view->documentXml();
            QVERIFY2(byWindow != before, name);
            w->undo();
            QVERIFY2(view->documentXml() == before, name);
            step.sceneOp(scene);
            QVERIFY2(view->documentXml() == byWindow, name);
        }
    };
    check({
        {w->upAct, [](DrawScene *s) { s->alignItems(0); }},
        {w->hCenterAct, [](DrawScene *s) { s->alignItems(1); }},
        {w->rightAct, [](DrawScene *s) { s->alignItems(5); }},
        {w->horzAct, [](DrawScene *s) { s->alignItems(7); }},
        {w->vertAct, [](DrawScene *s) { s->alignItems(8); }},
        {w->downAct, [](DrawScene *s) { s->alignItems(3); }},
        {w->vCenterAct, [](DrawScene *s) { s->alignItems(2); }},
        {w->leftAct, [](DrawScene *s) { s->alignItems(4); }},
        {w->widthAct, [](DrawScene *s) { s->alignItems(9); }},
        {w->heightAct, [](DrawScene *s) { s->alignItems(10); }},
    });
    // Size both ways after the items differ again.
    scene->clearSelection();
    scene->layerItems().at(0)->setSelected(true);
    check({{w->fitToCardAct, [](DrawScene *s) { s->fitToCard(); }}});
    for (QGraphicsItem *item : scene->layerItems())
        item->setSelected(true);
    check({{w->allAct, [](DrawScene *s) { s->alignItems(11); }}});

    // Stacking: one item moved through the order.
    scene->clearSelection();
    scene->layerItems().at(1)->setSelected(true);
    check({
        {w->bringToFrontAct, [](DrawScene *s) { s->bringToFront(); }},
        {w->sendToBackAct, [](DrawScene *s) { s->sendToBack(); }},
        {w->bringForwardAct, [](DrawScene *s) { s->bringForward(); }},
        {w->sendBackwardAct, [](DrawScene *s) { s->sendBackward(); }},
    });
    QVERIFY(view->isModified());

    while (stack->canUndo())
        w->undo();
    QCOMPARE(view->documentXml(), original);
    QVERIFY(!view->isModified());
}

void TestMainWindowEditing::groupAndUngroupAreOneStepEach()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    TestItem *a = addItem(scene, QRect(100, 100, 80, 40), 0);
    TestItem *b = addItem(scene, QRect(300, 200, 60, 60), 1);
    TestItem *c = addItem(scene, QRect(500, 300, 40, 40), 2);
    const QByteArray original = view->documentXml();

    w->on_group_triggered();
    QCOMPARE(view->undoStack()->count(), 0);

    a->setSelected(true);
    b->setSelected(true);
    w->on_group_triggered();
    QCOMPARE(view->undoStack()->count(), 1);
    auto *group = dynamic_cast<GraphicsItemGroup *>(a->parentItem());
    QVERIFY(group);
    QCOMPARE(b->parentItem(), group);
    QVERIFY(view->isModified());

    // Ungrouping needs a group first in the selection; a plain item there
    // is told so.
    scene->clearSelection();
    w->on_unGroup_triggered();
    QCOMPARE(view->undoStack()->count(), 1);
    c->setSelected(true);
    UiPrompt::clearHistory();
    w->on_unGroup_triggered();
    QCOMPARE(view->undoStack()->count(), 1);
    QCOMPARE(UiPrompt::history().size(), 1);
    c->setSelected(false);
    group->setSelected(true);
    w->on_unGroup_triggered();
    QCOMPARE(view->undoStack()->count(), 2);
    QVERIFY(!a->parentItem() && !b->parentItem());

    w->undo();
    QCOMPARE(a->parentItem(), b->parentItem());
    QVERIFY(a->parentItem());
    w->undo();
    QVERIFY(!a->parentItem());
    QCOMPARE(view->documentXml(), original);
    w->redo();
    QVERIFY(a->parentItem());
}

void TestMainWindowEditing::newGroupIsNamedAndKeepsItsName()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    TestItem *a = addItem(scene, QRect(100, 100, 80, 40), 0);
    TestItem *b = addItem(scene, QRect(300, 200, 60, 60), 1);
    a->setSelected(true);
    b->setSelected(true);
    w->updateActions();
    w->groupAct->trigger();
    auto *group = dynamic_cast<GraphicsItemGroup *>(a->parentItem());
    QVERIFY(group);
    const QString name = group->objectName();
    QVERIFY(!name.isEmpty());
    QVERIFY(name != a->objectName() && name != b->objectName());
    // Undone and done again, it keeps its name.
    w->undo();
    w->redo();
    QCOMPARE(group->objectName(), name);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grouped.tmb"));
    QVERIFY(view->saveFile(path));
    QVERIFY(view->documentXml().contains(QStringLiteral("ObjectName=\"%1\"").arg(name).toUtf8()));
    w->newFile();
    DrawView *again = w->activeMdiChild();
    QVERIFY(again != view);
    QVERIFY(again->loadFile(path));
    QStringList names;
    for (QGraphicsItem *item : again->frontScene()->items()) {
        if (auto *read = dynamic_cast<GraphicsItemGroup *>(item))
            names << read->objectName();
    }
    QCOMPARE(names, QStringList{name});
}

namespace {

// A plain item of the side, w x h pixels at (x, y).
GraphicsRectItem *plainItem(DrawScene *scene, const QRectF &rect, const QString &name)
{
    auto *item = new GraphicsRectItem(QRect(0, 0, 10, 10), false);
    item->setObjectName(name);
    scene->addItem(item);
    item->m_width = rect.width();
    item->m_height = rect.height();
    item->updateSizeU();
    item->m_localRect = QRectF(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
    item->normalizeGeometry();
    item->setItemPos(rect.center());
    // On top of the items before it.
    item->setZValue(1e6);
    StackingOrder::number(StackingOrder::items(scene));
    return item;
}

// A rectangle drawn on the card; now and then one that shares its left and
// top edge and its size with the one before, so that an alignment may find
// the items in place already.
QRectF drawnRect(QRandomGenerator &random, const QRectF &before)
{
    if (!before.isNull() && random.bounded(3) == 0)
        return before.translated(0, 0);
    return QRectF(40 + random.bounded(700), 40 + random.bounded(400), 40 + random.bounded(200),
                  30 + random.bounded(120));
}

// The selection of a kind on a side of the active document (the back side
// for a magnetic track): plain items, groups, a nested group, a locked
// item, a text of the chip's UID, a magnetic track, a print block, a turned
// item, a text (fitted to its content or locked), in drawn places.
QList<QGraphicsItem *> selectionOf(MainWindow *w, const QString &selection, QRandomGenerator &random)
{
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    if (selection.contains(QLatin1String("track"))) {
        w->backSideAct->trigger();
        scene = view->backScene();
        scene->setMagCardType(DrawScene::LOCO);
    }
    QRectF last;
    auto next = [&] {
        last = drawnRect(random, last);
        return last;
    };
    plainItem(scene, next(), QStringLiteral("Bystander"));
    auto group = [&](const QString &name) {
        GraphicsItemGroup *made = scene->createGroup({plainItem(scene, next(), name + QStringLiteral(" a")),
                                                      plainItem(scene, next(), name + QStringLiteral(" b"))},
                                                     true);
        made->setObjectName(name);
        return made;
    };
    if (selection == QLatin1String("group"))
        return {group(QStringLiteral("G"))};
    if (selection == QLatin1String("nested group")) {
        GraphicsItemGroup *inner = group(QStringLiteral("G"));
        return {scene->createGroup({inner, plainItem(scene, next(), QStringLiteral("C"))}, true)};
    }
    if (selection == QLatin1String("two groups"))
        return {group(QStringLiteral("G")), group(QStringLiteral("H"))};
    if (selection == QLatin1String("group and plain item"))
        return {plainItem(scene, next(), QStringLiteral("P")), group(QStringLiteral("G"))};
    if (selection == QLatin1String("plain item and group"))
        return {group(QStringLiteral("G")), plainItem(scene, next(), QStringLiteral("P"))};
    if (selection == QLatin1String("chip-UID text and group")) {
        auto *text = new GraphicsSimpleTextItem(next().toRect(), QString(), false);
        text->setObjectName(QStringLiteral("UID"));
        scene->addItem(text);
        text->setTextSource(GraphicsItem::SmartCardUID);
        text->setZValue(1e6);
        StackingOrder::number(StackingOrder::items(scene));
        return {text, group(QStringLiteral("G"))};
    }
    if (selection == QLatin1String("locked and plain item")) {
        GraphicsRectItem *locked = plainItem(scene, next(), QStringLiteral("L"));
        locked->setItemLock(true);
        return {locked, plainItem(scene, next(), QStringLiteral("P"))};
    }
    if (selection == QLatin1String("plain and locked item")) {
        GraphicsRectItem *plain = plainItem(scene, next(), QStringLiteral("P"));
        GraphicsRectItem *locked = plainItem(scene, next(), QStringLiteral("L"));
        locked->setItemLock(true);
        return {plain, locked};
    }
    if (selection == QLatin1String("track and plain item")) {
        QGraphicsItem *track = nullptr;
        for (QGraphicsItem *item : scene->items()) {
            if (ItemOps::cardItem(item) && ItemOps::cardItem(item)->itemKind() == 6)
                track = item;
        }
        return {track, plainItem(scene, next(), QStringLiteral("P"))};
    }
    if (selection == QLatin1String("print block and plain item")) {
        auto *block = new GraphicsPrintBlockItem(next().toRect());
        block->setObjectName(QStringLiteral("B"));
        scene->addItem(block);
        return {block, plainItem(scene, next(), QStringLiteral("P"))};
    }
    if (selection == QLatin1String("turned and plain item")) {
        GraphicsRectItem *turned = plainItem(scene, next(), QStringLiteral("T"));
        turned->setAngle(30);
        return {turned, plainItem(scene, next(), QStringLiteral("P"))};
    }
    if (selection.endsWith(QLatin1String("text"))) {
        auto *text = new GraphicsSimpleTextItem(next().toRect(), QStringLiteral("Fit me"), false);
        text->setObjectName(QStringLiteral("T"));
        scene->addItem(text);
        text->normalizeGeometry();
        text->setZValue(1e6);
        StackingOrder::number(StackingOrder::items(scene));
        if (selection == QLatin1String("fitting text")) {
            // Fitted to its content once, as it is when next drawn.
            text->requestFitToContent();
            QImage screen(scene->sceneRect().size().toSize(), QImage::Format_ARGB32);
            QPainter painter(&screen);
            scene->render(&painter);
            painter.end();
            QCoreApplication::processEvents();
        }
        text->setItemLock(selection == QLatin1String("locked text"));
        return {text};
    }
    if (selection == QLatin1String("plain item"))
        return {plainItem(scene, next(), QStringLiteral("P"))};
    if (selection == QLatin1String("two plain items"))
        return {plainItem(scene, next(), QStringLiteral("P")), plainItem(scene, next(), QStringLiteral("Q"))};
    // Three plain items.
    return {plainItem(scene, next(), QStringLiteral("P")), plainItem(scene, next(), QStringLiteral("Q")),
            plainItem(scene, next(), QStringLiteral("R"))};
}

} // namespace

void TestMainWindowEditing::selectionsActOrSayWhy_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("action");
    // Every action that acts on the selected items (Copy with the Paste
    // after it; Delete by key too).
    const QStringList actions = {"copyAct", "cutAct", "deleteAct", "Delete key", "duplicateAct",
                                 "fitToCardAct", "bringToFrontAct", "sendToBackAct", "bringForwardAct",
                                 "sendBackwardAct", "leftAct", "hCenterAct", "rightAct", "vCenterAct",
                                 "upAct", "downAct", "heightAct", "widthAct", "allAct", "horzAct",
                                 "vertAct", "groupAct", "unGroupAct", "adjustToRealSize"};
    for (const char *selection :
         {"group", "nested group", "two groups", "group and plain item", "plain item and group",
          "chip-UID text and group", "locked and plain item", "plain and locked item", "track and plain item",
          "print block and plain item", "turned and plain item", "text", "fitting text", "locked text",
          "plain item", "two plain items", "three plain items"}) {
        for (const QString &action : actions)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(selection), action)))
                << QString::fromLatin1(selection) << action;
    }
}

// An action enabled for the selection changes the document by one undo
// step (which undo takes back exactly), or tells the operator why it does
// not; over every kind of selection, mixed ones included, with the items in
// drawn places (sometimes in line, so that an alignment finds them in
// place already).
void TestMainWindowEditing::selectionsActOrSayWhy()
{
    QFETCH(QString, selection);
    QFETCH(QString, action);
    QRandomGenerator random(quint32(qHash(selection + action)));
    MainWindow *w = makeWindow();
    for (int layout = 0; layout < 4; ++layout) {
        // Each layout in a document of its own.
        if (layout > 0)
            w->newFile();
        DrawView *view = w->activeMdiChild();
        const QList<QGraphicsItem *> chosen = selectionOf(w, selection, random);
        DrawScene *scene = view->currentScene();
        scene->clearSelection();
        for (QGraphicsItem *item : chosen)
            item->setSelected(true);
        QUndoStack *stack = view->undoStack();
        stack->clear();
        w->updateActions();

        const bool byKey = action == QLatin1String("Delete key");
        auto *act = w->findChild<QAction *>(byKey ? QStringLiteral("deleteAct") : action);
        QVERIFY(act);
        if (!act->isEnabled())
            continue;
        const QByteArray before = view->documentXml();
        UiPrompt::clearHistory();
        if (byKey)
            QTest::keyClick(w, Qt::Key_Delete);
        else
            act->trigger();
        // A copy is seen in what its paste brings.
        if (act == w->copyAct && UiPrompt::history().isEmpty()) {
            w->updateActions();
            QVERIFY2(w->pasteAct->isEnabled(), "copied, but nothing to paste");
            w->pasteAct->trigger();
        }
        // A fit to the content is measured when the text is next drawn on
        // the screen.
        if (act == w->adjustToRealSize) {
            QPixmap screen(scene->sceneRect().size().toSize());
            screen.fill(Qt::white);
            QPainter painter(&screen);
            scene->render(&painter);
            painter.end();
            QCoreApplication::processEvents();
        }
        const QList<UiPrompt::Request> prompts = UiPrompt::history();
        const QByteArray after = view->documentXml();

        const QString where = QStringLiteral("layout %1").arg(layout);
        if (!prompts.isEmpty()) {
            QVERIFY2(prompts.size() == 1, qPrintable(where));
            QVERIFY2(!prompts.first().text.isEmpty(), qPrintable(where));
            QVERIFY2(stack->count() == 0, qPrintable(where));
            QVERIFY2(after == before, qPrintable(where + QStringLiteral(": told why not, yet changed")));
            ++m_told;
        } else {
            QVERIFY2(after != before,
                     qPrintable(where + QStringLiteral(": enabled, yet the document is as it was and nothing was said")));
            QVERIFY2(stack->count() == 1, qPrintable(where));
            // Undo gives back every item and group as it was, in its place.
            stack->undo();
            QVERIFY2(view->documentXml() == before, qPrintable(where + QStringLiteral(": undone otherwise")));
            ++m_acted;
        }
    }
}

namespace {

QStringList stackingNames(DrawScene *scene)
{
    QStringList names;
    for (QGraphicsItem *item : StackingOrder::items(scene))
        names << ItemOps::object(item)->objectName();
    return names;
}

// The top-level elements of the front side of a saved document, topmost
// first, by name.
QStringList savedOrder(const QByteArray &xml)
{
    QStringList names;
    QXmlStreamReader reader(xml);
    int depth = 0;
    bool front = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (reader.name() == QLatin1String("Scene"))
                front = reader.attributes().value(QLatin1String("side")) == QLatin1String("1");
            else if (front && depth == 3)
                names.prepend(reader.attributes().value(QLatin1String("ObjectName")).toString());
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    return names;
}

QGraphicsItem *named(DrawScene *scene, const QString &name)
{
    for (QGraphicsItem *item : scene->items()) {
        if (QObject *object = ItemOps::object(item)) {
            if (object->objectName() == name)
                return item;
        }
    }
    return nullptr;
}

} // namespace

// In a reopened document of plain items and groups, a paste, Ctrl+G and a
// restacking leave every item and group where it stood, the new ones where
// they belong; saved and reopened, the order is the one shown; a delete,
// a grouping and an ungrouping undone give back the document as it was.
void TestMainWindowEditing::groupsKeepTheirPlaceInTheStackingOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stacked.tmb"));
    {
        CardDocument doc;
        DrawScene *side = doc.view->frontScene();
        plainItem(side, QRectF(60, 60, 120, 60), QStringLiteral("R"));
        plainItem(side, QRectF(200, 80, 100, 90), QStringLiteral("Item 5"));
        GraphicsItemGroup *group = side->createGroup({plainItem(side, QRectF(320, 200, 80, 40), QStringLiteral("M1")),
                                                      plainItem(side, QRectF(420, 260, 90, 50), QStringLiteral("M2"))},
                                                     true);
        group->setObjectName(QStringLiteral("G0"));
        auto *text = new GraphicsSimpleTextItem(QRect(500, 80, 200, 60), QStringLiteral("Name"), false);
        text->setObjectName(QStringLiteral("T"));
        side->addItem(text);
        text->setZValue(1e6);
        StackingOrder::number(StackingOrder::items(side));
        QVERIFY(doc.view->saveFile(path));
    }
    MainWindow *w = makeWindow();
    QVERIFY(w->loadFile(path, false));
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    QUndoStack *stack = view->undoStack();
    QCOMPARE(stackingNames(scene), QStringList({"T", "G0", "Item 5", "R"}));

    // Each step shows the order expected, saves it, and reopens in it.
    QList<QByteArray> documents{view->documentXml()};
    auto select = [&](const QStringList &names) {
        scene->clearSelection();
        for (const QString &name : names)
            named(scene, name)->setSelected(true);
        w->updateActions();
    };
    auto check = [&](const QStringList &expected, const char *step) {
        QVERIFY2(stackingNames(scene) == expected,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step), stackingNames(scene).join(", "))));
        const QByteArray xml = view->documentXml();
        QVERIFY2(savedOrder(xml) == expected, step);
        CardDocument again;
        QXmlStreamReader reader(xml);
        QVERIFY(again.view->readDocument(&reader));
        QVERIFY2(stackingNames(again.view->frontScene()) == expected, step);
        QVERIFY2(again.view->documentXml() == xml, step);
    };

    select({"Item 5"});
    w->copyAct->trigger();
    w->updateActions();
    w->pasteAct->trigger();
    QCOMPARE(scene->selectedItems().size(), 1);
    const QString pasted = ItemOps::object(scene->selectedItems().constFirst())->objectName();
    check({pasted, "T", "G0", "Item 5", "R"}, "paste");
    documents << view->documentXml();

    select({"Item 5", "T"});
    w->groupAct->trigger();
    const QString made = ItemOps::object(named(scene, "T")->parentItem())->objectName();
    check({pasted, made, "G0", "R"}, "Ctrl+G");
    documents << view->documentXml();

    select({pasted});
    w->sendToBackAct->trigger();
    check({made, "G0", "R", pasted}, "send to back");
    documents << view->documentXml();

    QCOMPARE(stack->count(), 3);
    for (int i = 2; i >= 0; --i) {
        w->undo();
        QCOMPARE(view->documentXml(), documents.at(i));
    }
    for (int i = 1; i <= 3; ++i) {
        w->redo();
        QCOMPARE(view->documentXml(), documents.at(i));
    }

    // A lone text deleted, a group and a plain item grouped, a group
    // ungrouped: each undone gives back the document as it was.
    select({made});
    w->unGroupAct->trigger();
    check({"T", "Item 5", "G0", "R", pasted}, "ungroup");
    const QByteArray start = view->documentXml();
    select({"T"});
    w->deleteAct->trigger();
    check({"Item 5", "G0", "R", pasted}, "delete");
    w->undo();
    QCOMPARE(view->documentXml(), start);
    select({"G0", "R"});
    w->groupAct->trigger();
    const QString outer = ItemOps::object(named(scene, "R")->parentItem())->objectName();
    check({"T", "Item 5", outer, pasted}, "Ctrl+G over a group and a plain item");
    w->undo();
    QCOMPARE(view->documentXml(), start);
    select({"G0"});
    w->unGroupAct->trigger();
    check({"T", "Item 5", "M2", "M1", "R", pasted}, "ungroup of a group read");
    w->undo();
    QCOMPARE(view->documentXml(), start);
}

void TestMainWindowEditing::sceneNotificationsBecomeCommandsOfTheItemsDocument()
{
    MainWindow *w = makeWindow();
    DrawView *first = w->activeMdiChild();
    DrawScene *scene = first->frontScene();
    TestItem *a = addItem(scene, QRect(100, 100, 80, 40), 0);
    const QPointF start = a->pos();

    // A move the tool made: the command records it without repeating it.
    a->moveByOffset(30, 5);
    emit scene->itemMoved(a, QPointF(30, 5), false);
    QCOMPARE(a->pos(), start + QPointF(30, 5));
    QCOMPARE(first->undoStack()->count(), 1);
    w->undo();
    QCOMPARE(a->pos(), start);

    // A rotation likewise.
    a->setRotation(90);
    emit scene->itemRotate(a, 0.0);
    QCOMPARE(a->rotation(), 90.0);
    w->undo();
    QCOMPARE(a->rotation(), 0.0);

    // A resize through a handle, recorded while the drag's reference holds.
    const QRectF before = a->mapRectToScene(a->localRect());
    a->resizeByHandle(5, 2, 2, a->oppositeHandlePos(5));
    emit scene->itemResize(a, 5, QPointF(2, 2));
    a->normalizeGeometry();
    QCOMPARE(a->mapRectToScene(a->localRect()).size(), before.size() * 2);
    QCOMPARE(first->undoStack()->count(), 1);
    w->undo();
    QCOMPARE(a->mapRectToScene(a->localRect()), before);

    // A new item on a side of a document that is not active goes on its own
    // document's stack and into the item list.
    w->newFile();
    DrawView *second = w->activeMdiChild();
    QVERIFY(second != first);
    auto *added = new TestItem(QRect(10, 10, 50, 50));
    scene->addItem(added);
    emit scene->itemAdded(added);
    QCOMPARE(first->undoStack()->count(), 1);
    QCOMPARE(second->undoStack()->count(), 0);
    QVERIFY(!added->objectName().isEmpty());
    first->undoStack()->undo();
    QVERIFY(!added->scene());
    first->undoStack()->redo();
    QCOMPARE(added->scene(), scene);
}

void TestMainWindowEditing::sideChangeIsUndoableAndPanelsFollow()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    QUndoStack *stack = view->undoStack();

    // The side already shown: nothing recorded.
    w->frontSideAct->trigger();
    QCOMPARE(stack->count(), 0);

    w->backSideAct->trigger();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(view->cardSide(), 2);
    QCOMPARE(w->layerPanel->scene(), view->backScene());
    QVERIFY(w->backSideAct->isChecked());
    for (const char *section : {"s0_l", "s3_1"}) {
        auto *button = qobject_cast<QToolButton *>(
            w->findChild<QRibbonSection *>(QString::fromLatin1(section))->button(QStringLiteral("backSideAct")));
        QVERIFY2(button->isChecked(), section);
    }

    w->undo();
    QCOMPARE(view->cardSide(), 1);
    QVERIFY(w->frontSideAct->isChecked());
    QCOMPARE(w->layerPanel->scene(), view->frontScene());

    // Switching documents: the side commands and the item list follow the
    // side the other document shows.
    w->redo();
    w->newFile();
    QCOMPARE(w->layerPanel->scene(), w->activeMdiChild()->frontScene());
    QVERIFY(w->frontSideAct->isChecked());
    w->mdiArea->setActiveSubWindow(w->mdiArea->subWindowList().at(0));
    QCOMPARE(w->layerPanel->scene(), view->backScene());
    QVERIFY(w->backSideAct->isChecked());
}

// Showing a side is no change of the document: the back side and then the
// front again leave the history as it was, with a step to redo (which the
// switches keep, and Redo still gives) and without, the place it was saved
// at included; switches one after another are one step.
void TestMainWindowEditing::aSideShownBackIsNoStep()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    QUndoStack *stack = view->undoStack();
    TestItem *item = addItem(view->frontScene(), QRect(100, 100, 80, 40), 0);
    item->setSelected(true);
    w->updateActions();
    w->deleteAct->trigger();
    QCOMPARE(stack->count(), 1);
    const QByteArray deleted = view->documentXml();
    w->undo();
    stack->setClean();
    const QByteArray start = view->documentXml();

    w->backSideAct->trigger();
    QCOMPARE(view->cardSide(), 2);
    w->frontSideAct->trigger();
    QCOMPARE(view->cardSide(), 1);
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->index(), 0);
    QVERIFY(stack->isClean());
    QVERIFY(!view->isModified());
    QCOMPARE(view->documentXml(), start);
    w->redo();
    QCOMPARE(view->documentXml(), deleted);

    // Without steps to redo: one step for switches one after another, none
    // once they came back.
    w->backSideAct->trigger();
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->text(1), QStringLiteral("Back side"));
    w->frontSideAct->trigger();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->index(), 1);
    QCOMPARE(view->cardSide(), 1);
    w->backSideAct->trigger();
    w->frontSideAct->trigger();
    w->backSideAct->trigger();
    QCOMPARE(stack->count(), 2);
    w->undo();
    QCOMPARE(view->cardSide(), 1);
    QCOMPARE(view->documentXml(), deleted);
}

// A drag whose release never reaches the view (a box shown during it, the
// next move coming without the button, the next press) ends where the mouse
// last was, as one step: the item as the drag left it, nothing that the
// mouse does after it changes it, and undo gives the document back.
void TestMainWindowEditing::aDragWhoseReleaseNeverComesIsOneStep_data()
{
    QTest::addColumn<QString>("drag");
    QTest::addColumn<QString>("then");
    for (const char *drag : {"grip", "body", "two items", "turn"}) {
        for (const char *then : {"a box shown", "a move without the button", "the next press"})
            QTest::addRow("%s, %s", drag, then) << QString::fromLatin1(drag) << QString::fromLatin1(then);
    }
}

void TestMainWindowEditing::aDragWhoseReleaseNeverComesIsOneStep()
{
    QFETCH(QString, drag);
    QFETCH(QString, then);
    MainWindow *w = makeWindow();
    w->resize(1400, 1000);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    DrawView *view = w->activeMdiChild();
    if (QMdiSubWindow *sub = w->mdiArea->activeSubWindow())
        sub->showMaximized();
    view->resetTransform();
    DrawScene *scene = view->frontScene();
    QUndoStack *stack = view->undoStack();
    TestItem *a = addItem(scene, QRect(200, 150, 120, 60), 0);
    TestItem *b = addItem(scene, QRect(500, 300, 80, 40), 1);
    a->setSelected(true);
    if (drag == QLatin1String("two items"))
        b->setSelected(true);
    w->updateProperties();
    auto mouse = [view](QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPoint p = view->mapFromScene(at);
        QMouseEvent event(type, p, view->viewport()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    auto grip = [a](int id) {
        for (const SizeHandleRect *handle : a->m_handles) {
            if (handle->handleId() == id)
                return handle->scenePos();
        }
        return QPointF();
    };
    QPointF from = a->sceneBoundingRect().center();
    if (drag == QLatin1String("grip")) {
        from = grip(5);
    } else if (drag == QLatin1String("turn")) {
        from = grip(3);
        DrawTool::currentShape = DrawTool::RotateShape;
    }
    const QByteArray start = view->documentXml();
    mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPointF(30, 20), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPointF(45, 28), Qt::NoButton, Qt::LeftButton);
    const QByteArray dragged = view->documentXml();
    if (then == QLatin1String("a box shown")) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Shown during the drag"),
                        QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // What the drag did is a step before the box answers anything.
        QCOMPARE(stack->count(), 1);
        box.close();
    } else if (then == QLatin1String("a move without the button")) {
        mouse(QEvent::MouseMove, from + QPointF(60, 40), Qt::NoButton, Qt::NoButton);
    } else {
        const QPointF empty = scene->sceneRect().bottomRight() - QPointF(5, 5);
        mouse(QEvent::MouseMove, empty, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
    }
    QCOMPARE(stack->count(), 1);
    QVERIFY(view->isModified());
    const QByteArray ended = view->documentXml();
    QVERIFY(ended != start);
    if (drag != QLatin1String("turn"))
        QCOMPARE(ended, dragged);
    // The mouse goes on without a button: nothing changes any more.
    mouse(QEvent::MouseMove, from + QPointF(90, 70), Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseMove, from + QPointF(-40, 10), Qt::NoButton, Qt::NoButton);
    QCOMPARE(view->documentXml(), ended);
    QCOMPARE(stack->count(), 1);
    w->undo();
    QCOMPARE(view->documentXml(), start);
    w->redo();
    QCOMPARE(view->documentXml(), ended);
    DrawTool::currentShape = DrawTool::SelectShape;
}

void TestMainWindowEditing::layoutCommand()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    QCOMPARE(view->frontScene()->cardDirection(), DrawScene::Landscape);
    auto *button = qobject_cast<QToolButton *>(
        w->findChild<QRibbonSection *>(QStringLiteral("s3_2"))->button(QStringLiteral("layoutAct")));

    w->layoutAct->trigger(); // checks it
    QVERIFY(w->layoutAct->isChecked());
    QCOMPARE(view->frontScene()->cardDirection(), DrawScene::Portrait);
    QCOMPARE(view->backScene()->cardDirection(), DrawScene::Portrait);
    QCOMPARE(button->text(), QStringLiteral("Portrait"));
    QVERIFY(button->isChecked());
    QCOMPARE(view->undoStack()->count(), 1);
    QVERIFY(view->isModified());

    w->undo();
    QCOMPARE(view->frontScene()->cardDirection(), DrawScene::Landscape);
    QVERIFY(!w->layoutAct->isChecked());
    QCOMPARE(button->text(), QStringLiteral("Landscape"));
    QVERIFY(!view->isModified());
}

void TestMainWindowEditing::drawingTools_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("keepsSelection");
    const QList<QPair<const char *, int>> rows = {
        {"selectAct", 0},  {"rotateAct", 1},     {"lineAct", 2},     {"rectAct", 3},     {"roundRectAct", 4},
        {"ellipseAct", 5}, {"bezierAct", 6},     {"polygonAct", 7},  {"polylineAct", 8}, {"textAct", 9},
        {"imageAct", 10},  {"barcodeAct", 11},   {"barcode2DAct", 12}, {"arrowAct", 13}, {"dateAct", 14},
        {"pntblockAct", 16}, {"camAct", 17},
    };
    for (const auto &row : rows)
        QTest::newRow(row.first) << QString::fromLatin1(row.first) << row.second << (row.second <= 1);
}

void TestMainWindowEditing::drawingTools()
{
    QFETCH(QString, action);
    QFETCH(int, shape);
    QFETCH(bool, keepsSelection);
    MainWindow *w = makeWindow();
    DrawScene *scene = w->activeMdiChild()->frontScene();
    TestItem *a = addItem(scene, QRect(100, 100, 80, 40), 0);
    a->setSelected(true);
    DrawTool::currentShape = 3;

    QAction *tool = w->findChild<QAction *>(action);
    tool->trigger();
    QCOMPARE(DrawTool::currentShape, shape);
    QCOMPARE(a->isSelected(), keepsSelection);
    QVERIFY(tool->isChecked());

    // The periodic refresh keeps the checked tool in step with the shape.
    w->updateActions();
    QVERIFY(tool->isChecked());
    DrawTool::currentShape = DrawTool::SelectShape;
    w->updateActions();
    QVERIFY(w->selectAct->isChecked());
    if (tool != w->selectAct && tool != w->arrowAct)
        QVERIFY(!tool->isChecked());
    // So does the drawing page of the ribbon, once a tool has gone back to select.
    auto *tools = w->findChild<QRibbonSection *>(QStringLiteral("s4"));
    QVERIFY(qobject_cast<QAbstractButton *>(tools->button(QStringLiteral("selectAct")))->isChecked());
    if (auto *button = qobject_cast<QAbstractButton *>(tools->button(action)); button && tool != w->selectAct)
        QVERIFY(!button->isChecked());
}

// A polygon still being drawn ends as soon as another tool is chosen or
// another document becomes active, not only at the next click: it keeps the
// points clicked and is one step of its own document.
void TestMainWindowEditing::unfinishedDrawingEndsAtOnce_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("tool changes") << "tool";
    QTest::newRow("other document") << "document";
    QTest::newRow("its document closes") << "close";
}

void TestMainWindowEditing::unfinishedDrawingEndsAtOnce()
{
    QFETCH(QString, change);
    MainWindow *w = makeWindow();
    w->resize(1024, 768);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QMdiSubWindow *drawnIn = w->mdiArea->activeSubWindow();
    if (change == QLatin1String("close")) {
        // Another document to become active when this one closes.
        w->NewAct->trigger();
        w->mdiArea->setActiveSubWindow(drawnIn);
    }
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    auto mouse = [view](QEvent::Type type, const QPointF &scenePos, Qt::MouseButtons buttons) {
        const QPoint at = view->mapFromScene(scenePos);
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    w->polygonAct->trigger();
    const QList<QPointF> clicks{{100, 100}, {200, 120}, {220, 220}};
    for (const QPointF &p : clicks) {
        mouse(QEvent::MouseMove, p, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    mouse(QEvent::MouseMove, QPointF(300, 300), Qt::NoButton);
    QCOMPARE(view->undoStack()->count(), 0);

    if (change == QLatin1String("close")) {
        // The unfinished item goes with its document; the other one gets
        // nothing of it.
        DrawView *other = views(w).first() == view ? views(w).last() : views(w).first();
        w->closeAct->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(views(w), QList<DrawView *>{other});
        QCOMPARE(other->undoStack()->count(), 0);
        QVERIFY(other->frontScene()->topLevelItems().isEmpty());
        return;
    }
    if (change == QLatin1String("document"))
        w->NewAct->trigger();
    else
        w->rectAct->trigger();

    QCOMPARE(view->undoStack()->count(), 1);
    GraphicsPolygonItem *ended = nullptr;
    for (QGraphicsItem *item : scene->topLevelItems()) {
        if (item->type() == GraphicsItem::Type)
            ended = qobject_cast<GraphicsPolygonItem *>(static_cast<GraphicsItem *>(item));
    }
    QVERIFY(ended);
    QCOMPARE(ended->m_points.size(), clicks.size());
    // Each point where the click landed, on the view's whole pixels.
    for (int i = 0; i < clicks.size(); ++i) {
        const QPointF landed = view->mapToScene(view->mapFromScene(clicks.at(i)));
        QVERIFY(QLineF(ended->mapToScene(ended->m_points.at(i)), landed).length() < 0.5);
    }
}

void TestMainWindowEditing::cropPanelFollowsASinglePicture()
{
    MainWindow *w = makeWindow();
    DrawScene *scene = w->activeMdiChild()->frontScene();
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::red);
    auto *picture = new GraphicsPixmapItem(QRect(50, 50, 100, 80), pixmap);
    scene->addItem(picture);
    auto *text = new GraphicsSimpleTextItem(QRect(300, 50, 200, 60), QStringLiteral("Name"), false);
    scene->addItem(text);
    TestItem *rect = addItem(scene, QRect(300, 300, 80, 40), 2);

    picture->setSelected(true);
    QCOMPARE(w->cropPanel->pixmapItem(), picture);
    scene->clearSelection();
    QVERIFY(!w->cropPanel->pixmapItem());

    // A single item of another kind keeps the picture shown.
    picture->setSelected(true);
    scene->blockSignals(true);
    picture->setSelected(false);
    rect->setSelected(true);
    scene->blockSignals(false);
    w->itemSelected();
    QCOMPARE(w->cropPanel->pixmapItem(), picture);
    // Two items: emptied.
    text->setSelected(true);
    QVERIFY(!w->cropPanel->pixmapItem());
    // The item list mirrors the selection.
    QCOMPARE(w->layerPanel->selectedItems().size(), 2);
}

void TestMainWindowEditing::adjustToRealSizeFitsOnlyTexts()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    DrawScene *scene = view->frontScene();
    auto *text = new GraphicsSimpleTextItem(QRect(100, 100, 900, 300), QStringLiteral("Fit me"), false);
    scene->addItem(text);
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::red);
    auto *picture = new GraphicsPixmapItem(QRect(50, 500, 100, 80), pixmap);
    scene->addItem(picture);
    const QRectF pictureRect = picture->mapRectToScene(picture->localRect());
    const QRectF textRect = text->mapRectToScene(text->localRect());
    text->setSelected(true);
    picture->setSelected(true);

    w->on_rectfitContent();
    QVERIFY(text->fitRequested());
    QCOMPARE(view->undoStack()->count(), 0);
    // The fit is measured when the item is next painted and is recorded on
    // the item's document.
    QImage image(scene->sceneRect().size().toSize(), QImage::Format_ARGB32);
    QPainter painter(&image);
    scene->render(&painter);
    painter.end();
    QCoreApplication::processEvents();
    QCOMPARE(view->undoStack()->count(), 1);
    QVERIFY(text->mapRectToScene(text->localRect()).width() < textRect.width());
    QCOMPARE(picture->mapRectToScene(picture->localRect()), pictureRect);
    w->undo();
    QCOMPARE(text->mapRectToScene(text->localRect()), textRect);
}

void TestMainWindowEditing::zoomActsOnEveryDocumentWhileShiftIsHeld()
{
    MainWindow *w = makeWindow();
    w->newFile();
    DrawView *first = views(w).at(0);
    DrawView *second = views(w).at(1);
    const double z1 = first->zoomFactor();
    const double z2 = second->zoomFactor();

    w->zoomIn();
    QCOMPARE(first->zoomFactor(), z1);
    QVERIFY(second->zoomFactor() > z2);

    w->shiftHeld = true;
    w->zoomOut();
    w->shiftHeld = false;
    QVERIFY(first->zoomFactor() < z1);
    QVERIFY(qAbs(second->zoomFactor() - z2) < 1e-9);
}

void TestMainWindowEditing::rulerAndGridReachEveryDocument()
{
    MainWindow *w = makeWindow();
    w->newFile();
    const QList<DrawView *> all = views(w);
    QCOMPARE(all.size(), 2);

    w->rulerAct->trigger(); // unchecks
    for (DrawView *view : all)
        QVERIFY(view->horizontalRuler()->isHidden() && view->verticalRuler()->isHidden());
    w->rulerAct->trigger();
    for (DrawView *view : all)
        QVERIFY(!view->horizontalRuler()->isHidden());

    w->gridAct->trigger();
    for (DrawView *view : all)
        QVERIFY(!view->frontScene()->m_grid.showGrid());
    QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("ShowGrid")).toBool(), false);
    w->gridAct->trigger();
    QVERIFY(all.first()->backScene()->m_grid.showGrid());
    // Neither is a change of a document.
    for (DrawView *view : all)
        QCOMPARE(view->undoStack()->count(), 0);
}

TOMBRA_TEST_MAIN(TestMainWindowEditing)
#include "tst_mainwindow_editing.moc"
