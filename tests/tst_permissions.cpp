#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "propertybrowser/QtProperty.h"
#include "propertypanel/PropertyController.h"
#include "users/CUserGroupDataBase.h"
#include "users/PermissionKeys.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QUndoStack>

#include <sodium.h>

// The lists of each built-in group, applied to the main window and reset.
class TestPermissions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        QFile::remove(CUserGroupDataBase::databasePath());
    }
    void cleanup()
    {
        for (MainWindow *w : {m_plain.data(), m_user.data()}) {
            if (!w)
                continue;
            for (QMdiSubWindow *sub : w->mdiArea->subWindowList()) {
                if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                    view->undoStack()->setClean();
            }
            delete w;
        }
        DrawTool::editingAllowed = true;
    }

    void eachGroupSeesItsListsDisabledUntilReset_data()
    {
        QTest::addColumn<QString>("user");
        for (const QString &user : CUserGroupDataBase::builtInUsers())
            QTest::newRow(qPrintable(user)) << user;
    }

    void eachGroupSeesItsListsDisabledUntilReset()
    {
        QFETCH(QString, user);
        CUserGroupDataBase store;
        QVERIFY(store.login(user, CUserGroupDataBase::initialPassword(user)));
        const QStringList actions = store.deniedMenuActions(user);
        const QStringList groups = store.deniedPropertyGroups(user);
        const QStringList docks = store.deniedDocks(user);
        const QStringList items = store.deniedDialogItems(user);

        m_plain = new MainWindow(nullptr, nullptr);
        m_plain->applyPermissions({}, {}, {}, {}, false);
        m_plain->updateActions();
        const QMap<QString, bool> baseline = actionStates(m_plain);

        m_user = new MainWindow(nullptr, nullptr);
        m_user->applyPermissions(actions, groups, docks, items, false);
        m_user->updateActions();
        const QMap<QString, bool> restricted = actionStates(m_user);
        for (auto it = baseline.cbegin(); it != baseline.cend(); ++it) {
            const bool denied = actions.contains(it.key());
            QVERIFY2(restricted.value(it.key()) == (it.value() && !denied), qPrintable(it.key()));
            for (QRibbonButton *button : buttonsOf(m_user, it.key())) {
                if (denied)
                    QVERIFY2(!button->isEnabled(), qPrintable(it.key()));
            }
        }
        QCOMPARE(m_user->deniedPropertyGroups, groups);
        // Every row of a denied group is off, whatever selection shows it;
        // the other groups keep what their own rules give.
        const QMap<QString, bool> plainRows = panelRows(m_plain);
        const QMap<QString, bool> userRows = panelRows(m_user);
        QCOMPARE(userRows.keys(), plainRows.keys());
        QSet<QString> lockedGroups;
        for (auto it = plainRows.cbegin(); it != plainRows.cend(); ++it) {
            const QString group = it.key().section(QLatin1Char('|'), 0, 0);
            if (groups.contains(group)) {
                QVERIFY2(!userRows.value(it.key()), qPrintable(it.key()));
                lockedGroups << group;
            } else {
                QVERIFY2(userRows.value(it.key()) == it.value(), qPrintable(it.key()));
            }
        }
        QCOMPARE(lockedGroups, QSet<QString>(groups.cbegin(), groups.cend()));
        QCOMPARE(DrawTool::editingAllowed, !groups.contains(QStringLiteral("Basic")));
        QCOMPARE(dockStates(m_user), expectedDocks(docks));
        QCOMPARE(m_user->activeMdiChild()->frontScene()->deniedActions(), items);
        QCOMPARE(m_user->activeMdiChild()->backScene()->deniedActions(), items);
        // A document opened later gets the dialog items too.
        m_user->newFile();
        QCOMPARE(m_user->activeMdiChild()->frontScene()->deniedActions(), items);

        // Reset: the next refresh (and, for Paste, the next document switch)
        // brings every action back to its own rule.
        m_user->applyPermissions({}, {}, {}, {}, true);
        m_user->newFile();
        m_user->updateActions();
        m_plain->newFile();
        m_plain->updateActions();
        QCOMPARE(actionStates(m_user), actionStates(m_plain));
        QCOMPARE(panelRows(m_user), panelRows(m_plain));
        QVERIFY(DrawTool::editingAllowed);
        QCOMPARE(dockStates(m_user), expectedDocks({}));
        QVERIFY(m_user->activeMdiChild()->frontScene()->deniedActions().isEmpty());
        for (QRibbonButton *button : allButtons(m_user))
            QVERIFY2(button->isEnabled() == button->action()->isEnabled(),
                     qPrintable(button->action()->objectName()));
    }

    void aSecondListReplacesTheFirst()
    {
        m_user = new MainWindow(nullptr, nullptr);
        m_user->applyPermissions({QStringLiteral("helpAct"), QStringLiteral("aboutAct"), QStringLiteral("languageBtn")},
                                 {QStringLiteral("Basic")}, {QStringLiteral("ItemList")}, {}, false);
        QVERIFY(!m_user->helpAct->isEnabled());
        QVERIFY(!m_user->m_languageButton->isEnabled());
        QVERIFY(!DrawTool::editingAllowed);

        m_user->applyPermissions({QStringLiteral("aboutAct"), QStringLiteral("cascadeAct")}, {},
                                 {QStringLiteral("ImageCrop")}, {}, true);
        QVERIFY(m_user->helpAct->isEnabled());
        QVERIFY(m_user->m_languageButton->isEnabled());
        QVERIFY(!m_user->aboutAct->isEnabled());
        QVERIFY(!m_user->cascadeAct->isEnabled());
        QVERIFY(DrawTool::editingAllowed);
        QVERIFY(m_user->itemListDock->isEnabled());
        QVERIFY(!m_user->imageCropDock->isEnabled());
    }

private:
    // Enabled state of every action a permission key can name.
    static QMap<QString, bool> actionStates(MainWindow *w)
    {
        QMap<QString, bool> states;
        for (const QString &name : PermissionKeys::keyMaps().menuActions) {
            if (QAction *action = w->findChild<QAction *>(name))
                states.insert(name, action->isEnabled());
        }
        return states;
    }

    // Ribbon buttons made from actions (the button class has no meta-object
    // of its own, so the sections are asked).
    static QList<QRibbonButton *> allButtons(MainWindow *w)
    {
        QList<QRibbonButton *> buttons;
        for (QRibbonSection *section : w->findChildren<QRibbonSection *>()) {
            for (int i = 0; i < section->buttonCount(); ++i) {
                auto *button = dynamic_cast<QRibbonButton *>(section->buttonAt(i));
                if (button && button->action())
                    buttons << button;
            }
        }
        return buttons;
    }

    static QList<QRibbonButton *> buttonsOf(MainWindow *w, const QString &action)
    {
        QList<QRibbonButton *> buttons;
        for (QRibbonButton *button : allButtons(w)) {
            if (button->action()->objectName() == action)
                buttons << button;
        }
        return buttons;
    }

    // Enabled state of every row of the property panel, keyed
    // "group|row|selection",
    // for the card and for one item of each kind that shows the other
    // groups. The items are taken away again.
    static QMap<QString, bool> panelRows(MainWindow *w)
    {
        QMap<QString, bool> rows;
        DrawScene *scene = w->activeMdiChild()->currentScene();
        const QList<QGraphicsItem *> items{new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false),
                                           new GraphicsPixmapItem(QRect(0, 0, 100, 100)),
                                           new GraphicsBarCodeItem(QRect(0, 0, 200, 100), false),
                                           new GraphicsBarCodeItem(QRect(0, 0, 200, 100), true)};
        for (QGraphicsItem *item : items)
            scene->addItem(item);
        QList<QGraphicsItem *> selections{nullptr};
        selections += items;
        for (int n = 0; n < selections.size(); ++n) {
            QGraphicsItem *selected = selections.at(n);
            scene->clearSelection();
            if (selected)
                selected->setSelected(true);
            for (const QString &group : w->propertyPanel->shownGroups()) {
                if (QtProperty *g = w->propertyPanel->groupProperty(group)) {
                    for (QtProperty *row : g->subProperties())
                        rows.insert(QStringLiteral("%1|%2|%3").arg(group, row->propertyName()).arg(n),
                                    row->isEnabled());
                }
            }
        }
        scene->clearSelection();
        for (QGraphicsItem *item : items) {
            scene->removeItem(item);
            delete item;
        }
        return rows;
    }

    static QList<bool> dockStates(MainWindow *w)
    {
        return {w->itemListDock->isEnabled(), w->imageCropDock->isEnabled(), w->alignToolBar->isEnabled(),
                w->databaseDock->isEnabled()};
    }

    static QList<bool> expectedDocks(const QStringList &denied)
    {
        QList<bool> states;
        for (const char *name : {"ItemList", "ImageCrop", "AlignToolBar", "DatabaseDock"})
            states << !denied.contains(QString::fromLatin1(name));
        return states;
    }

    QPointer<MainWindow> m_plain;
    QPointer<MainWindow> m_user;
};

TOMBRA_TEST_MAIN(TestPermissions)
#include "tst_permissions.moc"
