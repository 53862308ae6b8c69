/*
 * Qt Test cases for the ribbon widgets: buttons that number themselves, sections that place
 * buttons and widgets on a grid and copy from actions, and a tab widget that wraps pages, finds
 * sections and collapses to its tab row. initTestCase points the global icon paths at a temporary
 * folder holding two solid-colour collapse icons, so iconColour can tell which icon a collapse
 * button shows; cleanupTestCase restores the paths. The helpers read grid cells back from a
 * section's layout, build named actions, and build a shown two-page window, so each collapse test
 * starts from an expanded ribbon with a text area below it.
 */
#include "support/TestHarness.h"

#include "core/AppResources.h"
#include "core/AppSettings.h"
#include "app/QRibbon.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"

#include <QAction>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Grid cell of a placed item as "row,column,rowSpan,columnSpan".
QString cellOf(QRibbonSection *section, int index)
{
    // The grid is reached through the item's parent widget, not the section, because placed items
    // sit inside an inner widget that is two levels below the section.
    QWidget *item = section->buttonAt(index);
    auto *grid = qobject_cast<QGridLayout *>(item->parentWidget()->layout());
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    // Example: a large button placed first in a fresh section reads back as 0,0,2,2, two rows tall
    // and two columns wide.
    grid->getItemPosition(grid->indexOf(item), &row, &column, &rowSpan, &columnSpan);
    return QStringLiteral("%1,%2,%3,%4").arg(row).arg(column).arg(rowSpan).arg(columnSpan);
}

QAction *makeAction(QObject *parent, const QString &name, bool checkable = false)
{
    // The text is the name plus " text", so a button showing "undoAct text" proves it copied the
    // action's text; the object name is what sections fall back to as a button name.
    auto *action = new QAction(name + QStringLiteral(" text"), parent);
    action->setObjectName(name);
    action->setCheckable(checkable);
    return action;
}

QColor iconColour(const QIcon &icon)
{
    // The icons are solid 8x8 fills made in initTestCase, so the centre pixel is enough to tell
    // the up icon (red) from the pin icon (blue).
    return icon.pixmap(8, 8).toImage().pixelColor(4, 4);
}

int nameNumber(const QWidget *button)
{
    // Takes the part after the first underscore, so "qribbonbut_0042" gives 42; an empty name
    // gives 0.
    return button->objectName().section(QLatin1Char('_'), 1).toInt();
}

// A window with a two-page ribbon above a text area.
struct RibbonWindow
{
    // Held by value, so the layout, ribbon and text area built as its children go away with the
    // struct.
    QWidget host;
    QRibbon *ribbon = nullptr;
    QTextEdit *below = nullptr;
    // One action shared by both pages' sections, so each page holds its own button for the same
    // action.
    QAction *action = nullptr;

    RibbonWindow()
    {
        // Zero margins and spacing make the text area's y equal the ribbon's height exactly, which
        // the collapse tests compare against the tab height.
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        ribbon = new QRibbon(&host);
        const QString common = QStringLiteral("Common");
        const QString file = QStringLiteral("File");
        // The name pointer becomes the content page's object name, which addSection later uses to
        // find the page.
        QWidget *commonPage = ribbon->addPage(QStringLiteral("&Common"), &common);
        QWidget *filePage = ribbon->addPage(QStringLiteral("&File"), &file);
        action = makeAction(&host, QStringLiteral("NewAct"));
        for (QWidget *page : {commonPage, filePage}) {
            // Gives section names such as "Common_s" and "File_s".
            const QString name = page->objectName() + QStringLiteral("_s");
            auto *section = new QRibbonSection(page, QStringLiteral("Title"), &name);
            section->addAction(action);
            ribbon->addSection(page->objectName(), section);
        }
        below = new QTextEdit(&host);
        layout->addWidget(ribbon);
        // Stretch 1 lets the text area take the space the ribbon gives up when it collapses.
        layout->addWidget(below, 1);
        // The window is sized and shown here; each test still waits for exposure before measuring.
        host.resize(640, 480);
        host.show();
    }

    QRibbonButton *collapseButton(int tab) const
    {
        // The tab's widget is the wrapper; its direct QRibbonButton child is the collapse button,
        // while section buttons sit deeper inside the content, so the direct-children-only lookup
        // skips them.
        return ribbon->widget(tab)->findChild<QRibbonButton *>(QString(), Qt::FindDirectChildrenOnly);
    }
    void clickTab(int tab) const
    {
        // Clicks the centre of the tab's rectangle so the tab bar receives a real mouse press on
        // that tab.
        QTest::mouseClick(ribbon->tabBar(), Qt::LeftButton, Qt::NoModifier,
                          ribbon->tabBar()->tabRect(tab).center());
    }
    // The current widget is the wrapper, so this tells whether the page area is on screen, not
    // which tab is current.
    bool pageShown() const { return ribbon->currentWidget()->isVisible(); }
};

} // namespace

class TestRibbon : public QObject
{
    Q_OBJECT
private:
    // Holds the generated icon files for the whole run and is removed when the test object is
    // destroyed.
    QTemporaryDir m_iconDir;
    // The global icon paths as they were before initTestCase, put back in cleanupTestCase.
    QString m_savedNormal, m_savedActive;
    const QColor m_upColour = Qt::red;
    const QColor m_pinColour = Qt::blue;

private slots:
    void initTestCase()
    {
        // Distinguishable collapse icons, loaded by name like the real ones.
        QVERIFY(m_iconDir.isValid());
        // One file per collapse icon: "RibbonUp" drawn in the up colour, "RibbonPoint" in the pin
        // colour.
        for (const auto &icon : {qMakePair(QStringLiteral("RibbonUp.png"), m_upColour),
                                 qMakePair(QStringLiteral("RibbonPoint.png"), m_pinColour)}) {
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(icon.second);
            QVERIFY(image.save(m_iconDir.filePath(icon.first)));
        }
        m_savedNormal = iconPathNormal;
        m_savedActive = iconPathActive;
        // Both the normal and the active path point at the folder, ending in a slash like a
        // directory prefix.
        iconPathNormal = iconPathActive = m_iconDir.path() + QLatin1Char('/');
    }

    void cleanupTestCase()
    {
        iconPathNormal = m_savedNormal;
        iconPathActive = m_savedActive;
    }

    // ----- ribbon buttons -----

    void buttonsWithoutNameAreNumberedInOrder()
    {
        // The counter is shared by every button built in the process, so n depends on earlier
        // tests; only the steps between buttons are checked.
        QRibbonButton first;
        const int n = nameNumber(&first);
        QVERIFY(n > 0);
        // The number is padded to four digits, so 7 gives "qribbonbut_0007".
        QCOMPARE(first.objectName(), QString::asprintf("qribbonbut_%04d", n));
        QRibbonButton second(QStringLiteral("text"));
        const QString given = QStringLiteral("given");
        // A given name takes a number, so fourth gets n+3, but the constructor leaves the object
        // name empty.
        QRibbonButton named(QIcon(), QStringLiteral("text"), &given);
        QRibbonButton fourth(QIcon(), QStringLiteral("text"));
        QCOMPARE(nameNumber(&second), n + 1);
        // A named button counts too, but its name is left to the caller.
        QCOMPARE(named.objectName(), QString());
        QCOMPARE(nameNumber(&fourth), n + 3);
        QCOMPARE(fourth.text(), QStringLiteral("text"));
        // Defaults of a button built from text: text under the icon, auto-raise, and no action.
        QCOMPARE(fourth.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(fourth.autoRaise());
        QCOMPARE(fourth.action(), nullptr);

        // The number grows past four digits instead of being cut.
        for (int i = nameNumber(&fourth); i < 9999; ++i)
            QRibbonButton filler;
        // The loop builds and drops one button per number from fourth's number + 1 up to 9999, so
        // later normally gets 10000; if the counter was already past that, only the general form
        // is checked.
        QRibbonButton later;
        if (nameNumber(&later) == 10000)
            QCOMPARE(later.objectName(), QStringLiteral("qribbonbut_10000"));
        // The padding is a minimum width, so 10000 prints in full rather than being cut to four
        // digits.
        QCOMPARE(later.objectName(), QStringLiteral("qribbonbut_%1").arg(nameNumber(&later)));
    }

    // ----- section grid -----

    void gridPlacement_data()
    {
        // L large button, s small button, w widget spanning two columns,
        // W large widget, | nextColumn, / nextRow.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("cells");
        // Three large buttons take columns 0, 2 and 4 over both rows; nextColumn starts a block at
        // 6, small buttons fill row 0 left to right (6, 7), and nextRow returns to the block's
        // first column on row 1.
        QTest::newRow("three large, new block, small ones")
            << "LLL|ss/s"
            << QStringList{"0,0,2,2", "0,2,2,2", "0,4,2,2", "0,6,1,1", "0,7,1,1", "1,6,1,1"};
        // The large button goes right of the small block at column 2, back on row 0 and spanning
        // both rows.
        QTest::newRow("small rows, then a large block")
            << "ss/sL"
            << QStringList{"0,0,1,1", "0,1,1,1", "1,0,1,1", "0,2,2,2"};
        // Row 0 used columns 0–1 but row 1 only column 0; nextColumn still starts the new block at
        // column 2, past the widest row.
        QTest::newRow("small block after a small block")
            << "ss/s|s/s"
            << QStringList{"0,0,1,1", "0,1,1,1", "1,0,1,1", "0,2,1,1", "1,2,1,1"};
        // Each w spans two columns, so the small item lands at column 2 and the large widget after
        // them starts at column 3 on row 0.
        QTest::newRow("wide widget and large widget")
            << "ws/wW"
            << QStringList{"0,0,1,2", "0,2,1,1", "1,0,1,2", "0,3,2,2"};
        // A small item after a large one goes to row 0 beside it, not under it.
        QTest::newRow("small after large stays in row 0")
            << "Ls"
            << QStringList{"0,0,2,2", "0,2,1,1"};
    }

    void gridPlacement()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, cells);
        // The section and action are children of owner and go with it at the end of each row.
        QWidget owner;
        auto *section = new QRibbonSection(&owner, QStringLiteral("Grid"));
        auto *action = makeAction(&owner, QStringLiteral("act"));
        for (const QChar step : steps) {
            switch (step.toLatin1()) {
            case 'L': section->addAction(action); break;
            case 's': section->addSmallAction(action); break;
            // A null name pointer and a column span of 2.
            case 'w': section->addWidget(new QLineEdit, nullptr, 2); break;
            case 'W': section->addLargeWidget(new QTextEdit); break;
            case '|': section->nextColumn(); break;
            case '/': section->nextRow(); break;
            }
        }
        // buttonCount counts placed widgets as well as buttons.
        QCOMPARE(section->buttonCount(), cells.size());
        QStringList actual;
        for (int i = 0; i < section->buttonCount(); ++i)
            actual << cellOf(section, i);
        QCOMPARE(actual, cells);
        // Indexes outside 0..count-1 give null rather than an item.
        QCOMPARE(section->buttonAt(cells.size()), nullptr);
        QCOMPARE(section->buttonAt(-1), nullptr);
    }

    void buttonNames_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("nameKind"); // 0 none, 1 empty, 2 given
        QTest::addColumn<QString>("expected");
        QTest::newRow("large, no name") << true << 0 << "saveAct";
        QTest::newRow("large, empty name") << true << 1 << "saveAct";
        QTest::newRow("large, given name") << true << 2 << "mine";
        QTest::newRow("small, no name") << false << 0 << "saveAct";
        // Only a small button keeps an empty name as given; a large button treats an empty name
        // like none and falls back to the action's object name.
        QTest::newRow("small, empty name") << false << 1 << "";
        QTest::newRow("small, given name") << false << 2 << "mine";
    }

    void buttonNames()
    {
        QFETCH(bool, large);
        QFETCH(int, nameKind);
        QFETCH(QString, expected);
        QWidget owner;
        QRibbonSection section(&owner);
        auto *action = makeAction(&owner, QStringLiteral("saveAct"));
        const QString empty, mine = QStringLiteral("mine");
        // Chooses between no pointer, a pointer to an empty string and a pointer to "mine".
        const QString *name = nameKind == 0 ? nullptr : nameKind == 1 ? &empty : &mine;
        if (large)
            section.addAction(action, name);
        else
            section.addSmallAction(action, name);
        QCOMPARE(section.buttonAt(0)->objectName(), expected);
        // The section's lookup by name finds the same item, even under an empty name.
        QCOMPARE(section.button(expected), section.buttonAt(0));
    }

    void largeButtonCopiesActionOnceSmallButtonOnlyItsLabel()
    {
        QWidget owner;
        QRibbonSection section(&owner);
        auto *action = makeAction(&owner, QStringLiteral("saveAct"), true);
        action->setToolTip(QStringLiteral("Save the card"));
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        action->setChecked(true);
        action->setEnabled(false);

        QRibbonButton *large = section.addAction(action);
        section.addSmallAction(action);
        // The cast checks that the small item is really a QRibbonButton before its fields are
        // read.
        auto *small = dynamic_cast<QRibbonButton *>(section.buttonAt(1));
        QVERIFY(small);
        // A fresh button gives the default icon size; building it also uses up one name number.
        const QSize defaultIconSize = QRibbonButton().iconSize();

        QCOMPARE(large->action(), action);
        QCOMPARE(large->text(), action->text());
        QCOMPARE(large->toolTip(), action->toolTip());
        QCOMPARE(large->shortcut(), action->shortcut());
        QVERIFY(large->isCheckable());
        QVERIFY(large->isChecked());
        QVERIFY(!large->isEnabled());
        // A large button doubles the icon size and expands both ways, while the small one below
        // copies only the text and the action, not tooltip, shortcut, checkable or enabled state.
        QCOMPARE(large->iconSize(), defaultIconSize * 2);
        QCOMPARE(large->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(large->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

        QCOMPARE(small->action(), action);
        QCOMPARE(small->text(), action->text());
        QCOMPARE(small->toolTip(), QString());
        QCOMPARE(small->shortcut(), QKeySequence());
        QVERIFY(!small->isCheckable());
        QVERIFY(small->isEnabled());
        QCOMPARE(small->iconSize(), defaultIconSize);
    }

    void buttonsFollowTheirActionOnlyThroughTheirSection()
    {
        QWidget owner;
        QRibbonSection common(&owner), edit(&owner);
        auto *action = makeAction(&owner, QStringLiteral("undoAct"), true);
        QRibbonButton *commonButton = common.addAction(action);
        QRibbonButton *editButton = edit.addAction(action);
        // Each section builds its own button for the same action.
        QVERIFY(commonButton != editButton);

        // Changing the action alone leaves the buttons as they are.
        action->setEnabled(false);
        action->setChecked(true);
        action->setText(QStringLiteral("Changed"));
        // Values were copied when the button was added; later changes to the action alone do not
        // reach it.
        QVERIFY(commonButton->isEnabled());
        QVERIFY(!commonButton->isChecked());
        QCOMPARE(commonButton->text(), QStringLiteral("undoAct text"));

        // The section's setter changes its own button and the action, not the other button.
        common.setButtonEnabled(QStringLiteral("undoAct"), false);
        QVERIFY(!commonButton->isEnabled());
        QVERIFY(!action->isEnabled());
        QVERIFY(editButton->isEnabled());
        common.setButtonEnabled(QStringLiteral("undoAct"), true);
        QVERIFY(commonButton->isEnabled());
        QVERIFY(action->isEnabled());

        // setButtonChecked changes only this section's button.
        edit.setButtonChecked(QStringLiteral("undoAct"), true);
        QVERIFY(editButton->isChecked());
        QVERIFY(!commonButton->isChecked());
        // setButtonState sets the button's checked state and text together; the action stays
        // checked from earlier.
        edit.setButtonState(QStringLiteral("undoAct"), false, QStringLiteral("Connect"));
        QVERIFY(!editButton->isChecked());
        QCOMPARE(editButton->text(), QStringLiteral("Connect"));
        QVERIFY(action->isChecked()); // only the button changed

        // Names are exact; unknown names change nothing.
        common.setButtonEnabled(QStringLiteral("UNDOACT"), false);
        common.setButtonChecked(QStringLiteral("missing"), true);
        common.setButtonState(QStringLiteral("missing"), true, QStringLiteral("x"));
        QVERIFY(commonButton->isEnabled());
        QCOMPARE(common.button(QStringLiteral("missing")), nullptr);

        // A widget that is not a ribbon button is enabled alone.
        auto *edit2 = new QLineEdit;
        const QString field = QStringLiteral("field");
        // A name pointer and a column span of 1.
        common.addWidget(edit2, &field, 1);
        common.setButtonEnabled(field, false);
        QVERIFY(!edit2->isEnabled());
        common.setButtonChecked(field, true); // not a button: ignored
    }

    void clickTriggersTheAction()
    {
        QWidget owner;
        auto *section = new QRibbonSection(&owner);
        auto *plain = makeAction(&owner, QStringLiteral("plainAct"));
        auto *toggle = makeAction(&owner, QStringLiteral("toggleAct"), true);
        auto *gone = makeAction(&owner, QStringLiteral("goneAct"));
        QRibbonButton *plainButton = section->addAction(plain);
        QRibbonButton *toggleButton = section->addAction(toggle);
        section->addSmallAction(gone);
        owner.show();
        // Clicks are only delivered reliably once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));

        QSignalSpy triggered(plain, &QAction::triggered);
        QTest::mouseClick(plainButton, Qt::LeftButton);
        // One click gives exactly one trigger of the action.
        QCOMPARE(triggered.count(), 1);

        // Button and action are checked and unchecked together by a click.
        QTest::mouseClick(toggleButton, Qt::LeftButton);
        QVERIFY(toggleButton->isChecked());
        QVERIFY(toggle->isChecked());
        QTest::mouseClick(toggleButton, Qt::LeftButton);
        QVERIFY(!toggleButton->isChecked());
        QVERIFY(!toggle->isChecked());

        // Disabling through the section disables the button itself, so the next click is ignored
        // and the count stays 1.
        section->setButtonEnabled(QStringLiteral("plainAct"), false);
        QTest::mouseClick(plainButton, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);

        // A button whose action is gone forgets it and does nothing.
        auto *goneButton = dynamic_cast<QRibbonButton *>(section->button(QStringLiteral("goneAct")));
        // Once the action object is destroyed the button's action() reports null, and the click
        // below must not trigger anything.
        delete gone;
        QCOMPARE(goneButton->action(), nullptr);
        QTest::mouseClick(goneButton, Qt::LeftButton);
    }

    void takenButtonIsPlacedLargeButNotConnected()
    {
        QWidget owner;
        QRibbonSection section(&owner);
        // Built outside the section and owned by owner until addButton places it.
        auto *language = new QRibbonButton(QIcon(), QStringLiteral("&Language"), &owner);
        language->setObjectName(QStringLiteral("languageBtn"));
        const QSize iconSize = language->iconSize();
        section.addSmallAction(makeAction(&owner, QStringLiteral("first")));
        // addButton reparents the button three levels below the section, keeps its own name and
        // doubles its icon like a large button.
        section.addButton(language);
        QCOMPARE(language->parentWidget()->parentWidget()->parentWidget(), &section);
        QCOMPARE(language->objectName(), QStringLiteral("languageBtn"));
        QCOMPARE(language->iconSize(), iconSize * 2);
        // After one small button at 0,0 the large button goes to column 1, spanning two rows and
        // two columns.
        QCOMPARE(cellOf(&section, 1), QStringLiteral("0,1,2,2"));
        QCOMPARE(section.button(QStringLiteral("languageBtn")), language);
    }

    void exclusiveCoversOnlyTheButtonsPlacedBefore()
    {
        QWidget owner;
        auto *section = new QRibbonSection(&owner);
        QList<QRibbonButton *> buttons;
        for (int i = 0; i < 4; ++i)
            buttons << section->addAction(makeAction(&owner, QStringLiteral("tool%1").arg(i), true));
        // Exclusivity covers only tool0 to tool3, already added; tool4 is added after and stays
        // outside the group.
        section->setExclusive(true);
        buttons << section->addAction(makeAction(&owner, QStringLiteral("tool4"), true));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));

        // Inside the group, checking tool2 unchecks tool0.
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QTest::mouseClick(buttons[2], Qt::LeftButton);
        QVERIFY(!buttons[0]->isChecked());
        QVERIFY(buttons[2]->isChecked());
        // tool4 is outside the group, so checking it leaves tool2 checked.
        QTest::mouseClick(buttons[4], Qt::LeftButton);
        QVERIFY(buttons[2]->isChecked());
        QVERIFY(buttons[4]->isChecked());

        section->setExclusive(false); // same group, no longer exclusive
        // With exclusivity off, tool1 and tool2 can both be checked.
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QVERIFY(buttons[1]->isChecked());
        QVERIFY(buttons[2]->isChecked());
    }

    void detailsButton()
    {
        QWidget owner;
        auto *section = new QRibbonSection(&owner, QStringLiteral("Fill"));
        section->addAction(makeAction(&owner, QStringLiteral("act")));
        QRibbonButton *details = nullptr;
        // Any QRibbonButton child other than the placed one is taken as the details button; the
        // last one found wins.
        for (QRibbonButton *candidate : section->findChildren<QRibbonButton *>()) {
            if (candidate != section->buttonAt(0))
                details = candidate;
        }
        QVERIFY(details);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        // The details button stays hidden until a details action is set and is at most 24x24
        // pixels.
        QVERIFY(!details->isVisible());
        QVERIFY(details->width() <= 24 && details->height() <= 24);

        auto *more = makeAction(&owner, QStringLiteral("moreAct"));
        QSignalSpy triggered(more, &QAction::triggered);
        section->setDetailsAction(more);
        QVERIFY(details->isVisible());
        QTest::mouseClick(details, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);

        // A null action hides the button, and calling activateDetails directly then triggers
        // nothing, so the count stays 1.
        section->setDetailsAction(nullptr);
        QVERIFY(!details->isVisible());
        QMetaObject::invokeMethod(section, "activateDetails");
        QCOMPARE(triggered.count(), 1);

        // After the set action is deleted, a click must not trigger anything.
        section->setDetailsAction(more);
        delete more;
        QTest::mouseClick(details, Qt::LeftButton); // nothing left to trigger
    }

    void titleFont_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("titlePoints");
        // The title is one point smaller than the application font: 9 gives 8, 50 gives 49.
        QTest::newRow("9 pt") << 9 << 8;
        QTest::newRow("10 pt") << 10 << 9;
        QTest::newRow("50 pt") << 50 << 49;
    }

    void titleFont()
    {
        QFETCH(int, points);
        QFETCH(int, titlePoints);
        const QFont saved = QApplication::font();
        // The application font is changed only around construction, so the label keeps the size
        // read then.
        QApplication::setFont(QFont(QStringLiteral("Arial"), points));
        QRibbonSection section(nullptr, QStringLiteral("Layer"));
        QApplication::setFont(saved);
        QLabel *title = section.findChild<QLabel *>();
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Layer"));
        QCOMPARE(title->font().pointSize(), titlePoints);
        // The family comes from AppSettings, not from the Arial application font.
        QCOMPARE(title->font().family(), AppSettings::uiFontFamily());
        section.setTitle(QStringLiteral("Other"));
        QCOMPARE(title->text(), QStringLiteral("Other"));
        // A section's tag starts at -1 until setTag is called.
        QCOMPARE(section.tag(), -1);
        section.setTag(7);
        QCOMPARE(section.tag(), 7);
    }

    // ----- ribbon pages and sections -----

    void pagesAndSectionLookup()
    {
        QRibbon ribbon;
        const QString common = QStringLiteral("Common"), edit = QStringLiteral("Edit");
        // The label keeps its ampersand; the name pointer sets the content page's object name.
        QWidget *commonPage = ribbon.addPage(QStringLiteral("&Common"), &common);
        QWidget *editPage = ribbon.addPage(QStringLiteral("&Edit"), &edit);
        // Without a name pointer the content page's object name stays empty.
        QWidget *anonymous = ribbon.addPage(QStringLiteral("Other"));
        QCOMPARE(ribbon.count(), 3);
        QCOMPARE(ribbon.tabText(1), QStringLiteral("&Edit"));
        QCOMPARE(commonPage->objectName(), common);
        QCOMPARE(anonymous->objectName(), QString());
        // The tab shows a wrapper holding the content (in a sideways
        // scroller) and its collapse button.
        QVERIFY(ribbon.widget(0) != commonPage);
        QVERIFY(ribbon.widget(0)->isAncestorOf(commonPage));
        QVERIFY(ribbon.widget(0)->findChild<QRibbonButton *>());

        const QString s0 = QStringLiteral("s0"), s1 = QStringLiteral("s1"), s2 = QStringLiteral("s2");
        auto *first = new QRibbonSection(commonPage, QString(), &s0);
        auto *second = new QRibbonSection(commonPage, QString(), &s1);
        auto *third = new QRibbonSection(editPage, QString(), &s2);
        // stray uses a lowercase page name below, so no page matches.
        auto *stray = new QRibbonSection(nullptr, QString(), &s2);
        ribbon.addSection(common, first);
        ribbon.addSection(common, second);
        ribbon.addSection(edit, third);
        ribbon.addSection(QStringLiteral("common"), stray); // names are exact
        // A section for an unknown page is not reparented, so the test deletes it itself.
        QCOMPARE(stray->parent(), nullptr);
        delete stray;

        // Sections are laid out in a horizontal row in the order they were added.
        QHBoxLayout *row = qobject_cast<QHBoxLayout *>(commonPage->layout());
        QVERIFY(row);
        QCOMPARE(row->indexOf(first), 0);
        QCOMPARE(row->indexOf(second), 1);

        QCOMPARE(ribbon.section(s1), second);
        QCOMPARE(ribbon.section(s2), third);
        // Section lookup is case-sensitive.
        QCOMPARE(ribbon.section(QStringLiteral("S1")), nullptr);
        QCOMPARE(ribbon.section(QStringLiteral("none")), nullptr);

        // Child 0 of a page is its layout.
        QCOMPARE(ribbon.sectionAt(0, 0), nullptr);
        // sectionAt counts a page's children, so the first section is index 1.
        QCOMPARE(ribbon.sectionAt(0, 1), first);
        QCOMPARE(ribbon.sectionAt(0, 2), second);
        QCOMPARE(ribbon.sectionAt(1, 1), third);
        // Index 3 is past the last section on page 0; page 3 does not exist.
        QCOMPARE(ribbon.sectionAt(0, 3), nullptr);
        QCOMPARE(ribbon.sectionAt(3, 0), nullptr);
        // Negative page or child indexes give null.
        QCOMPARE(ribbon.sectionAt(-1, 1), nullptr);
        QCOMPARE(ribbon.sectionAt(0, -1), nullptr);
        new QLabel(commonPage); // a child that is no section
        // Index 3 is now the label, which is not a section, so the answer is still null.
        QCOMPARE(ribbon.sectionAt(0, 3), nullptr);
    }

    void tabForms()
    {
        QRibbon ribbon;
        const QString tools = QStringLiteral("Tools");
        const QString wrappedName = QStringLiteral("Wrapped");

        auto *named = new QWidget;
        // addTab with a name pointer labels the tab with the name and returns the new index.
        QCOMPARE(ribbon.addTab(named, &tools), 0); // labelled with its name
        auto *plain = new QWidget;
        plain->setObjectName(QStringLiteral("Plain"));
        // Without a name the label comes from the widget's object name.
        QCOMPARE(ribbon.addTab(plain), 1);
        auto *inserted = new QWidget;
        // Inserting at 0 shifts the other tabs right; the name pointer sets the inserted content's
        // object name.
        QCOMPARE(ribbon.insertTab(0, inserted, QStringLiteral("First"), &wrappedName), 0);

        QCOMPARE(ribbon.tabText(0), QStringLiteral("First"));
        QCOMPARE(ribbon.tabText(1), tools);
        QCOMPARE(ribbon.tabText(2), QStringLiteral("Plain"));
        QCOMPARE(inserted->objectName(), wrappedName);
        QVERIFY(ribbon.widget(0) != inserted);
        QCOMPARE(ribbon.widget(2), plain); // not wrapped, no collapse button
        QCOMPARE(plain->findChild<QRibbonButton *>(), nullptr);

        // A wrapped page without a layout gets one for its sections;
        // a plain page is not among the wrapped pages.
        const QString s = QStringLiteral("s");
        auto *section = new QRibbonSection(nullptr, QString(), &s);
        ribbon.addSection(wrappedName, section);
        // addSection reparents to the inner content widget and gives it a horizontal layout with
        // spacing 2.
        QCOMPARE(section->parentWidget(), inserted);
        QCOMPARE(qobject_cast<QHBoxLayout *>(inserted->layout())->spacing(), 2);
        auto *other = new QRibbonSection;
        // A plain tab is not found by name, so the section stays without a parent.
        ribbon.addSection(QStringLiteral("Plain"), other);
        QCOMPARE(other->parent(), nullptr);
        delete other;
    }

    void indexAndTextSignals()
    {
        QRibbon ribbon;
        ribbon.addPage(QStringLiteral("A"));
        ribbon.addPage(QStringLiteral("B"));
        QSignalSpy index(&ribbon, &QRibbon::currentIndexChanged);
        QSignalSpy text(&ribbon, &QRibbon::tabTextChanged);
        ribbon.setCurrentIndex(1);
        // currentIndexChanged is emitted on every setCurrentIndex call, even when the index is
        // already 1, so two calls give two signals.
        ribbon.setCurrentIndex(1);
        QCOMPARE(ribbon.currentIndex(), 1);
        QCOMPARE(index.count(), 2);
        QCOMPARE(index.at(1).at(0).toInt(), 1);
        // setTabText emits tabTextChanged with the index and the new text.
        ribbon.setTabText(0, QStringLiteral("&Datei"));
        QCOMPARE(ribbon.tabText(0), QStringLiteral("&Datei"));
        QCOMPARE(text.count(), 1);
        QCOMPARE(text.at(0).at(0).toInt(), 0);
        QCOMPARE(text.at(0).at(1).toString(), QStringLiteral("&Datei"));
    }

    // ----- collapsing -----

    void collapseOpenFoldAndExpand()
    {
        RibbonWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.host));
        QRibbon *ribbon = w.ribbon;
        // Full size is measured while the ribbon is still expanded.
        const QSize full = ribbon->size();
        const int tabHeight = ribbon->tabBar()->height();
        // The page area must be more than 20 pixels tall so full and collapsed heights differ.
        QVERIFY(full.height() > tabHeight + 20);
        QCOMPARE(iconColour(w.collapseButton(0)->icon()), m_upColour);
        QSignalSpy visibility(ribbon, &QRibbon::ribbonVisibilityChanged);
        QSignalSpy index(ribbon, &QRibbon::currentIndexChanged);

        // Collapse: only the tab row keeps its place, the text area gets the rest.
        QTest::mouseClick(w.collapseButton(0), Qt::LeftButton);
        QCOMPARE(visibility.count(), 1);
        QCOMPARE(visibility.at(0).at(0).toBool(), false);
        // Collapsed, both size hints keep the full width but only the tab height.
        QCOMPARE(ribbon->sizeHint(), QSize(full.width(), tabHeight));
        QCOMPARE(ribbon->minimumSizeHint(), QSize(full.width(), tabHeight));
        QVERIFY(!ribbon->widget(0)->isVisible());
        QVERIFY(!ribbon->widget(1)->isVisible());
        QCOMPARE(iconColour(w.collapseButton(0)->icon()), m_pinColour);
        QCOMPARE(iconColour(w.collapseButton(1)->icon()), m_pinColour);
        // The layout settles in the event loop, so QTRY polls until the heights match.
        QTRY_COMPARE(ribbon->height(), tabHeight);
        QTRY_COMPARE(w.below->y(), tabHeight);

        // The current tab opens the page at full size; the ribbon stays collapsed.
        w.clickTab(0);
        // The page shows at full size, but no visibility signal is sent and the pin icon stays.
        QVERIFY(w.pageShown());
        QCOMPARE(ribbon->sizeHint(), full);
        QTRY_COMPARE(ribbon->height(), full.height());
        QCOMPARE(iconColour(w.collapseButton(0)->icon()), m_pinColour);

        // Again: folded away.
        w.clickTab(0);
        QVERIFY(!w.pageShown());
        QCOMPARE(ribbon->sizeHint(), QSize(full.width(), tabHeight));
        QTRY_COMPARE(ribbon->height(), tabHeight);

        // Open once more and pin it with the page's button: expanded for good.
        w.clickTab(0);
        QTRY_COMPARE(ribbon->height(), full.height());
        QVERIFY(w.collapseButton(0)->isVisible());
        QTest::mouseClick(w.collapseButton(0), Qt::LeftButton);
        QCOMPARE(visibility.count(), 2);
        QCOMPARE(visibility.at(1).at(0).toBool(), true);
        QCOMPARE(iconColour(w.collapseButton(0)->icon()), m_upColour);
        QCOMPARE(iconColour(w.collapseButton(1)->icon()), m_upColour);
        // Expanded, the hint is the plain tab widget's own hint.
        QCOMPARE(ribbon->sizeHint(), ribbon->QTabWidget::sizeHint());
        QVERIFY(w.pageShown());
        // Only the current page is shown, as the tab widget keeps it.
        QVERIFY(!ribbon->widget(1)->isVisible());
        QTRY_COMPARE(ribbon->height(), full.height());
        // Only tab 0 was clicked so far, so the index never changed.
        QCOMPARE(index.count(), 0);

        // Expanded, a tab click just switches pages.
        w.clickTab(1);
        QCOMPARE(index.count(), 1);
        QCOMPARE(index.at(0).at(0).toInt(), 1);
        QCOMPARE(ribbon->currentIndex(), 1);
        QVERIFY(w.pageShown());
        QVERIFY(!ribbon->widget(0)->isVisible());
        // Switching pages while expanded sends no visibility signal.
        QCOMPARE(visibility.count(), 2);
    }

    void anotherTabWhileCollapsedKeepsPagesFolded()
    {
        RibbonWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.host));
        QRibbon *ribbon = w.ribbon;
        const QSize full = ribbon->size();
        const int tabHeight = ribbon->tabBar()->height();
        // The hideShow slot collapses the ribbon just as the collapse button does.
        QMetaObject::invokeMethod(ribbon, "hideShow");
        QSignalSpy index(ribbon, &QRibbon::currentIndexChanged);
        QSignalSpy visibility(ribbon, &QRibbon::ribbonVisibilityChanged);

        // A different tab while folded switches pages but keeps them folded at tab height.
        w.clickTab(1);
        QCOMPARE(ribbon->currentIndex(), 1);
        QCOMPARE(index.count(), 1);
        QCOMPARE(index.at(0).at(0).toInt(), 1);
        QCOMPARE(ribbon->sizeHint(), QSize(full.width(), tabHeight));
        QTRY_COMPARE(ribbon->height(), tabHeight);

        // From an opened page, another tab folds the pages too.
        w.clickTab(1);
        QTRY_COMPARE(ribbon->height(), full.height());
        w.clickTab(0);
        QCOMPARE(ribbon->currentIndex(), 0);
        QCOMPARE(index.count(), 2);
        QCOMPARE(ribbon->sizeHint(), QSize(full.width(), tabHeight));
        QTRY_COMPARE(ribbon->height(), tabHeight);

        // A press beside the tabs changes no tab but folds an opened page.
        w.clickTab(0);
        QCOMPARE(ribbon->sizeHint(), full);
        // showRibbon with -1 folds the opened page without changing the tab or sending a
        // visibility signal.
        QMetaObject::invokeMethod(ribbon, "showRibbon", Q_ARG(int, -1));
        QCOMPARE(index.count(), 2);
        QCOMPARE(ribbon->sizeHint(), QSize(full.width(), tabHeight));
        QCOMPARE(visibility.count(), 0);

        // hideShow from the folded state expands as well.
        QMetaObject::invokeMethod(ribbon, "hideShow");
        QCOMPARE(visibility.count(), 1);
        QVERIFY(visibility.at(0).at(0).toBool());
        QVERIFY(w.pageShown());
        QCOMPARE(ribbon->sizeHint(), ribbon->QTabWidget::sizeHint());
    }

    void setRibbonVisibleOnlyChangesTheFlag()
    {
        RibbonWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.host));
        QRibbon *ribbon = w.ribbon;
        QSignalSpy visibility(ribbon, &QRibbon::ribbonVisibilityChanged);
        // setRibbonVisible(false) sends the signal, yet the page stays shown and the up icon
        // stays.
        QMetaObject::invokeMethod(ribbon, "setRibbonVisible", Q_ARG(bool, false));
        QCOMPARE(visibility.count(), 1);
        QCOMPARE(visibility.at(0).at(0).toBool(), false);
        QVERIFY(w.pageShown());
        QCOMPARE(iconColour(w.collapseButton(0)->icon()), m_upColour);
        // In this state both size hints report -1,-1, unlike the tab-height hints of a collapse
        // through the button.
        QCOMPARE(ribbon->sizeHint(), QSize(-1, -1));
        QCOMPARE(ribbon->minimumSizeHint(), QSize(-1, -1));

        // Setting it back restores the plain tab widget hint.
        QMetaObject::invokeMethod(ribbon, "setRibbonVisible", Q_ARG(bool, true));
        QCOMPARE(visibility.at(1).at(0).toBool(), true);
        QCOMPARE(ribbon->sizeHint(), ribbon->QTabWidget::sizeHint());
    }
};

// Builds main for TestRibbon; the moc include below supplies the meta-object code that Q_OBJECT
// needs in a .cpp file.
TOMBRA_TEST_MAIN(TestRibbon)
#include "tst_ribbon.moc"
