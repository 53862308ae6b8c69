// The main window's ribbon, the operations that keep its buttons in step with
// the actions, the window title and retranslation, and the permission lists.

#include "app/MainWindow.h"

#include "document/PreviewFileWidget.h"

#include "core/AppTranslation.h"
#include "app/QRibbon.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QStandardItemModel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One ribbon tab. The name is the page's object name, which addSection uses to find the page. The
// label is translated text whose & marks the mnemonic key.
struct RibbonPage
{
    const char *name;
    const char *label;
};

// The array order is the tab order. RibbonSectionSpec::page and the tab loop in retranslateUi both
// index into it, so inserting a page shifts both.
const RibbonPage kPages[] = {
    {"Common", "&Common"},   {"File", "&File"},         {"Edit", "&Edit"},     {"View", "&View"},
    {"Create", "C&reate"},   {"Database", "&Database"}, {"Print", "&Print"},   {"SmartCard", "&SmartCard"},
    {"Window", "&Window"},   {"Help", "&Help"},
};

struct RibbonSectionSpec
{
    // This is an index into kPages: 0 is Common and 9 is Help.
    int page;
    const char *name;
    // These are pointers to members, resolved against the window only in createRibbon. So the
    // table can be static and built before any action exists.
    QList<QAction *MainWindow::*> actions;
    // When set, only one button of the section can be checked at a time, as with the front/back
    // side pair and the drawing tools.
    bool exclusive;
};

const QList<RibbonSectionSpec> &ribbonSections()
{
    using M = MainWindow;
    // The list is built once. Its order is also the order in which sections reach the ribbon. An
    // action may appear in several sections (NewAct on both Common and File), and each appearance
    // gets its own button.
    static const QList<RibbonSectionSpec> sections = {
        {0, "s0_f", {&M::NewAct, &M::OpenAct, &M::SaveAct}, false},
        {0, "s0_e", {&M::undoAct, &M::redoAct, &M::fitToCardAct}, false},
        {0, "s0_v", {&M::zoomInAct, &M::zoomOutAct}, false},
        {0, "s0_l", {&M::frontSideAct, &M::backSideAct}, true},
        {0, "s0_d", {&M::dbFirstAct, &M::dbPrevAct, &M::dbNextAct, &M::dbLastAct}, false},
        {0, "s0_p", {&M::printAct}, false},
        {1, "s1", {&M::NewAct, &M::OpenAct, &M::SaveAct, &M::SaveAsAct, &M::recentAct, &M::UserAct, &M::exitAct}, false},
        {2, "s2_1", {&M::undoAct, &M::redoAct}, false},
        {2, "s2_2", {&M::cutAct, &M::copyAct, &M::pasteAct, &M::duplicateAct, &M::deleteAct, &M::selectAllAct, &M::fitToCardAct}, false},
        {2, "s2_3", {&M::bringToFrontAct, &M::bringForwardAct, &M::sendBackwardAct, &M::sendToBackAct}, false},
        {2, "s2_4", {&M::leftAct, &M::hCenterAct, &M::rightAct}, false},
        {3, "s3", {&M::zoomInAct, &M::zoomOutAct}, false},
        {3, "s3_1", {&M::frontSideAct, &M::backSideAct}, true},
        {3, "s3_2", {&M::rulerAct, &M::gridAct, &M::layoutAct}, false},
        {4, "s4", {&M::selectAct, &M::textAct, &M::imageAct, &M::barcodeAct, &M::barcode2DAct, &M::rectAct,
                   &M::roundRectAct, &M::lineAct, &M::ellipseAct, &M::polygonAct, &M::polylineAct,
                   &M::bezierAct, &M::rotateAct, &M::dateAct, &M::templateAct, &M::pntblockAct}, true},
        {5, "s5", {&M::dbConnectAct}, false},
        {5, "s5_1", {&M::dbFirstAct, &M::dbPrevAct, &M::dbNextAct, &M::dbLastAct}, false},
        {5, "s5_2", {&M::dbRefreshAct, &M::dbFindAct, &M::dbFilterAct, &M::dbMonitorAct}, false},
        {6, "s6", {&M::printAct}, false},
        {7, "s7", {&M::cardM1Act, &M::cardUlAct}, false},
        {8, "s8", {&M::cascadeAct, &M::tileAct}, false},
        {8, "s8_1", {&M::previousAct, &M::nextAct}, false},
        {8, "s8_2", {&M::closeAct, &M::closeAllAct, &M::separatorAct, &M::openedWindowAct}, false},
        {9, "s9", {&M::helpAct, &M::aboutAct}, false},
    };
    return sections;
}

} // namespace

// The actions, recentFilesMenu, windowMenu and m_languageButton must already exist.
// applyPermissions calls this again, which builds a complete new ribbon.
void MainWindow::createRibbon()
{
    auto *holder = new QWidget(this);
    // The holder takes the menu bar's place, above the central area and the docks.
    setMenuWidget(holder);

    auto *ribbon = new QRibbon(holder);
    ribbon->setObjectName(QStringLiteral("ribbonTap"));

    QList<QWidget *> pages;
    for (const RibbonPage &page : kPages) {
        const QString name = QString::fromLatin1(page.name);
        // Pages are collected in kPages order, so spec.page can index this list directly.
        pages << ribbon->addPage(AppTranslation::translate(QString::fromLatin1(page.label)), &name);
    }

    QList<QRibbonSection *> sections;
    for (const RibbonSectionSpec &spec : ribbonSections()) {
        const QString name = QString::fromLatin1(spec.name);
        auto *section = new QRibbonSection(pages.at(spec.page), QString(), &name);
        // The Help section gets the language button first, before Help and About.
        // createLanguageMenu must therefore have run before this.
        if (name == QLatin1String("s9"))
            section->addButton(m_languageButton);
        for (QAction *MainWindow::*member : spec.actions) {
            QAction *action = this->*member;
            QRibbonButton *button = section->addAction(action);
            // The key belongs to the action, which the window holds: it
            // works whichever page is shown.
            button->setShortcut(QKeySequence());
            // The recent-files and open-windows buttons open their menus as soon as they are
            // clicked, instead of triggering their actions.
            if (member == &MainWindow::recentAct) {
                button->setMenu(recentFilesMenu);
                button->setPopupMode(QToolButton::InstantPopup);
            } else if (member == &MainWindow::openedWindowAct) {
                button->setMenu(windowMenu);
                button->setPopupMode(QToolButton::InstantPopup);
            }
        }
        if (spec.exclusive)
            section->setExclusive(true);
        sections << section;
    }
    // The ribbon made before, if any, goes later: its sections are no
    // longer the ones shown.
    m_ribbonSections.clear();
    for (QRibbonSection *section : qAsConst(sections))
        m_ribbonSections.insert(section->objectName(), section);

    // Index i matches in both lists because sections were appended in the order ribbonSections()
    // gives them.
    for (int i = 0; i < sections.size(); ++i) {
        const RibbonSectionSpec &spec = ribbonSections().at(i);
        ribbon->addSection(QString::fromLatin1(kPages[spec.page].name), sections.at(i));
    }

    // With no margins or spacing, the ribbon fills the holder edge to edge.
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ribbon);
    holder->setLayout(layout);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRibbonSection *MainWindow::ribbonSection(const QString &name) const
{
    // This returns null for an unknown name, and every caller checks for that.
    return m_ribbonSections.value(name);
}

void MainWindow::setActionEnabled(const QString &section, QAction *action, bool enabled)
{
    // A denied action is left exactly as it is: neither it nor its button is switched. A state
    // change can never turn on what the rights deny.
    if (!action || deniedActions.contains(action->objectName()))
        return;
    action->setEnabled(enabled);
    if (QRibbonSection *s = ribbonSection(section))
        s->setButtonEnabled(action->objectName(), enabled);
}

void MainWindow::enableAction(QAction *action, bool enabled)
{
    if (!action)
        return;
    // Unlike setActionEnabled, a denial forces the action off here. Its ribbon button is not
    // touched.
    action->setEnabled(enabled && !deniedActions.contains(action->objectName()));
}

void MainWindow::setRibbonButtonChecked(const QString &section, QAction *action, bool checked)
{
    if (!action)
        return;
    if (QRibbonSection *s = ribbonSection(section))
        s->setButtonChecked(action->objectName(), checked);
    action->setChecked(checked);
}

void MainWindow::setRibbonButtonState(const QString &section, QAction *action, bool checked,
                                      const QString &textChecked, const QString &textUnchecked)
{
    if (!action)
        return;
    // The English text is kept in the action's data and translated only for the button.
    // retranslateRibbonSection later translates the same data again in the new language.
    const QString english = checked ? textChecked : textUnchecked;
    action->setData(english);
    action->setChecked(checked);
    if (QRibbonSection *s = ribbonSection(section))
        s->setButtonState(action->objectName(), checked, AppTranslation::translate(english));
}

void MainWindow::updateSenderButton(const QString &section, const QString &textChecked,
                                    const QString &textUnchecked)
{
    // sender() is set only when this runs as a slot from a QAction. A direct call gets null and
    // does nothing. These texts are shown as given, untranslated.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    if (QRibbonSection *s = ribbonSection(section)) {
        const bool checked = action->isChecked();
        s->setButtonState(action->objectName(), checked, checked ? textChecked : textUnchecked);
    }
}

void MainWindow::retranslateRibbonSection(const QString &section)
{
    if (QRibbonSection *s = ribbonSection(section)) {
        // For each button with an action, the text is the action's English data translated now.
        // The tooltip is copied from the action, so setActionToolTips must have run first.
        for (int i = 0; i < s->buttonCount(); ++i) {
            auto *button = dynamic_cast<QRibbonButton *>(s->buttonAt(i));
            QAction *action = button ? button->action() : nullptr;
            if (!action)
                continue;
            button->setToolTip(action->toolTip());
            const QString text = AppTranslation::translate(action->data().toString());
            button->setText(text);
            action->setText(text);
        }
    }
    // This runs once per section, whether or not the section was found.
    updateLayoutAction();
}

void MainWindow::setLoggedInUser(const QString &userName, qint64 userId)
{
    m_loggedInUser = userName;
    // An empty name means nobody is logged in, and the id becomes -1 whatever was passed.
    m_loggedInUserId = userName.isEmpty() ? -1 : userId;
}

void MainWindow::retranslateUi(QMainWindow *window)
{
    // The title reads, for example, "TOMBRA (V1.4.0)   [ Login: admin ]", with "Login" translated
    // and the name shown as stored.
    window->setWindowTitle(QStringLiteral("%1 (V%2)   [ %3: %4 ]")
                               .arg(QStringLiteral("TOMBRA"), QStringLiteral("1.4.0"),
                                    AppTranslation::translate(QStringLiteral("Login")), m_loggedInUser));

    auto *ribbon = findChild<QRibbon *>(QStringLiteral("ribbonTap"));
    if (!ribbon)
        return;

    // Tabs are relabeled only when the ribbon has more than eight. At most ten are relabeled,
    // which is the size of kPages.
    if (ribbon->count() > 8) {
        for (int i = 0; i < 10 && i < ribbon->count(); ++i)
            ribbon->setTabText(i, AppTranslation::translate(QString::fromLatin1(kPages[i].label)));
    }

    // Tooltips come before the sections, because retranslateRibbonSection copies each action's
    // tooltip to its button.
    setActionToolTips();

    // This names each of the 24 sections in ribbonSections().
    static const char *const kSectionOrder[] = {"s0_f", "s0_e", "s0_v", "s0_d", "s0_l", "s0_p",
                                                "s1",   "s2_1", "s2_2", "s2_3", "s2_4", "s3",
                                                "s3_1", "s3_2", "s4",   "s5",   "s5_1", "s5_2",
                                                "s6",   "s7",   "s8",   "s8_1", "s8_2", "s9"};
    for (const char *name : kSectionOrder)
        retranslateRibbonSection(QString::fromLatin1(name));

    if (propertyDock)
        propertyDock->setWindowTitle(AppTranslation::translate(QStringLiteral("Property")));
    retranslatePropertyPanel();
    if (itemListDock)
        itemListDock->setWindowTitle(AppTranslation::translate(QStringLiteral("Item List")));
    if (imageCropDock)
        imageCropDock->setWindowTitle(AppTranslation::translate(QStringLiteral("Image Crop")));
    if (thumbnailDock)
        thumbnailDock->setWindowTitle(AppTranslation::translate(QStringLiteral("Thumbnail")));
    if (previewPanel)
        previewPanel->retranslateUi();

    if (databaseDock)
        databaseDock->setWindowTitle(databaseDockTitle());

    if (fieldValueModel) {
        // The column count is set first so that both header labels have a column to go to.
        fieldValueModel->setColumnCount(2);
        fieldValueModel->setHorizontalHeaderLabels(
            {AppTranslation::translate(QStringLiteral("Field name")),
             AppTranslation::translate(QStringLiteral("Value"))});
    }

    if (adjustToRealSize)
        adjustToRealSize->setText(AppTranslation::translate(adjustToRealSize->data().toString()));
}
