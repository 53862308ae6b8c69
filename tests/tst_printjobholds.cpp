// A printing document is kept as its job found it: every change the operator
// asks of it while its job runs (a chip write list imported, added to,
// undone or redone; an item edited in the property panel, dragged, nudged,
// deleted, pasted, drawn, restacked, aligned, grouped or fitted; the card's
// colour or orientation; a picture dropped; an edit undone; a connect) is
// refused with the Print Warning box and leaves the document and its history
// as they were; every card of the run is the card the job began with (its
// panels and its chip, read back from the printer's card folders), and the
// job ends without a word.

#include "support/ChipEntries.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"
#include "support/WindowInput.h"

#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/LayerWidget.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "platform/dcrf32/control.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"
#include "smartcardui/MifareDialog.h"
#include "smartcardui/NtagDialog.h"
#include "smartcardui/PrintChipLink.h"
#include "smartcardui/WriteListTables.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QUndoStack>
#include <QUrl>

#include <functional>

using namespace PrintFixture;
using ChipEntries::chipPage;
using ChipEntries::m1Block;

namespace {

const QString kRefusal = QStringLiteral("Printing is in progress. Do not modify this document.");
constexpr int kCards = 4;

// Opens the card's chip.json in the duplex printer's card folder. If the file cannot be opened, it
// returns a default VirtualCard, so a card with no chip file is compared as an empty chip rather
// than stopping the test.
VirtualCard chipOf(int card)
{
    QFile file(cardFile(duplex(), card, QStringLiteral("chip.json")));
    if (!file.open(QIODevice::ReadOnly))
        return VirtualCard();
    return VirtualCard::fromJson(QJsonDocument::fromJson(file.readAll()).object());
}

// What a card carries: its panels as the printer got them, and the chip
// entries the lists write.
struct CardSeen
{
    QList<QImage> panels;
    QList<QByteArray> chip;
    // Two cards match only when all three panel images and all three chip entries are equal. This
    // is how each card of the held run is checked against the same card of the reference run.
    bool operator==(const CardSeen &other) const { return panels == other.panels && chip == other.chip; }
};

// Collects the front colour, black and overlay panels of one card, then chip entries 4, 5 and 6.
// For an NTAG run these are read as pages and for a Mifare run as blocks, so the caller must pass
// the same kind the printer was loaded with.
CardSeen cardSeen(int card, bool ntag)
{
    CardSeen seen;
    for (const char *panel : {"front-color.png", "front-black.png", "front-overlay.png"})
        seen.panels << QImage(cardFile(duplex(), card, QLatin1String(panel)));
    const VirtualCard chip = chipOf(card);
    for (int at : {4, 5, 6})
        seen.chip << (ntag ? chip.page(at) : chip.block(at));
    return seen;
}

// Everything a Path callback needs. The window and its view, the front scene with its two placed
// items, a scratch folder for files, and the chip kind of this row.
struct Rig
{
    MainWindow *window = nullptr;
    DrawView *view = nullptr;
    DrawScene *front = nullptr;
    GraphicsSimpleTextItem *text = nullptr;
    GraphicsRectItem *rect = nullptr;
    QString folder;
    bool ntag = false;

    // Updates the actions after selecting, so that actions which depend on the selection (align,
    // group, fit) have their state refreshed before a path triggers them.
    void select(const QList<QGraphicsItem *> &items)
    {
        EditorWindow::select(window, front, items);
        window->updateActions();
    }
    // Updates the actions before every trigger, so the action acts on its state for the current
    // selection and the current printing flag, not on a state left from earlier.
    void trigger(QAction *action)
    {
        window->updateActions();
        action->trigger();
    }
    // Finds a property panel row by its group and name, and static-casts it to QtVariantProperty
    // so that setValue and value can be used on it.
    QtVariantProperty *row(const char *group, const char *name) const
    {
        return static_cast<QtVariantProperty *>(
            window->propertyPanel->row(QString::fromLatin1(group), QString::fromLatin1(name)));
    }
};

// One way the operator changes the document: what it needs before the job
// (history, clipboard), and the change itself, as the operator makes it.
struct Path
{
    // Used as the first part of each data row's name.
    const char *name;
    // Chooses the NTAG card kind and page list instead of the Mifare ones. Of all the paths, only
    // the UL/NTag import sets it.
    bool ntag;
    // Runs once before the reference print, so both print runs start from the same history and
    // clipboard. A null value means there is nothing to prepare.
    std::function<void(Rig &)> before;
    // Runs twice while the job is held, and once more after the job ends.
    std::function<void(Rig &)> change;
};

// A write-list file of one entry.
QString listFile(const Rig &rig, bool ntag)
{
    // Writes a one-entry list into the row's own folder, named after the chip kind. For NTAG it is
    // page 5 with four data bytes; for Mifare it is sector 1, block 2 with sixteen bytes.
    // ChipEntries::complete wraps the XML before it is written.
    const QString path = rig.folder + (ntag ? QStringLiteral("/pages.xml") : QStringLiteral("/blocks.xml"));
    const QByteArray xml = ntag ? "<NtagPages><NTagPageData PageNum=\"5\" IsWrite=\"1\" data=\"0A0B0C0D\"/></NtagPages>"
                                : "<M1Sectors M1Type=\"0\"><M1Block SectorID=\"1\" BlockID=\"2\" Key=\"FFFFFFFFFFFF\" "
                                  "IsWrite=\"1\" data=\"0102030405060708090A0B0C0D0E0F10\"/></M1Sectors>";
    TestHarness::writeFile(path, ChipEntries::complete(xml));
    return path;
}

// Builds a new list on every call. Both the data function and the test call it and pick a path by
// its index, so the order of the entries must not depend on anything that can change between the
// two calls.
QList<Path> paths()
{
    // The dialog reply is queued before the menu action opens the dialog. Inside the dialog, the
    // Yes reply is queued ahead of the file path, then the import slot is called directly. The
    // dialog is then closed as accepted.
    const auto importList = [](bool ntag) {
        return [ntag](Rig &rig) {
            const QString file = listFile(rig, ntag);
            UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [file](QDialog *dialog) {
                UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
                UiPrompt::queueReply(UiPrompt::Reply::file(file));
                static_cast<WriteListDialog *>(dialog)->onBtnImportToList();
            }));
            rig.trigger(ntag ? rig.window->cardUlAct : rig.window->cardM1Act);
        };
    };
    // The Mifare list's sector taken out in the dialog.
    const auto takeOut = [](Rig &rig) {
        // Selects cell (0,0) of the Mifare write table and deletes that sector. While the job is
        // held, this must be refused, just like an import.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
            auto *m1 = static_cast<MifareDialog *>(dialog);
            m1->table()->setCurrentCell(0, 0);
            m1->delOneWriteSector();
        }));
        rig.trigger(rig.window->cardM1Act);
    };
    // A change of the chip list made before the job (undone too, for redo).
    const auto listChanged = [takeOut](bool undone) {
        // Checks that the removal made exactly one undo step. When asked, it undoes that step with
        // Ctrl+Z, so the following Redo has something to redo.
        return [takeOut, undone](Rig &rig) {
            const int steps = rig.view->undoStack()->count();
            takeOut(rig);
            QCOMPARE(rig.view->undoStack()->count(), steps + 1);
            if (undone)
                QTest::keyClick(rig.window, Qt::Key_Z, Qt::ControlModifier);
        };
    };
    // The operator's selection, then an action.
    const auto onRect = [](std::function<void(Rig &)> act) {
        // Sets the selection first and runs the action after it, because actions such as Bring to
        // front and Fit to card work on what is selected.
        return [act](Rig &rig) {
            rig.select({rig.rect});
            act(rig);
        };
    };
    // Align and Group need more than one item, so both the rectangle and the text are selected.
    const auto onBoth = [](std::function<void(Rig &)> act) {
        return [act](Rig &rig) {
            rig.select({rig.rect, rig.text});
            act(rig);
        };
    };
    // There are 23 paths. Each one becomes two data rows.
    return {
        {"M1 Card: Import to list", false, nullptr, importList(false)},
        {"UL/NTag Card: Import to list", true, nullptr, importList(true)},
        {"M1 Card: a sector taken out of the list", false, nullptr, takeOut},
        {"Undo of a list change (Ctrl+Z)", false, listChanged(false),
         [](Rig &rig) { QTest::keyClick(rig.window, Qt::Key_Z, Qt::ControlModifier); }},
        {"Redo of a list change (Ctrl+Y)", false, listChanged(true),
         [](Rig &rig) { QTest::keyClick(rig.window, Qt::Key_Y, Qt::ControlModifier); }},
        {"Undo of an item edit (Undo)", false,
         [](Rig &rig) {
             rig.select({rig.rect});
             // Widening the rectangle by 3 before the job leaves one item edit on the undo stack,
             // so the Undo action has a step it could undo.
             rig.row("Basic", "widthU")->setValue(rig.row("Basic", "widthU")->value().toDouble() + 3);
         },
         [](Rig &rig) { rig.trigger(rig.window->undoAct); }},
        {"Property panel: an item's width", false, nullptr, onRect([](Rig &rig) {
             // The new width is the current width plus 5, so the value always differs from the
             // current one and the panel is really asked to change it.
             rig.row("Basic", "widthU")->setValue(rig.row("Basic", "widthU")->value().toDouble() + 5);
         })},
        {"Property panel: the card's colour", false, nullptr,
         [](Rig &rig) {
             // With nothing selected, the panel shows the CardSetup rows used here.
             rig.select({});
             rig.row("CardSetup", "cardcolor")->setValue(QColor(Qt::yellow));
         }},
        {"Property panel: the contactless card type", false, nullptr,
         [](Rig &rig) {
             rig.select({});
             rig.row("CardSetup", "contactlesscardtype")->setValue(0);
         }},
        {"Drag of an item", false, nullptr, onRect([](Rig &rig) {
             // Drags from the rectangle's centre to a point 60 scene units to the right and 40
             // down.
             const QPointF from = rig.rect->sceneBoundingRect().center();
             WindowInput::dragFrame(rig.view, from, from + QPointF(60, 40));
         })},
        {"Arrow key", false, nullptr, onRect([](Rig &rig) {
             // Gives the view the focus so that the arrow key goes to the view and not to the
             // window.
             rig.view->setFocus();
             QTest::keyClick(rig.view, Qt::Key_Right);
         })},
        {"Delete key", false, nullptr, onRect([](Rig &rig) { QTest::keyClick(rig.window, Qt::Key_Delete); })},
        {"Paste (Ctrl+V)", false,
         [](Rig &rig) {
             // Ctrl+C before the job fills the clipboard with the rectangle, so the Ctrl+V during
             // the job has something to paste.
             rig.select({rig.rect});
             QTest::keyClick(rig.window, Qt::Key_C, Qt::ControlModifier);
         },
         [](Rig &rig) {
             rig.window->updateActions();
             QTest::keyClick(rig.window, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Double-click on a text", false, nullptr,
         [](Rig &rig) { WindowInput::doubleClick(rig.view, rig.text->sceneBoundingRect().center()); }},
        {"A rectangle drawn", false, nullptr,
         [](Rig &rig) {
             // With the rectangle tool active, the frame from (600,420) to (760,560) lies clear of
             // both items. The text spans x 40–540 and y 40–130, and the rectangle spans x 80–380
             // and y 300–500.
             rig.trigger(rig.window->rectAct);
             WindowInput::dragFrame(rig.view, QPointF(600, 420), QPointF(760, 560));
         }},
        {"Orientation", false, nullptr, [](Rig &rig) { rig.trigger(rig.window->layoutAct); }},
        {"Bring to front", false, nullptr, onRect([](Rig &rig) { rig.trigger(rig.window->bringToFrontAct); })},
        {"Align left", false, nullptr, onBoth([](Rig &rig) { rig.trigger(rig.window->leftAct); })},
        {"Group", false, nullptr, onBoth([](Rig &rig) { rig.trigger(rig.window->groupAct); })},
        {"Fit to card", false, nullptr, onRect([](Rig &rig) { rig.trigger(rig.window->fitToCardAct); })},
        {"Item list: an entry dragged to the bottom", false, nullptr, onRect([](Rig &rig) {
             // Calls the slot by its name, using the current entry count as the drop row. That is
             // one past the last entry, which is the bottom of the list.
             QMetaObject::invokeMethod(rig.window->layerPanel, "handle_item_dropped",
                                       Q_ARG(int, rig.window->layerPanel->count()));
         })},
        {"Picture file dropped on the card", false, nullptr,
         [](Rig &rig) {
             // Creates a real 40×30 PNG in the row's folder, so the drop carries a readable local
             // file URL.
             const QString path = rig.folder + QStringLiteral("/dropped.png");
             QImage image(40, 30, QImage::Format_RGB32);
             image.fill(Qt::darkCyan);
             image.save(path);
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(path)});
             // The drop is aimed at the card point (700,500), converted to viewport coordinates.
             const QPoint at = rig.view->mapFromScene(QPointF(700, 500));
             // A drag-enter is sent before the drop, as in a real drag.
             QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(rig.view->viewport(), &enter);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(rig.view->viewport(), &drop);
         }},
        {"Database > Connect", false, nullptr, [](Rig &rig) { rig.trigger(rig.window->dbConnectAct); }},
    };
}

} // namespace

class TestPrintJobHolds : public QObject
{
    Q_OBJECT
private slots:
    // Starts each row from a fresh state with an empty chip state folder, installs the
    // print-to-chip link, and selects the select tool.
    void init()
    {
        startAfresh();
        Dcrf32Control::setStateFolder(QString());
        installPrintChipLink();
        DrawTool::currentShape = DrawTool::SelectShape;
    }
    void cleanup()
    {
        // Releases the printer before closing the window, so that a job still held at the gate
        // does not keep the window waiting. The tool is then set back to the arrow.
        UiPrompt::setHandler(nullptr);
        hvxprinter::release();
        WindowInput::closeWindow(m_window);
        DrawTool::currentShape = DrawTool::ArrowShape;
    }

    void everyChangeOfAPrintingDocumentIsRefused_data()
    {
        // Each path runs twice: once held at card 1 and once at card 3 of the four.
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("atCard");
        const QList<Path> all = paths();
        for (int p = 0; p < all.size(); ++p) {
            for (int card : {1, 3})
                QTest::addRow("%s, card %d of %d", all[p].name, card, kCards) << p << card;
        }
        // The run count is twice the number of paths, matching the two cards per path in the loop
        // above.
        qInfo("Changes of a printing document: %d paths, %d runs", int(all.size()), int(all.size()) * 2);
    }
    void everyChangeOfAPrintingDocumentIsRefused()
    {
        QFETCH(int, path);
        QFETCH(int, atCard);
        const Path how = paths().at(path);
        Rig rig;
        rig.ntag = how.ntag;
        // The increasing run number gives every row a folder of its own, so list and picture files
        // from one row never meet another.
        rig.folder = TestHarness::makeFolder(QStringLiteral("holds%1").arg(++m_run));
        Dcrf32Control::setPrinterCardKinds(how.ntag ? VirtualCard::Ntag215 : VirtualCard::Mifare1K,
                                           VirtualCard::NoContact);
        m_window = new MainWindow(nullptr, nullptr);
        rig.window = m_window;
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->resize(1400, 1000);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        rig.view = m_window->activeMdiChild();
        rig.front = rig.view->frontScene();
        // Four records give four cards per run. Each record has its own chip data: 32 hex
        // characters (16 bytes) and page data of 8 hex characters (4 bytes). This lets the first
        // and last cards be told apart by their chips.
        FakeRecords records({"name", "chip", "page"}, {{"Ann", QString("A1").repeated(16), "A1A2A3A4"},
                                                       {"Bob", QString("B2").repeated(16), "B1B2B3B4"},
                                                       {"Cy", QString("C3").repeated(16), "C1C2C3C4"},
                                                       {"Dee", QString("D4").repeated(16), "D1D2D3D4"}});
        // The window goes before the records it prints (a job held at the
        // printer let go first).
        const auto closed = qScopeGuard([this] {
            hvxprinter::release();
            if (m_window && m_window->activeMdiChild())
                static_cast<void>(QTest::qWaitFor([this] { return !m_window->activeMdiChild()->m_bPrinting; }, 60000));
            WindowInput::closeWindow(m_window);
        });
        DocumentPrinter *printer = DocumentPrinter::of(rig.view);
        printer->setRecordSource(&records);
        printer->m_printJob.DbPrintMode = 1;
        // The text takes its content from the records' name column, so each card's front panel
        // differs.
        rig.text = place(rig.front, new GraphicsSimpleTextItem(QRect(40, 40, 500, 90), QStringLiteral("name"), false));
        rig.text->setTextSource(GraphicsItem::Database);
        rig.text->setDbColumn(QStringLiteral("name"));
        rig.rect = place(rig.front, new GraphicsRectItem(QRect(80, 300, 300, 200), false));
        rig.rect->setBrushColor(QColor(Qt::darkBlue));
        // Each list holds two entries: one fed from a record column (page 4 from "page", or sector
        // 1 block 0 from "chip") and one with fixed data.
        if (how.ntag) {
            rig.front->setContactlessCardType(DrawScene::ULNtag);
            rig.front->m_ntagPages = {chipPage(4, QString(), "page"), chipPage(6, "0102EEEE")};
        } else {
            rig.front->setContactlessCardType(DrawScene::M1);
            rig.front->m_m1Blocks = {m1Block(1, 0, QString(), "chip"), m1Block(1, 1, QString(32, 'D'))};
        }
        // Refreshes the property panel so that the rows the paths look up exist for this scene.
        m_window->updateProperties();
        if (how.before)
            how.before(rig);

        // The Printer Setting dialog is closed by clicking its Print button. Every other message
        // is answered with its default button, or with Ok if it has none. Any other request gets
        // an empty reply.
        UiPrompt::setHandler([](const UiPrompt::Request &request) {
            if (request.kind == UiPrompt::Dialog && request.title == QLatin1String("Printer Setting"))
                return UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
                    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
                });
            UiPrompt::Reply reply;
            if (request.kind == UiPrompt::Message)
                reply.button = request.defaultButton != QMessageBox::NoButton ? request.defaultButton
                                                                               : QMessageBox::Ok;
            return reply;
        });
        // What the job begins with: a run of its own.
        const auto run = [&] {
            // Returns false if printing has not finished within 60 s.
            rig.trigger(m_window->printAct);
            return QTest::qWaitFor([&] { return !rig.view->m_bPrinting; }, 60000);
        };
        QVERIFY(run());
        // The reference run prints cards 1 to 4, so the held run will number its cards 5 to 8.
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), kCards);
        QList<CardSeen> began;
        for (int card = 1; card <= kCards; ++card)
            began << cardSeen(card, how.ntag);
        // The records' own chips, while the list holds its entries.
        if (!rig.front->m_m1Blocks.isEmpty() || !rig.front->m_ntagPages.isEmpty())
            QVERIFY(began.first().chip.at(0) != began.last().chip.at(0));

        // A snapshot of the document and its undo position. Every refused change is compared
        // against it.
        const QByteArray xml = rig.view->documentXml();
        QUndoStack *stack = rig.view->undoStack();
        const int index = stack->index();
        const int count = stack->count();
        // Holds the second run at card atCard (1 or 3), so each change is tried while that card is
        // being printed.
        hvxprinter::gate("HVX_PR_PrintOneCard2W", atCard);
        rig.trigger(m_window->printAct);
        QVERIFY(heldWhilePreparing());
        QVERIFY(rig.view->m_bPrinting);
        // Asked twice: a refusal leaves the next attempt refused as well.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            // Cleared for each attempt, so that only the boxes this attempt raised are counted.
            UiPrompt::clearHistory();
            m_window->updateActions();
            how.change(rig);
            // Lets queued events and any deferred boxes arrive before the history is read.
            QCoreApplication::processEvents();
            int refusals = 0;
            QStringList others;
            for (const UiPrompt::Request &request : UiPrompt::history()) {
                if (request.kind != UiPrompt::Message)
                    continue;
                if (request.title == QLatin1String("Print Warning") && request.text == kRefusal)
                    ++refusals;
                else if (request.icon == QMessageBox::Warning || request.icon == QMessageBox::Critical)
                    others << request.text;
            }
            // Exactly one refusal is required: no box at all, or a second box for one change, both
            // fail.
            QVERIFY2(refusals == 1, qPrintable(QStringLiteral("attempt %1: %2 refusals; told: %3")
                                                   .arg(attempt)
                                                   .arg(refusals)
                                                   .arg(others.join(" | "))));
            QCOMPARE(stack->index(), index);
            QCOMPARE(stack->count(), count);
            // On a mismatch, the failure message shows the difference between the snapshot and the
            // current XML.
            QVERIFY2(rig.view->documentXml() == xml, qPrintable(EditorWindow::diff(xml, rig.view->documentXml())));
        }

        // The job goes on to its end, every card as it began.
        UiPrompt::clearHistory();
        hvxprinter::release();
        QVERIFY(QTest::qWaitFor([&] { return !rig.view->m_bPrinting; }, 60000));
        // 4 cards from the reference run plus 4 from the held run make 8.
        QCOMPARE(hvxprinter::lastCardNumber(duplex()), 2 * kCards);
        for (int card = 1; card <= kCards; ++card)
            QVERIFY2(cardSeen(kCards + card, how.ntag) == began.at(card - 1), qPrintable(QString::number(card)));
        // The history was cleared on release, so any message box during the rest of the job fails
        // the row.
        for (const UiPrompt::Request &request : UiPrompt::history())
            QVERIFY2(request.kind != UiPrompt::Message, qPrintable(request.text));
        QVERIFY(rig.view->documentXml() == xml);

        // Once the job has ended, the change is the operator's again: the
        // document takes it (or says its own why not), with no Print Warning.
        UiPrompt::clearHistory();
        // After the job, the same change only has to avoid a Print Warning. Other boxes and
        // refusals from the document itself are allowed.
        m_window->updateActions();
        how.change(rig);
        for (const UiPrompt::Request &request : UiPrompt::history())
            QVERIFY2(request.title != QLatin1String("Print Warning"), qPrintable(request.text));
    }

private:
    // Becomes null if the window is deleted, so the guard and cleanup can both close it without
    // using a dead pointer.
    QPointer<MainWindow> m_window;
    int m_run = 0;
};

TOMBRA_TEST_MAIN(TestPrintJobHolds)
#include "tst_printjobholds.moc"
