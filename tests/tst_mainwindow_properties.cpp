#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/GraphicsTextItem.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include <QDockWidget>
#include <QPointer>
#include <QUndoStack>

// The property dock of the main window: it shows the active document's
// selection, edits land on that document's undo stack, and the permission
// steps reach the panel.
class TestMainWindowProperties : public QObject
{
    Q_OBJECT

    QPointer<MainWindow> m_window;

private slots:
    void init()
    {
        DrawTool::currentShape = DrawTool::SelectShape;
        m_window = new MainWindow(nullptr, nullptr);
        m_window->applyPermissions({}, {}, {}, {}, false);
    }

    void cleanup()
    {
        if (DrawView *view = m_window->activeMdiChild())
            view->undoStack()->setClean();
        delete m_window;
    }

    void dockShowsTheActiveSelection()
    {
        MainWindow *w = m_window;
        QVERIFY(w->propertyPanel);
        QCOMPARE(w->propertyDock->widget(), static_cast<QWidget *>(w->propertyPanel));
        DrawView *view = w->activeMdiChild();
        DrawScene *scene = view->currentScene();
        QCOMPARE(w->propertyPanel->shownKind(), 512); // the card of the new document

        auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false);
        scene->addItem(text);
        text->setSelected(true);
        QCOMPARE(w->propertyPanel->shownGroups(),
                 QStringList({"Basic", "Outline/Fill", "Source", "Text"}));
        QCOMPARE(view->undoStack()->count(), 0);

        // An edit is one step on the document's stack, and the panel follows
        // undo through the scene's notification.
        auto *opacity = static_cast<QtVariantProperty *>(w->propertyPanel->row("Basic", "opacity"));
        opacity->setValue(40);
        QCOMPARE(text->property("opacity").toInt(), 40);
        QCOMPARE(view->undoStack()->count(), 1);
        QCOMPARE(view->undoStack()->text(0), QString("Set Opacity"));
        view->undoStack()->undo();
        QCOMPARE(opacity->value().toInt(), text->property("opacity").toInt());
        QVERIFY(opacity->value().toInt() != 40);
    }

    void permissionsReachThePanel()
    {
        MainWindow *w = m_window;
        DrawScene *scene = w->activeMdiChild()->currentScene();
        auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false);
        scene->addItem(text);
        text->setSelected(true);
        w->applyPermissions({}, {"Basic"}, {}, {}, true);
        QVERIFY(!w->propertyPanel->row("Basic", "leftTop")->isEnabled());
        QVERIFY(w->propertyPanel->row("Text", "textcolor")->isEnabled());
        w->applyPermissions({}, {}, {}, {}, true);
        QVERIFY(w->propertyPanel->row("Basic", "leftTop")->isEnabled());
    }
};

TOMBRA_TEST_MAIN(TestMainWindowProperties)
#include "tst_mainwindow_properties.moc"
