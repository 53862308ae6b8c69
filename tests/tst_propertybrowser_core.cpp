/*
 * Tests the property-browser core with small probes: a manager that logs its initialize and
 * uninitialize calls, a factory that counts manager connections and the editors it creates, an int
 * manager that exposes its propertyChanged listener count, and a browser that writes each insert,
 * remove and change callback as a line of text. Each slot builds properties, drives them, and
 * compares the recorded callbacks or the signals captured by SignalSequence with an expected list,
 * so these lists fix the order the core must keep. The later slots cover the factory registry that
 * browsers share and the per-property editor registry.
 */
#include "support/SignalSequence.h"
#include "support/TestHarness.h"

#include "propertybrowser/QtAbstractPropertyBrowser.h"
#include "propertybrowser/QtIntPropertyManager.h"

#include <new>
#include <utility>

namespace {

// Renders an item as its property's name, with "-" for a null item, so log lines can show a
// missing parent or predecessor.
QString nameOf(QtBrowserItem *item)
{
    return item ? item->property()->propertyName() : QStringLiteral("-");
}

// A manager that notes when it initializes and uninitializes properties.
class LoggingManager : public QtAbstractPropertyManager
{
public:
    // Logs each propertyChanged this manager emits into the caller's list; the lambda uses this as
    // its context object, so Qt drops the connection when the manager is destroyed.
    explicit LoggingManager(QStringList *log) : m_log(log)
    {
        connect(this, &QtAbstractPropertyManager::propertyChanged, this,
                [this](QtProperty *p) { m_log->append("changed " + p->propertyName()); });
    }
    // Calls clear() while the LoggingManager overrides still exist, so uninitializeProperty is
    // logged for each property; a virtual call made from a base destructor would no longer reach
    // this override.
    ~LoggingManager() override { clear(); }
    // Makes the protected receivers() count for propertyChanged public, so a test can see whether
    // anything is still connected.
    int listeners() const { return receivers(SIGNAL(propertyChanged(QtProperty *))); }

protected:
    void initializeProperty(QtProperty *p) override { m_log->append("init " + p->propertyName()); }
    void uninitializeProperty(QtProperty *p) override
    {
        m_log->append("uninit " + p->propertyName());
    }

private:
    // Not owned: the list must outlive the manager, because the destructor still appends to it.
    QStringList *m_log;
};

// Counts how often the factory machinery connects and disconnects managers.
class CountingFactory : public QtAbstractEditorFactory<QtIntPropertyManager>
{
public:
    using QtAbstractEditorFactory<QtIntPropertyManager>::createEditor;
    // Counters the tests read directly: connects and disconnects follow the connect and disconnect
    // overrides, and editors counts createEditor calls.
    int connects = 0;
    int disconnects = 0;
    int editors = 0;

protected:
    void connectPropertyManager(QtIntPropertyManager *) override { ++connects; }
    void disconnectPropertyManager(QtIntPropertyManager *) override { ++disconnects; }
    // Returns a bare QWidget under parent, so editor creation can be counted without a real
    // editing widget.
    QWidget *createEditor(QtIntPropertyManager *, QtProperty *, QWidget *parent) override
    {
        ++editors;
        return new QWidget(parent);
    }
};

// Int manager whose only addition is a public view of its propertyChanged receiver count, used to
// see when a browser stops listening.
class ProbeIntManager : public QtIntPropertyManager
{
public:
    int listeners() const { return receivers(SIGNAL(propertyChanged(QtProperty *))); }
};

} // namespace

// A browser that logs what the base tells it.
class RecordingBrowser : public QtAbstractPropertyBrowser
{
    Q_OBJECT
public:
    // Callback lines in call order, in the forms "ins X under P after A", "rem X under P" and "chg
    // X under P", with names produced by nameOf.
    QStringList log;
    // Exposes the protected createEditor; the tests expect null when no factory is registered for
    // the property's manager.
    QWidget *editorFor(QtProperty *p) { return createEditor(p, this); }

protected:
    void itemInserted(QtBrowserItem *item, QtBrowserItem *after) override
    {
        // The parent is read during the callback, so the line shows where the base has already
        // placed the item.
        log << QString("ins %1 under %2 after %3")
                   .arg(nameOf(item), nameOf(item->parent()), nameOf(after));
    }
    void itemRemoved(QtBrowserItem *item) override
    {
        log << QString("rem %1 under %2").arg(nameOf(item), nameOf(item->parent()));
    }
    void itemChanged(QtBrowserItem *item) override
    {
        log << QString("chg %1 under %2").arg(nameOf(item), nameOf(item->parent()));
    }
};

class TestPropertyBrowserCore : public QObject
{
    Q_OBJECT
private slots:
    // A fresh property is enabled, unmodified and visible, has empty texts and no value, and a
    // setter signals only when it really changes something.
    void propertyTextsAndFlags()
    {
        QtGroupPropertyManager manager;
        QtProperty *p = manager.addProperty();
        QVERIFY(p->isEnabled());
        QVERIFY(!p->isModified());
        QVERIFY(p->isVisible());
        QVERIFY(p->propertyName().isEmpty() && p->toolTip().isEmpty()
                && p->statusTip().isEmpty() && p->whatsThis().isEmpty());
        QVERIFY(!p->hasValue());
        QCOMPARE(p->valueText(), QString());

        SignalSequence sequence(&manager);
        p->setPropertyName("n");
        p->setPropertyName("n");
        p->setToolTip("t");
        p->setToolTip("t");
        p->setStatusTip("s");
        p->setWhatsThis("w");
        p->setVisible(false);
        p->setVisible(false);
        p->setEnabled(false);
        p->setModified(true);
        p->setModified(true);
        // Eleven setter calls give seven signals: the four repeats of an unchanged value emit
        // nothing, and every signal shows "n" because the first call already set the name.
        QCOMPARE(sequence.take(), QVector<QString>(7, "propertyChanged(n)").toList());
    }

    void addPropertyAnnouncesNameBeforeInitializing()
    {
        QStringList log;
        {
            LoggingManager manager(&log);
            manager.addProperty();
            manager.addProperty("Width");
            // The unnamed property logs only "init ". Naming "Width" emits propertyChanged before
            // the property is initialized, so "changed Width" comes before "init Width".
            QCOMPARE(log, QStringList({"init ", "changed Width", "init Width"}));
            // Cleared so that only the calls made by the destructor remain.
            log.clear();
        }
        // Destroying the manager runs uninitializeProperty for every property.
        log.sort();
        // Sorted first, so the test does not depend on the order in which the manager
        // uninitializes its properties.
        QCOMPARE(log, QStringList({"uninit ", "uninit Width"}));
    }

    void displayTextDoesNotFallBack()
    {
        QtIntPropertyManager manager;
        QtProperty *p = manager.addProperty("p");
        QCOMPARE(p->valueText(), QString("0"));
        // valueText comes from the manager ("0" for a new int property), while displayText stays
        // empty instead of copying it.
        QCOMPARE(p->displayText(), QString());
    }

    void insertingSubProperties()
    {
        QtGroupPropertyManager manager;
        QtProperty *a = manager.addProperty("a");
        QtProperty *b = manager.addProperty("b");
        QtProperty *c = manager.addProperty("c");
        QtProperty *x = manager.addProperty("x");
        SignalSequence sequence(&manager);

        a->addSubProperty(b);
        a->insertSubProperty(c, x); // x is no child: c goes first
        a->insertSubProperty(x, c);
        a->addSubProperty(b);       // already a child
        // Null and self are ignored: neither shows up in the children or in the signals.
        a->addSubProperty(nullptr);
        a->addSubProperty(a);
        // Order c, x, b: c went to the front because x was no child yet, x went after c, and the
        // repeated add left b where it was.
        QCOMPARE(a->subProperties(), QList<QtProperty *>({c, x, b}));
        // "null" marks a missing predecessor. The duplicate, null and self adds emit nothing.
        QCOMPARE(sequence.take(), QStringList({"propertyInserted(b,a,null)",
                                               "propertyInserted(c,a,null)",
                                               "propertyInserted(x,a,c)"}));

        // Cycles are refused; a second parent is fine.
        b->addSubProperty(c);
        // Drops the signal for c under b, so the next check sees only what the refused insertion
        // emits.
        sequence.take();
        // a already holds c, so putting a under c would make a cycle; the call changes nothing and
        // emits nothing.
        c->insertSubProperty(a, nullptr);
        QVERIFY(c->subProperties().isEmpty());
        QVERIFY(sequence.take().isEmpty());
        // x is not below c, so c takes x as a further parent, next to a and b.
        x->insertSubProperty(c, nullptr);
        QCOMPARE(sequence.take(), QStringList({"propertyInserted(c,x,null)"}));

        // Removing a stranger is announced and changes nothing.
        a->removeSubProperty(c);
        c->removeSubProperty(a);
        // The second signal is emitted although a was never a child of c.
        QCOMPARE(sequence.take(), QStringList({"propertyRemoved(c,a)", "propertyRemoved(a,c)"}));
        // Only c left a's list; x and b kept their order.
        QCOMPARE(a->subProperties(), QList<QtProperty *>({x, b}));
    }

    void deletingPropertyWithTwoParents()
    {
        QtGroupPropertyManager parents1, parents2, children;
        QtProperty *p1 = parents1.addProperty("p1");
        QtProperty *p2 = parents2.addProperty("p2");
        QtProperty *child = children.addProperty("child");
        QtProperty *grandChild = children.addProperty("grand");
        p1->addSubProperty(child);
        p2->addSubProperty(child);
        child->addSubProperty(grandChild);

        QStringList order;
        QObject context; // goes before the list: the managers outlive both
        // Listens on all three managers, so the test does not depend on which manager emits the
        // removal or destruction of child.
        for (QtGroupPropertyManager *m : {&parents1, &parents2, &children}) {
            connect(m, &QtAbstractPropertyManager::propertyRemoved, &context,
                    [&order](QtProperty *p, QtProperty *parent) {
                        order << "removed " + p->propertyName() + " from "
                                     + parent->propertyName();
                    });
            connect(m, &QtAbstractPropertyManager::propertyDestroyed, &context,
                    [&order](QtProperty *p) { order << "destroyed " + p->propertyName(); });
        }
        delete child;
        // Deleting child detaches it from both parents and then destroys it: three entries with
        // the destruction last, while the two removals may come in either order.
        QCOMPARE(order.size(), 3);
        QCOMPARE(order.last(), QString("destroyed child"));
        QVERIFY(order.contains("removed child from p1") && order.contains("removed child from p2"));
        QVERIFY(p1->subProperties().isEmpty());
        QVERIFY(p2->subProperties().isEmpty());
        QVERIFY(!children.properties().contains(child));
        // The grand-child is not deleted and forgets its parent.
        grandChild->setPropertyName("still here");
        QtGroupPropertyManager other;
        // Adding grandChild under a new parent and reading back its name show that it is still a
        // working property after child's deletion.
        other.addProperty("o")->addSubProperty(grandChild);
        QCOMPARE(grandChild->propertyName(), QString("still here"));
    }

    // A receiver of propertyRemoved may delete the parents: the child then
    // announces nothing for a parent that is gone and detaches only from the
    // parents still there.
    void deletingParentsFromPropertyRemoved()
    {
        QtGroupPropertyManager manager;
        QtProperty *p = manager.addProperty("p");
        QtProperty *q = manager.addProperty("q");
        QtProperty *keep = manager.addProperty("keep");
        QtProperty *child = manager.addProperty("child");
        p->addSubProperty(child);
        q->addSubProperty(child);
        int removals = 0;
        QObject context;
        connect(&manager, &QtAbstractPropertyManager::propertyRemoved, &context,
                [&](QtProperty *property) {
                    // Acts only on the first removal of child: the post-increment makes every
                    // later call return before deleting anything.
                    if (property != child || removals++)
                        return;
                    delete p;
                    delete q;
                });
        delete child;
        // Exactly one removal was announced: once p and q are deleted inside the first one, child
        // announces nothing for the other parent.
        QCOMPARE(removals, 1);
        // p, q and child are all gone, and keep is the only property left.
        QCOMPARE(manager.properties(), QSet<QtProperty *>({keep}));

        // The same from removeSubProperty, deleting the parent or the child.
        QtProperty *parent = manager.addProperty("parent");
        QtProperty *sub = manager.addProperty("sub");
        parent->addSubProperty(sub);
        // victim names the property the receiver will delete; std::exchange nulls it, so a later
        // emission deletes nothing.
        QtProperty *victim = parent;
        auto link = connect(&manager, &QtAbstractPropertyManager::propertyRemoved, &context,
                            [&victim] { delete std::exchange(victim, nullptr); });
        // The receiver deletes parent during its own removeSubProperty call.
        parent->removeSubProperty(sub);
        QVERIFY(!victim);
        // sub survives the deletion of its parent.
        QCOMPARE(manager.properties(), QSet<QtProperty *>({keep, sub}));
        keep->addSubProperty(sub);
        // This time the child itself is deleted inside its own removal.
        victim = sub;
        keep->removeSubProperty(sub);
        QVERIFY(!victim);
        QVERIFY(keep->subProperties().isEmpty());
        disconnect(link);
    }

    void browserBuildsItemsInOrder()
    {
        QtGroupPropertyManager manager;
        QtProperty *a = manager.addProperty("a");
        QtProperty *b = manager.addProperty("b");
        QtProperty *c = manager.addProperty("c");
        QtProperty *d = manager.addProperty("d");
        a->addSubProperty(b);
        a->addSubProperty(c);

        RecordingBrowser browser;
        QtBrowserItem *item = browser.addProperty(a);
        QVERIFY(item);
        QCOMPARE(item->property(), a);
        // Adding a property that is already at top level returns null and logs nothing.
        QVERIFY(!browser.addProperty(a));
        // Sub-properties get items depth first, right after their parent, each placed after its
        // previous sibling.
        QCOMPARE(browser.log, QStringList({"ins a under - after -", "ins b under a after -",
                                           "ins c under a after b"}));
        QCOMPARE(browser.items(b).size(), 1);

        // An unknown "after" property puts the new one at the front.
        browser.log.clear();
        browser.insertProperty(d, c);
        QCOMPARE(browser.properties(), QList<QtProperty *>({d, a}));
        QCOMPARE(nameOf(browser.topLevelItems().first()), QString("d"));
        // b is already shown under a, but it can also be added at top level after a, which gives b
        // two items.
        browser.insertProperty(b, a);
        QCOMPARE(browser.properties(), QList<QtProperty *>({d, a, b}));
        QCOMPARE(browser.log, QStringList({"ins d under - after -", "ins b under - after a"}));

        // b now has two items: one change, two refreshes.
        browser.log.clear();
        b->setToolTip("tip");
        QCOMPARE(browser.log, QStringList({"chg b under a", "chg b under -"}));

        // Removing a top-level group removes the children first, last first.
        QtProperty *e = manager.addProperty("e");
        // e is added to b, so it gets an item under each of b's two items.
        b->addSubProperty(e);
        browser.log.clear();
        browser.removeProperty(a);
        QCOMPARE(browser.log, QStringList({"rem c under a", "rem e under b", "rem b under a",
                                           "rem a under -"}));
        // Only b's top-level item remains.
        QCOMPARE(browser.items(b).size(), 1);

        browser.log.clear();
        browser.clear();
        // clear works from the last top-level item back to the first, removing each subtree before
        // its root: b with its e, then d.
        QCOMPARE(browser.log, QStringList({"rem e under b", "rem b under -", "rem d under -"}));
        QVERIFY(browser.topLevelItems().isEmpty());
    }

    void browserFollowsSubPropertiesUnderSeveralParents()
    {
        QtGroupPropertyManager groups;
        ProbeIntManager values;
        QtProperty *a = groups.addProperty("a");
        QtProperty *z = groups.addProperty("z");
        QtProperty *first = values.addProperty("first");
        QtProperty *x = values.addProperty("x");
        a->addSubProperty(first);
        z->addSubProperty(a);

        RecordingBrowser browser;
        browser.addProperty(a);
        // a is shown twice: at top level and under z.
        browser.addProperty(z); // a shown twice: top level and under z
        QCOMPARE(browser.items(a).size(), 2);

        browser.log.clear();
        // The new x gets an item under each of a's items, placed after first in both.
        a->addSubProperty(x);
        QCOMPARE(browser.items(x).size(), 2);
        for (QtBrowserItem *item : browser.items(x)) {
            const QList<QtBrowserItem *> siblings = item->parent()->children();
            QCOMPARE(siblings.size(), 2);
            QCOMPARE(siblings.last(), item);
            QCOMPARE(siblings.first()->property(), first);
        }
        QCOMPARE(browser.log.filter("ins x under a after first").size(), 2);

        // One change, one refresh per appearance.
        browser.log.clear();
        values.setValue(x, 4);
        QCOMPARE(browser.log, QStringList({"chg x under a", "chg x under a"}));

        // Shown elsewhere: removal under one parent keeps the rest.
        QtProperty *y = groups.addProperty("y");
        y->addSubProperty(x);
        // y shows x a third time, outside a.
        browser.addProperty(y);
        browser.log.clear();
        a->removeSubProperty(x);
        // Only the two items under a go; the one under y remains.
        QCOMPARE(browser.log, QStringList({"rem x under a", "rem x under a"}));
        QCOMPARE(browser.items(x).size(), 1);
        // The browser still listens to values, because x is still shown under y.
        QVERIFY(values.listeners() > 0);

        // No property of the manager shown any more: the browser lets go of it.
        a->removeSubProperty(first);
        y->removeSubProperty(x);
        QVERIFY(browser.items(x).isEmpty());
        // A listener count of zero shows the browser disconnected from the manager.
        QCOMPARE(values.listeners(), 0);
        browser.log.clear();
        values.setValue(x, 5);
        // A later value change produces no refresh.
        QVERIFY(browser.log.isEmpty());

        // Deleting a top-level property through its manager removes it.
        browser.log.clear();
        // y is deleted directly, not through removeProperty.
        delete y;
        QCOMPARE(browser.properties(), QList<QtProperty *>({a, z}));
        QCOMPARE(browser.log, QStringList({"rem y under -"}));
    }

    void factoryRegistry()
    {
        ProbeIntManager manager;
        QtProperty *p = manager.addProperty("p");
        CountingFactory shared;
        {
            RecordingBrowser first, second;
            first.setFactoryForManager<QtIntPropertyManager>(&manager, &shared);
            second.setFactoryForManager<QtIntPropertyManager>(&manager, &shared);
            // Three registrations connect the factory to the manager once, however many browsers
            // or repeats register it.
            first.setFactoryForManager<QtIntPropertyManager>(&manager, &shared);
            QCOMPARE(shared.connects, 1);
            QVERIFY(second.editorFor(p));

            // Unset in one browser: the other still uses the factory.
            first.unsetFactoryForManager(&manager);
            QCOMPARE(shared.disconnects, 0);
            // first has no factory for the manager now, so it makes no editor.
            QVERIFY(!first.editorFor(p));

            // A second factory replaces the first in that browser; the first
            // lets go of the manager once no browser uses it.
            CountingFactory replacement;
            second.setFactoryForManager<QtIntPropertyManager>(&manager, &replacement);
            // replacement takes shared's place in second; first had already unset shared, so no
            // browser uses it any more and it disconnects.
            QCOMPARE(shared.disconnects, 1);
            QVERIFY(shared.propertyManagers().isEmpty());
            QCOMPARE(replacement.connects, 1);
            second.editorFor(p);
            // second's editors now come from the replacement factory.
            QCOMPARE(replacement.editors, 1);
        }
        // The replacement factory was destroyed while registered: the
        // browser's destruction afterwards must not reach it (no crash above).
    }

    void destroyedBrowserLeavesRegistry()
    {
        QtIntPropertyManager manager;
        QtProperty *p = manager.addProperty("p");
        CountingFactory factory;
        // Raw storage lets two browsers occupy the same address one after the other, so any
        // registration left tied to the first browser's address would show up in the second.
        alignas(RecordingBrowser) unsigned char storage[sizeof(RecordingBrowser)];

        auto *first = new (storage) RecordingBrowser;
        first->setFactoryForManager<QtIntPropertyManager>(&manager, &factory);
        QVERIFY(first->editorFor(p));
        // The explicit destructor call ends the first browser without freeing the storage. Its
        // registration goes with it, so the factory disconnects.
        first->~RecordingBrowser();
        QCOMPARE(factory.disconnects, 1);
        QVERIFY(factory.propertyManagers().isEmpty());

        // A new browser at the same address starts without registrations...
        auto *second = new (storage) RecordingBrowser;
        QVERIFY(static_cast<void *>(second) == static_cast<void *>(first));
        const int before = factory.editors;
        QVERIFY(!second->editorFor(p));
        // No editor was made, so nothing reached the factory.
        QCOMPARE(factory.editors, before);
        // ...and its own registration attaches the factory again.
        second->setFactoryForManager<QtIntPropertyManager>(&manager, &factory);
        QCOMPARE(factory.connects, 2);
        QVERIFY(second->editorFor(p));
        // A factory that stopped serving the manager on its own is attached
        // again by the next registration.
        factory.removePropertyManager(&manager);
        second->setFactoryForManager<QtIntPropertyManager>(&manager, &factory);
        // Three connections: one for each registration that found the factory detached from the
        // manager.
        QCOMPARE(factory.connects, 3);
        // Ends the second browser explicitly; the storage is a stack array and must not be
        // deleted.
        second->~RecordingBrowser();
    }

    void factoryServesManagers()
    {
        CountingFactory factory;
        // Allocated on the heap so it can be deleted while the factory still serves it.
        auto *manager = new QtIntPropertyManager;
        QtProperty *p = manager->addProperty("p");
        QtIntPropertyManager unserved;

        factory.addPropertyManager(manager);
        factory.addPropertyManager(manager);
        // Adding the same manager twice connects it once.
        QCOMPARE(factory.connects, 1);
        QCOMPARE(factory.propertyManager(p), manager);

        factory.removePropertyManager(&unserved);
        // Removing a manager the factory never served is a no-op.
        QCOMPARE(factory.disconnects, 0);
        // For a property of an unserved manager, createEditor returns null without reaching the
        // createEditor override.
        QVERIFY(!factory.createEditor(unserved.addProperty("u"), nullptr));
        QCOMPARE(factory.editors, 0);

        // A destroyed manager is forgotten without disconnection calls.
        delete manager;
        QVERIFY(factory.propertyManagers().isEmpty());
        QCOMPARE(factory.disconnects, 0);
        // Only the old address is passed; the factory has already forgotten it, so disconnects
        // stays 0.
        factory.removePropertyManager(manager);
        QCOMPARE(factory.disconnects, 0);
    }

    void editorRegistry()
    {
        QtGroupPropertyManager manager;
        QtProperty *p = manager.addProperty("p");
        QtEditorRegistry<QWidget> registry;
        QWidget parent;
        QWidget *first = registry.newEditor(p, &parent);
        QWidget *second = registry.newEditor(p, &parent);
        // A property's editors are kept in creation order, and each editor maps back to its
        // property.
        QCOMPARE(registry.editors(p), QList<QWidget *>({first, second}));
        QCOMPARE(registry.propertyOf(second), p);

        QObject stranger;
        // An object that was never registered is ignored.
        registry.slotEditorDestroyed(&stranger);
        QCOMPARE(registry.editors(p).size(), 2);
        registry.slotEditorDestroyed(first);
        QCOMPARE(registry.editors(p), QList<QWidget *>({second}));
        registry.slotEditorDestroyed(second);
        // Removing the last editor drops the property's entry rather than leaving an empty list.
        QVERIFY(!registry.editorsOfProperty.contains(p));
        QVERIFY(registry.propertyOfEditor.isEmpty());
    }
};

// The .moc include below provides the meta-object code for the Q_OBJECT classes defined in this
// source file.
TOMBRA_TEST_MAIN(TestPropertyBrowserCore)
#include "tst_propertybrowser_core.moc"
