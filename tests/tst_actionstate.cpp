#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/QRibbonSection.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsItemGroup.h"
#include "tst_itemfixture.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>

// The periodic refresh of the main window's action states.
class TestActionState : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void selectionRules_data();
    void selectionRules();
    void withoutADocument();
    void undoAndRedoFollowTheActiveStack();
    void deniedActionsStayOff();
    void deniedUndoStaysOffWhenTheHistoryGrows();

private:
    MainWindow *makeWindow(const QStringList &denied = {});
    QPointer<MainWindow> m_window;
};

namespace {

struct Edit : QUndoCommand
{
    Edit() : QUndoCommand(QStringLiteral("Edit")) {}
};

QWidget *buttonOf(MainWindow *w, const char *section, QAction *action)
{
    auto *s = w->findChild<QRibbonSection *>(QString::fromLatin1(section));
    return s ? s->button(action->objectName()) : nullptr;
}

enum Group { Clip, Stack, AlignRibbon, AlignOther, Distribute };

// Every selection-bound action with the ribbon sections its button is in.
QList<QPair<QAction *, QStringList>> actionsOf(MainWindow *w, Group group)
{
    switch (group) {
    case Clip:
        return {{w->copyAct, {"s2_2"}},
                {w->cutAct, {"s2_2"}},
                {w->deleteAct, {"s2_2"}},
                {w->duplicateAct, {"s2_2"}},
                {w->fitToCardAct, {"s2_2", "s0_e"}}};
    case Stack:
        return {{w->bringToFrontAct, {"s2_3"}},
                {w->sendToBackAct, {"s2_3"}},
                {w->bringForwardAct, {"s2_3"}},
                {w->sendBackwardAct, {"s2_3"}}};
    case AlignRibbon:
        return {{w->leftAct, {"s2_4"}}, {w->hCenterAct, {"s2_4"}}, {w->rightAct, {"s2_4"}}};
    case AlignOther:
        return {{w->vCenterAct, {}}, {w->upAct, {}},     {w->downAct, {}},
                {w->heightAct, {}},  {w->widthAct, {}}, {w->allAct, {}}};
    case Distribute:
        return {{w->horzAct, {}}, {w->vertAct, {}}};
    }
    return {};
}

} // namespace

void TestActionState::cleanup()
{
    if (m_window) {
        for (QMdiSubWindow *sub : m_window->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        delete m_window;
    }
}

MainWindow *TestActionState::makeWindow(const QStringList &denied)
{
    m_window = new MainWindow(nullptr, nullptr);
    m_window->applyPermissions(denied, {}, {}, {}, false);
    return m_window;
}

void TestActionState::selectionRules_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("clip");
    QTest::addColumn<bool>("stack");
    QTest::addColumn<bool>("align");
    QTest::addColumn<bool>("distribute");
    QTest::addColumn<bool>("groupable");
    QTest::newRow("none") << "" << false << false << false << false << false;
    QTest::newRow("one item") << "r" << true << true << false << false << false;
    QTest::newRow("two items") << "rr" << true << true << true << false << true;
    QTest::newRow("three items") << "rrr" << true << true << true << true << true;
    QTest::newRow("a group") << "g" << true << true << false << false << false;
    QTest::newRow("a group and an item") << "gr" << true << true << true << false << true;
    QTest::newRow("a print block") << "p" << true << false << false << false << false;
    QTest::newRow("items and a print block") << "rrp" << true << false << true << true << false;
    QTest::newRow("a magnetic track") << "m" << true << false << false << false << false;
    QTest::newRow("an item and a magnetic track") << "rm" << true << false << true << false << false;
    QTest::newRow("two magnetic tracks") << "mm" << true << false << true << false << false;
    QTest::newRow("a locked item") << "l" << true << true << false << false << false;
}

// r rectangle, g group of two rectangles, p print block, m magnetic track,
// l locked rectangle. Group is on only where it groups, and Ctrl+G (which
// may come before the next refresh) makes a group exactly then.
void TestActionState::selectionRules()
{
    QFETCH(QString, selection);
    QFETCH(bool, clip);
    QFETCH(bool, stack);
    QFETCH(bool, align);
    QFETCH(bool, distribute);
    QFETCH(bool, groupable);

    MainWindow *w = makeWindow();
    DrawScene *scene = w->activeMdiChild()->frontScene();
    // Something unselected is always there.
    scene->addItem(new TestItem(QRect(0, 0, 20, 20)));
    for (const QChar c : selection) {
        QGraphicsItem *item = nullptr;
        if (c == QLatin1Char('g')) {
            auto *a = new TestItem(QRect(0, 0, 20, 20));
            auto *b = new TestItem(QRect(0, 0, 30, 30));
            scene->addItem(a);
            scene->addItem(b);
            item = scene->createGroup({a, b}, true);
        } else {
            const int kind = c == QLatin1Char('p') ? 7 : (c == QLatin1Char('m') ? 6 : 1);
            auto *card = new TestItem(QRect(0, 0, 40, 40), QStringLiteral("Rectangle"), kind);
            card->setItemLock(c == QLatin1Char('l'));
            scene->addItem(card);
            item = card;
        }
        item->setSelected(true);
    }
    QCOMPARE(scene->selectedItems().size(), selection.size());

    w->updateActions();
    const QList<QPair<Group, bool>> expected = {
        {Clip, clip}, {Stack, stack}, {AlignRibbon, align}, {AlignOther, align}, {Distribute, distribute}};
    for (const auto &group : expected) {
        for (const auto &entry : actionsOf(w, group.first)) {
            QAction *action = entry.first;
            QVERIFY2(action->isEnabled() == group.second, qPrintable(action->objectName()));
            for (const QString &section : entry.second) {
                QWidget *button = buttonOf(w, qPrintable(section), action);
                QVERIFY2(button && button->isEnabled() == group.second,
                         qPrintable(action->objectName() + QLatin1Char(' ') + section));
            }
        }
    }
    // A shown side always holds items of its own, so select all stays on.
    QVERIFY(w->selectAllAct->isEnabled());
    for (QAction *action : {w->SaveAct, w->textAct, w->zoomInAct, w->printAct})
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));

    QCOMPARE(w->groupAct->isEnabled(), groupable);
    const auto groups = [scene] {
        int n = 0;
        for (QGraphicsItem *item : scene->items())
            n += item->type() == GraphicsItemGroup::Type ? 1 : 0;
        return n;
    };
    const int groupsBefore = groups();
    const int steps = scene->undoStack()->count();
    UiPrompt::clearHistory();
    w->on_group_triggered();
    QCOMPARE(groups(), groupsBefore + (groupable ? 1 : 0));
    QCOMPARE(scene->undoStack()->count(), steps + (groupable ? 1 : 0));
    // Refused with a selection, it says why.
    QCOMPARE(UiPrompt::history().size(), !groupable && !selection.isEmpty() ? 1 : 0);
}

void TestActionState::withoutADocument()
{
    MainWindow *w = makeWindow();
    w->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w->activeMdiChild());
    w->updateActions();

    const QList<QAction *> off = {w->SaveAct, w->selectAct, w->lineAct, w->rectAct, w->textAct, w->pntblockAct,
                                  w->rotateAct, w->zoomInAct, w->zoomOutAct, w->printAct, w->undoAct,
                                  w->redoAct, w->selectAllAct, w->fitToCardAct, w->copyAct, w->cutAct,
                                  w->deleteAct, w->duplicateAct, w->bringToFrontAct, w->leftAct, w->upAct,
                                  w->horzAct};
    for (QAction *action : off)
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    for (const char *section : {"s0_f", "s1"})
        QVERIFY(!buttonOf(w, section, w->SaveAct)->isEnabled());
    for (const char *section : {"s6", "s0_p"})
        QVERIFY(!buttonOf(w, section, w->printAct)->isEnabled());
    QVERIFY(!buttonOf(w, "s4", w->textAct)->isEnabled());
    QVERIFY(!buttonOf(w, "s3", w->zoomInAct)->isEnabled());
    // Actions outside the refresh keep their state.
    QVERIFY(w->NewAct->isEnabled());
}

void TestActionState::undoAndRedoFollowTheActiveStack()
{
    MainWindow *w = makeWindow();
    w->newFile();
    DrawView *second = w->activeMdiChild();
    second->undoStack()->push(new Edit);
    w->updateActions();
    for (const char *section : {"s2_1", "s0_e"}) {
        QVERIFY(buttonOf(w, section, w->undoAct)->isEnabled());
        QVERIFY(!buttonOf(w, section, w->redoAct)->isEnabled());
    }
    w->undo();
    w->updateActions();
    for (const char *section : {"s2_1", "s0_e"}) {
        QVERIFY(!buttonOf(w, section, w->undoAct)->isEnabled());
        QVERIFY(buttonOf(w, section, w->redoAct)->isEnabled());
    }

    // The other document has no history.
    w->mdiArea->setActiveSubWindow(w->mdiArea->subWindowList().at(0));
    w->updateActions();
    QVERIFY(!w->undoAct->isEnabled());
    QVERIFY(!w->redoAct->isEnabled());
    QVERIFY(!buttonOf(w, "s2_1", w->redoAct)->isEnabled());
}

void TestActionState::deniedActionsStayOff()
{
    MainWindow *w = makeWindow({QStringLiteral("copyAct"), QStringLiteral("leftAct"), QStringLiteral("horzAct")});
    DrawScene *scene = w->activeMdiChild()->frontScene();
    for (int i = 0; i < 3; ++i) {
        auto *item = new TestItem(QRect(0, 0, 40, 40));
        scene->addItem(item);
        item->setSelected(true);
    }
    w->updateActions();
    QVERIFY(w->cutAct->isEnabled());
    QVERIFY(w->hCenterAct->isEnabled());
    QVERIFY(w->vertAct->isEnabled());
    for (QAction *action : {w->copyAct, w->leftAct, w->horzAct})
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    QVERIFY(!buttonOf(w, "s2_2", w->copyAct)->isEnabled());
    QVERIFY(!buttonOf(w, "s2_4", w->leftAct)->isEnabled());
}

void TestActionState::deniedUndoStaysOffWhenTheHistoryGrows()
{
    MainWindow *w = makeWindow({QStringLiteral("undoAct")});
    DrawView *view = w->activeMdiChild();
    view->undoStack()->push(new Edit);
    QVERIFY(!w->undoAct->isEnabled());
    w->updateActions();
    QVERIFY(!w->undoAct->isEnabled());
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->undoStack()->index(), 1);
    // Redo is not denied and follows the history.
    view->undoStack()->undo();
    QVERIFY(w->redoAct->isEnabled());
}

TOMBRA_TEST_MAIN(TestActionState)
#include "tst_actionstate.moc"
