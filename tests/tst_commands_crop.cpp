/*
 * Tests that crop-range changes of a picture item go through the undo stack as SetCropRectCommand
 * and ResizeShapeCommand. Each test builds a scene and a stack, changes the item's draw image
 * range itself before pushing a command, then undoes and redoes to check the range the command
 * restores. Crop steps pushed one after another for one item merge into one step, while a command
 * built from the scene snapshots the selected items.
 */
#include "support/TestHarness.h"

#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "editor/DrawScene.h"
#include "editor/ShapeCommands.h"

#include <QImage>
#include <QSignalSpy>
#include <QUndoStack>

#include "items/GraphicsPixmapItem.h"

// Crop ranges of pictures through the undo stack.
class TestCommandsCrop : public QObject
{
    Q_OBJECT

    static GraphicsPixmapItem *picture(DrawScene &scene)
    {
        // The 200x100 image fills a 100x50 rectangle, so a full crop range of (0,0,200,100) is in
        // image pixels, not item units.
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::red);
        auto *item = new GraphicsPixmapItem(QRect(0, 0, 100, 50), QPixmap::fromImage(image));
        item->normalizeGeometry();
        scene.addItem(item);
        return item;
    }

private slots:
    // Runs before each test, so every test starts with the same DocDpiX setting.
    void init() { AppSettings::setValue("Application", "DocDpiX", 300.0); }

    void cropDragIsOneStep()
    {
        DrawScene scene;
        QUndoStack stack;
        GraphicsPixmapItem *item = picture(scene);
        item->setDrawImageRange(QRectF(0, 0, 200, 100));
        QSignalSpy rects(AppEvent::instance(), &AppEvent::updateDrawRect);
        const QRectF start = item->drawImageRange();
        // Both pushes are for one item, so the stack keeps one command: its undo returns to the
        // first range and its text shows the last.
        for (const QRectF &r : {QRectF(10, 5, 150, 80), QRectF(20, 10, 120, 60)}) {
            const QRectF before = item->drawImageRange();
            item->setDrawImageRange(r);
            stack.push(new SetCropRectCommand(item, before, true));
        }
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.text(0), QString("Set Crop Range (20,10,120,60)"));
        QCOMPARE(rects.count(), 0); // already applied by the caller
        stack.undo();
        QCOMPARE(item->drawImageRange(), start);
        QCOMPARE(stack.text(0), QString("Set Crop Range (0,0,200,100)"));
        stack.redo();
        QCOMPARE(item->drawImageRange(), QRectF(20, 10, 120, 60));
        // Only the undo and the redo emit updateDrawRect, once each, giving 2.
        QCOMPARE(rects.count(), 2);
    }

    void selectionSnapshot()
    {
        DrawScene scene;
        QUndoStack stack;
        GraphicsPixmapItem *a = picture(scene);
        GraphicsPixmapItem *b = picture(scene);
        a->setDrawImageRange(QRectF(1, 2, 30, 40));
        b->setDrawImageRange(QRectF(5, 6, 70, 80));
        a->setSelected(true);
        b->setSelected(true);
        // The ranges of both selected items are taken at the push; undo and redo each overwrite
        // the later change to a.
        stack.push(new SetCropRectCommand(&scene, true));
        a->setDrawImageRange(QRectF(0, 0, 10, 10));
        stack.undo();
        QCOMPARE(a->drawImageRange(), QRectF(1, 2, 30, 40));
        a->setDrawImageRange(QRectF(0, 0, 10, 10));
        stack.redo();
        QCOMPARE(a->drawImageRange(), QRectF(1, 2, 30, 40));
        QCOMPARE(b->drawImageRange(), QRectF(5, 6, 70, 80));
        // Another selection is its own step.
        b->setSelected(false);
        stack.push(new SetCropRectCommand(&scene, true));
        QCOMPARE(stack.count(), 2);
    }

    void resizeCarriesTheCropRange()
    {
        DrawScene scene;
        QUndoStack stack;
        GraphicsPixmapItem *item = picture(scene);
        item->setDrawImageRange(QRectF(0, 0, 200, 100));
        const QRectF before = item->drawImageRange();
        // The resize by handle 5 and the new crop range are applied before the push; undo must
        // restore both the width of 100 and the earlier range.
        item->resizeByHandle(5, 2, 2, item->oppositeHandlePos(5));
        item->setDrawImageRange(QRectF(0, 0, 100, 50));
        stack.push(new ResizeShapeCommand(item, 5, QPointF(2, 2)));
        item->normalizeGeometry();
        stack.undo();
        QCOMPARE(item->drawImageRange(), before);
        QCOMPARE(item->m_width, 100.0);
        stack.redo();
        QCOMPARE(item->drawImageRange(), QRectF(0, 0, 100, 50));
    }
};

// Runs the slots above through the harness's main.
TOMBRA_TEST_MAIN(TestCommandsCrop)
#include "tst_commands_crop.moc"
