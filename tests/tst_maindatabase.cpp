#include "support/CountingProgress.h"
#include "support/OdbcFixture.h"
#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/QRibbonSection.h"
#include "core/AppSettings.h"
#include "core/RecordText.h"
#include "core/UiPrompt.h"
#include "database/CheckableHeaderView.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/DbFindDlg.h"
#include "database/DbUndoCommands.h"
#include "database/FileSqlDriver.h"
#include "database/OdbcSqlDriver.h"
#include "database/XlsReader.h"
#include "database/QtDbQueryWidget.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "printing/DocumentRecords.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDataWidgetMapper>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <map>
#include <memory>

Q_DECLARE_METATYPE(QSqlRecord)

// The database commands of the main window and its record dock, over a
// registered data source.
class TestMainDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectingBindsTheActiveDocument();
    void boundItemsShowTheCurrentRecord();
    void navigationMergesIntoOneStep();
    void ticksAreUndoable();
    void headerClickSortsAndKeepsTheRecord();
    void recordViewShowsTheCurrentRowAfterAReload();
    void disconnectAndUndo();
    void disconnectWhilePrintingIsRefused();
    void switchingDocumentsKeepsTheRow();
    void savedDocumentReopensItsBinding();
    void documentWithAMissingSource();
    void monitorShowsRecordsOrFields();
    void recordViewFollowsThePrintedRows();
    void findMovesTheCurrentRecord();
    void filterAppliesAsOneStep();
    void filterAfterResetAppliesToTheRecordsReadAnew();
    void sortAndRefreshCanBeCancelled();
    void refreshOfADeletedFile();
    void valuesShowAsPrinted();
    void registeredSourceNumbersShowAsWritten();
    void filterAndFindReadTheirOwnRows();
    void tableChangedDuringAReadIsReadAsItIsNow_data();
    void tableChangedDuringAReadIsReadAsItIsNow();
    void documentOpenedWhileItsDatabaseIsHeldKeepsItsSource();
    void heldDatabaseLeavesTheRecordsAsTheyWere_data();
    void heldDatabaseLeavesTheRecordsAsTheyWere();
    void fileReadingThatEndsLeavesTheRecordsAsTheyWere_data();
    void fileReadingThatEndsLeavesTheRecordsAsTheyWere();
    void filterDialogOffersTheColumnsAResetRead_data();
    void filterDialogOffersTheColumnsAResetRead();
    void recordHeaderShowsTheActiveDocumentsOrder();
    void stepsOverColumnsGoneNeverHoldTheHistory_data();
    void stepsOverColumnsGoneNeverHoldTheHistory();
    void everyStepGivesBackAKeptSource_data();
    void everyStepGivesBackAKeptSource();

private:
    MainWindow *makeConnectedWindow(const QString &table = QStringLiteral("People"));
    DrawView *view() const { return m_window->activeMdiChild(); }
    CheckableTableModel *model() const { return view()->m_dbControl.m_model; }
    int currentId() const { return model()->record(model()->m_currentRow).value(0).toInt(); }
    QString fieldValue(int row) const;
    QWidget *ribbonButton(const char *section, QAction *action) const;

    QPointer<MainWindow> m_window;
    QString m_photos;
    QString m_heldFile;
    // Programs that hold a database of the kept-source check, by file
    // (started once: a start takes long on a loaded machine).
    std::map<QString, std::unique_ptr<OdbcFixture::LockHolder>> m_holders;
};

void TestMainDatabase::initTestCase()
{
    if (!OdbcFixture::registerSqliteDriver())
        QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
    qRegisterMetaType<QSqlRecord>();
    const QString file = TestHarness::sandbox() + QStringLiteral("/main.sqlite");
    QVERIFY(OdbcFixture::makePeople(file, QStringLiteral("People"), 1000));
    QVERIFY(OdbcFixture::makePeople(file, QStringLiteral("Growing"), 20));
    m_photos = TestHarness::makeFolder(QStringLiteral("photos"));
    QList<QVariantList> cards;
    for (int i = 0; i < 3; ++i) {
        QImage image(4 + i, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(QStringLiteral("%1/photo%2.png").arg(m_photos).arg(i)));
        cards << QVariantList{i, QStringLiteral("Holder %1").arg(i), QStringLiteral("photo%1.png").arg(i)};
    }
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Cards"),
                                   {QStringLiteral("id integer"), QStringLiteral("Holder text"),
                                    QStringLiteral("Photo text")},
                                   cards));
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Numbers"),
                                   {QStringLiteral("id integer"), QStringLiteral("Card numeric"),
                                    QStringLiteral("Code text")},
                                   {{1, qlonglong(8944000000000000001), QStringLiteral("+4420")}}));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Stock"), file));

    // A database of its own that another program holds: columns of every
    // kind SQLite keeps numbers in (no declared type, NUMERIC, BLOB) hold
    // the integer 42 and other values.
    m_heldFile = TestHarness::sandbox() + QStringLiteral("/held.sqlite");
    QList<QVariantList> kinds;
    const QVariantList untyped{qint64(42), QStringLiteral("abc"), qint64(42), qint64(9), 2.5, qint64(42),
                               QStringLiteral("x"), qint64(41)};
    for (int i = 0; i < untyped.size(); ++i) {
        kinds << QVariantList{i, QStringLiteral("Name %1").arg(7 - i), untyped.at(i),
                              i % 3 == 0 ? QVariant(qint64(42)) : QVariant(i),
                              i == 2 ? QVariant(qint64(42)) : QVariant(qint64(i))};
    }
    QVERIFY(OdbcFixture::makeTable(m_heldFile, QStringLiteral("Kinds"),
                                   {QStringLiteral("id integer"), QStringLiteral("Name text"), QStringLiteral("u"),
                                    QStringLiteral("n numeric"), QStringLiteral("b blob")},
                                   kinds));
    QVERIFY(OdbcFixture::addDataSource(QStringLiteral("Held"), m_heldFile));
}

void TestMainDatabase::init()
{
    UiPrompt::clearHistory();
    m_window = new MainWindow(nullptr, nullptr);
    m_window->applyPermissions({}, {}, {}, {}, false);
}

void TestMainDatabase::cleanup()
{
    if (!m_window)
        return;
    for (QMdiSubWindow *sub : m_window->mdiArea->subWindowList()) {
        if (auto *v = qobject_cast<DrawView *>(sub->widget())) {
            v->m_bPrinting = false;
            v->undoStack()->setClean();
        }
    }
    delete m_window;
}

MainWindow *TestMainDatabase::makeConnectedWindow(const QString &table)
{
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Stock"), table));
    m_window->dbConnectAct->trigger();
    return m_window;
}

QString TestMainDatabase::fieldValue(int row) const
{
    QStandardItemModel *fields = m_window->fieldValueModel;
    return fields ? fields->item(row, 1)->text() : QString();
}

QWidget *TestMainDatabase::ribbonButton(const char *section, QAction *action) const
{
    auto *s = m_window->findChild<QRibbonSection *>(QString::fromLatin1(section));
    return s ? s->button(action->objectName()) : nullptr;
}

void TestMainDatabase::connectingBindsTheActiveDocument()
{
    MainWindow *w = makeConnectedWindow();
    QVERIFY(model());
    QCOMPARE(view()->undoStack()->count(), 1);
    QCOMPARE(view()->undoStack()->text(0), QStringLiteral("Database Connect : 1"));
    QVERIFY(w->dbConnectAct->isChecked());
    QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database--People"));

    QVERIFY(w->recordView);
    QCOMPARE(w->recordView->model(), model());
    QCOMPARE(w->recordView->currentIndex().row(), 0);
    QCOMPARE(w->fieldValueModel->rowCount(), 5);
    QCOMPARE(w->fieldValueModel->item(1, 0)->text(), QStringLiteral("Name"));
    QCOMPARE(fieldValue(1), QStringLiteral("Name 0"));
    QCOMPARE(w->databaseDock->widget(), w->fieldValueView);

    QVERIFY(!w->dbFirstAct->isEnabled());
    QVERIFY(!w->dbPrevAct->isEnabled());
    QVERIFY(w->dbNextAct->isEnabled());
    QVERIFY(w->dbLastAct->isEnabled());
    for (QAction *action : {w->dbRefreshAct, w->dbFindAct, w->dbFilterAct, w->dbMonitorAct})
        QVERIFY(action->isEnabled());
    QWidget *common = ribbonButton("s0_d", w->dbNextAct);
    QVERIFY(common && common->isEnabled());

    // Tick all reaches every row of the table.
    static_cast<CheckableHeaderView *>(w->recordView->horizontalHeader())->checkBox()->click();
    QCOMPARE(model()->checkedIndexes().size(), 1000);
    QCOMPARE(view()->undoStack()->text(1), QStringLiteral("Database check all: 1 "));
}

void TestMainDatabase::boundItemsShowTheCurrentRecord()
{
    DrawScene *front = view()->frontScene();
    auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), QStringLiteral("t"), false);
    auto *barcode = new GraphicsBarCodeItem(QRect(0, 80, 300, 120), false, QStringLiteral("1"));
    auto *picture = new GraphicsPixmapItem(QRect(0, 220, 100, 100));
    for (GraphicsItem *item : QList<GraphicsItem *>{text, barcode, picture}) {
        front->addItem(item);
        connect(front, &DrawScene::databaseFieldNameChanged, item, &GraphicsItem::setDbColumnList);
        connect(front, &DrawScene::databaseSelectionChanged, item, &GraphicsItem::databaseSelectionChanged);
    }
    text->setTextSource(GraphicsItem::Database);
    text->setDbColumn(QStringLiteral("Holder"));
    barcode->setTextSource(GraphicsItem::Database);
    barcode->setDbColumn(QStringLiteral("id"));
    picture->setImageSource(GraphicsItem::FromDatabase);
    picture->setfileFolder(m_photos);
    picture->setDbColumn(QStringLiteral("Photo"));

    makeConnectedWindow(QStringLiteral("Cards"));
    QCOMPARE(text->sourceText(false), QStringLiteral("Holder 0"));
    QCOMPARE(barcode->sourceText(false), QStringLiteral("0"));
    QCOMPARE(picture->imagePath(), m_photos + QStringLiteral("/photo0.png"));
    QTRY_COMPARE(picture->sourcePixmap().width(), 4);

    m_window->on_db_last();
    QCOMPARE(text->sourceText(false), QStringLiteral("Holder 2"));
    QCOMPARE(barcode->sourceText(false), QStringLiteral("2"));
    QTRY_COMPARE(picture->sourcePixmap().width(), 6);
}

void TestMainDatabase::navigationMergesIntoOneStep()
{
    MainWindow *w = makeConnectedWindow();
    view()->undoStack()->setClean();
    w->on_db_next();
    w->on_db_next();
    w->on_db_previous();
    QCOMPARE(model()->m_currentRow, 1);
    QCOMPARE(w->recordView->currentIndex().row(), 1);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 1"));
    QCOMPARE(view()->undoStack()->count(), 2);
    QCOMPARE(view()->undoStack()->text(1), QStringLiteral("Database row : 1"));
    QVERIFY(w->dbFirstAct->isEnabled());
    // Moving the current record does not change the document.
    QVERIFY(!view()->isModified());

    view()->undoStack()->undo();
    QCOMPARE(model()->m_currentRow, 0);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 0"));

    w->on_db_last();
    QCOMPARE(model()->m_currentRow, 999);
    QVERIFY(!w->dbNextAct->isEnabled());
    QVERIFY(!w->dbLastAct->isEnabled());
    QVERIFY(w->dbPrevAct->isEnabled());
    QVERIFY(!view()->isModified());
}

void TestMainDatabase::ticksAreUndoable()
{
    MainWindow *w = makeConnectedWindow();
    // A click on a check box reaches the model as the view sends it.
    QVERIFY(model()->setData(model()->index(4, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model()->checkedRows(), QList<int>{4});
    QCOMPARE(view()->undoStack()->text(1), QStringLiteral("set Database row 4:2 "));
    view()->undoStack()->undo();
    QVERIFY(model()->checkedRows().isEmpty());

    auto *box = static_cast<CheckableHeaderView *>(w->recordView->horizontalHeader())->checkBox();
    box->click();
    QCOMPARE(model()->checkedRows().size(), 1000);
    view()->undoStack()->undo();
    QVERIFY(model()->checkedRows().isEmpty());
}

void TestMainDatabase::headerClickSortsAndKeepsTheRecord()
{
    MainWindow *w = makeConnectedWindow();
    for (int i = 0; i < 3; ++i)
        w->on_db_next();
    QCOMPARE(currentId(), 3);
    emit w->recordView->horizontalHeader()->sectionClicked(1);
    // Names sort as text: "Name 3" is no longer the fourth row.
    QVERIFY(model()->m_currentRow != 3);
    QCOMPARE(currentId(), 3);
    QCOMPARE(w->recordView->currentIndex().row(), model()->m_currentRow);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 3"));
    QCOMPARE(w->recordView->horizontalHeader()->sortIndicatorSection(), 1);

    view()->undoStack()->undo();
    QCOMPARE(model()->m_currentRow, 3);
    QCOMPARE(currentId(), 3);
    QCOMPARE(model()->data(model()->index(0, 0)).toInt(), 0);
    // Unsorted again: no column shows a sort indicator.
    QCOMPARE(w->recordView->horizontalHeader()->sortIndicatorSection(), -1);
}

void TestMainDatabase::recordViewShowsTheCurrentRowAfterAReload()
{
    MainWindow *w = makeConnectedWindow();
    w->dbMonitorAct->trigger();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->on_db_last();
    view()->undoStack()->push(
        new DbSortFilterCommand(view(), -1, Qt::AscendingOrder, QStringLiteral("id >= 990"), {}, -1));
    QCOMPARE(model()->rowCount(), 10);
    QCOMPARE(model()->m_currentRow, 9);

    // Back to the whole table: the last row is current and in sight again,
    // not cut off by the scroll range of the ten rows shown before.
    view()->undoStack()->undo();
    QCOMPARE(model()->m_currentRow, 999);
    const QModelIndex current = model()->index(999, 0);
    QCOMPARE(w->recordView->currentIndex(), current);
    QVERIFY(w->recordView->viewport()->rect().intersects(w->recordView->visualRect(current)));
}

void TestMainDatabase::disconnectAndUndo()
{
    MainWindow *w = makeConnectedWindow();
    for (int i = 0; i < 5; ++i)
        w->on_db_next();
    model()->setData(model()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    QSignalSpy dropped(view(), &DrawView::databaseDisconnected);

    w->dbConnectAct->trigger();
    QCOMPARE(dropped.count(), 1);
    QVERIFY(!view()->m_dbControl.isOpen());
    QVERIFY(!w->recordView);
    QVERIFY(!w->fieldValueView);
    QVERIFY(!w->recordMapper);
    QVERIFY(!w->dbConnectAct->isChecked());
    QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database"));
    QVERIFY(!w->dbNextAct->isEnabled());

    QUndoStack *stack = view()->undoStack();
    const int steps = stack->count();
    for (int round = 0; round < 2; ++round) {
        stack->undo();
        QVERIFY(model());
        QVERIFY(w->dbConnectAct->isChecked());
        QCOMPARE(model()->m_currentRow, 5);
        QCOMPARE(w->recordView->currentIndex().row(), 5);
        QCOMPARE(w->recordMapper->currentIndex(), 5);
        QCOMPARE(model()->checkedRows(), QList<int>{2});
        QCOMPARE(fieldValue(1), QStringLiteral("Name 5"));
        QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database--People"));
        // The record table made anew records nothing: the disconnect is
        // the step to redo.
        QCOMPARE(stack->count(), steps);
        QCOMPARE(stack->index(), steps - 1);
        stack->redo();
        QVERIFY(!view()->m_dbControl.isOpen());
        QCOMPARE(stack->index(), steps);
    }
    stack->undo();
    stack->undo();
    QCOMPARE(model()->checkedRows(), QList<int>{});
    QCOMPARE(model()->m_currentRow, 5);
    stack->undo();
    QCOMPARE(model()->m_currentRow, 0);
    QCOMPARE(w->recordMapper->currentIndex(), 0);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 0"));
}

void TestMainDatabase::disconnectWhilePrintingIsRefused()
{
    MainWindow *w = makeConnectedWindow();
    const int steps = view()->undoStack()->count();
    view()->m_bPrinting = true;
    w->dbConnectAct->trigger();
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Print Warning"));
    QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Printing is in progress. Do not modify this document."));
    QVERIFY(w->dbConnectAct->isChecked());
    QVERIFY(view()->m_dbControl.isOpen());
    QCOMPARE(view()->undoStack()->count(), steps);
}

// Clicking back to a bound document shows its records as they were and
// records nothing: its history and its modified mark stay as they are, so
// the operator's next undo undoes the operator's last step. So after a
// Refresh (one that read no change too), and where the top step is a move
// of the current record, which nothing merges into.
void TestMainDatabase::switchingDocumentsKeepsTheRow()
{
    MainWindow *w = makeConnectedWindow();
    DrawView *first = view();
    QUndoStack *stack = first->undoStack();
    for (int i = 0; i < 2; ++i)
        w->on_db_next();
    QVERIFY(model()->setData(model()->index(4, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(first->saveFile(TestHarness::sandbox() + QStringLiteral("/switched.tmb")));
    QVERIFY(!first->isModified());
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i)
        texts << stack->text(i);
    const auto switchBack = [&](const char *after) {
        w->newFile();
        QVERIFY(view() != first);
        QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database"));
        QVERIFY(!w->dbConnectAct->isChecked());
        QVERIFY(!w->dbNextAct->isEnabled());
        const bool modified = first->isModified();
        w->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
        QCOMPARE(view(), first);
        QCOMPARE(w->recordView->model(), model());
        QCOMPARE(w->recordView->currentIndex().row(), model()->m_currentRow);
        QCOMPARE(w->recordMapper->currentIndex(), model()->m_currentRow);
        QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database--People"));
        QStringList now;
        for (int i = 0; i < stack->count(); ++i)
            now << stack->text(i);
        QVERIFY2(now == texts, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(after), now.join(QStringLiteral(" | ")))));
        QCOMPARE(stack->index(), stack->count());
        QCOMPARE(first->isModified(), modified);
        QCOMPARE(first->isWindowModified(), modified);
    };
    switchBack("a save");
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(currentId(), 2);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 2"));
    QVERIFY(!first->isModified());

    // A Refresh that reads no change.
    w->dbRefreshAct->trigger();
    texts << stack->text(stack->count() - 1);
    for (int round = 0; round < 2; ++round) {
        switchBack("a refresh");
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(currentId(), 2);

    // A move on top.
    w->on_db_next();
    texts << stack->text(stack->count() - 1);
    switchBack("a move");
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(currentId(), 3);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 3"));

    // The next undo undoes the operator's last step: the move.
    stack->undo();
    QCOMPARE(currentId(), 2);
    QCOMPARE(stack->index(), texts.size() - 1);
    stack->undo();
    QCOMPARE(model()->checkedRows(), QList<int>{4});
    QCOMPARE(currentId(), 2);
    QVERIFY(!first->isModified());
    stack->undo();
    QVERIFY(model()->checkedRows().isEmpty());
    QVERIFY(first->isModified());
}

void TestMainDatabase::savedDocumentReopensItsBinding()
{
    MainWindow *w = makeConnectedWindow();
    const QByteArray xml = view()->documentXml();
    QVERIFY(xml.contains("<view width=\"1012\" height=\"648\" DbType=\"2\" DbTableName=\"People\" "
                         "DbSelectDSN=\"Stock\" DocDpiX"));
    const QString path = TestHarness::sandbox() + QStringLiteral("/bound.tmb");
    QVERIFY(view()->saveFile(path));
    w->closeAllSubWindows();
    QVERIFY(!w->activeMdiChild());

    QVERIFY(w->loadFile(path, false));
    QVERIFY(model());
    QCOMPARE(view()->m_dbControl.m_tableName, QStringLiteral("People"));
    QCOMPARE(model()->rowCount(), 1000);
    QCOMPARE(w->recordView->model(), model());
    QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database--People"));
    QVERIFY(w->dbConnectAct->isChecked());
    QVERIFY(!view()->isModified());
}

void TestMainDatabase::documentWithAMissingSource()
{
    // The document opens without its binding; the binding says why.
    const QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE TOMBRA>"
                           "<view width=\"1012\" height=\"648\" DbType=\"2\" DbTableName=\"People\" "
                           "DbSelectDSN=\"Gone\" DocDpiX=\"300\" DocDpiY=\"300\" Layout=\"0\" CardType=\"0\">"
                           "<Scene side=\"2\"/><Scene side=\"1\"/></view>";
    QXmlStreamReader reader(xml);
    QVERIFY(view()->readDocument(&reader));
    QVERIFY(!view()->m_dbControl.isOpen());
    QCOMPARE(view()->m_dbControl.m_connectString, QStringLiteral("Gone"));
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database Error"));

    // An empty DbType is a text file.
    QXmlStreamReader empty(QByteArray(xml).replace("DbType=\"2\"", "DbType=\"\""));
    m_window->newFile();
    UiPrompt::clearHistory();
    QVERIFY(view()->readDocument(&empty));
    QVERIFY(!view()->m_dbControl.isOpen());
    QVERIFY(!UiPrompt::history().isEmpty());
}

void TestMainDatabase::monitorShowsRecordsOrFields()
{
    MainWindow *w = makeConnectedWindow();
    w->dbMonitorAct->trigger();
    QCOMPARE(w->databaseDock->widget(), w->recordView);
    w->dbMonitorAct->trigger();
    QCOMPARE(w->databaseDock->widget(), w->fieldValueView);
}

void TestMainDatabase::recordViewFollowsThePrintedRows()
{
    MainWindow *w = makeConnectedWindow();
    const int steps = view()->undoStack()->count();
    QSignalSpy records(view(), &DrawView::databaseSelectionChanged);
    view()->m_bPrinting = true;
    emit view()->updateDBMapperIndex(7);
    QCOMPARE(w->recordView->currentIndex().row(), 7);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 7"));
    QCOMPARE(records.last().at(0).value<QSqlRecord>().value(0).toInt(), 7);
    QCOMPARE(model()->m_currentRow, 0);
    QCOMPARE(view()->undoStack()->count(), steps);

    // Without a print run the row is not followed.
    view()->m_bPrinting = false;
    emit view()->updateDBMapperIndex(9);
    QCOMPARE(w->recordView->currentIndex().row(), 7);
}

void TestMainDatabase::findMovesTheCurrentRecord()
{
    makeConnectedWindow();
    const int steps = view()->undoStack()->count();
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [](QDialog *dialog) {
        auto *find = qobject_cast<DbFindDlg *>(dialog);
        QtDbQueryWidget *row = find->conditionRows().at(0);
        row->fieldCombo()->setCurrentText(QStringLiteral("Name"));
        row->valueEdit()->setText(QStringLiteral("Name 500"));
        find->on_SearchBtn_clicked();
    }));
    m_window->dbFindAct->trigger();
    QCOMPARE(model()->m_currentRow, 500);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 500"));
    QCOMPARE(view()->undoStack()->count(), steps + 1);
    QCOMPARE(view()->undoStack()->text(steps), QStringLiteral("Database row : 500"));
}

void TestMainDatabase::filterAppliesAsOneStep()
{
    makeConnectedWindow();
    model()->setCheckedRows({1});
    const int steps = view()->undoStack()->count();
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
        auto *filter = qobject_cast<DbFilterDlg *>(dialog);
        QtDbQueryWidget *row = filter->conditionRows().at(2);
        row->valueEdit()->setText(QStringLiteral("City 2"));
        filter->on_FilterBtn_clicked();
        filter->model()->setCheckedRows({0, 3});
        filter->tableView()->setCurrentIndex(filter->model()->index(4, 0));
    }));
    m_window->dbFilterAct->trigger();
    QCOMPARE(view()->undoStack()->count(), steps + 1);
    QCOMPARE(view()->undoStack()->text(steps), QStringLiteral("Database filter and sort "));
    QCOMPARE(model()->conditions().conditions().size(), 1);
    QCOMPARE(model()->rowCount(), 100);
    QCOMPARE(model()->checkedRows(), (QList<int>{0, 3}));
    QCOMPARE(model()->m_currentRow, 4);
    QCOMPARE(currentId(), 42);
    QCOMPARE(fieldValue(1), QStringLiteral("Name 42"));

    view()->undoStack()->undo();
    QVERIFY(model()->conditions().isEmpty());
    QCOMPARE(model()->rowCount(), 1000);
    QCOMPARE(model()->checkedRows(), QList<int>{1});
    QCOMPARE(model()->m_currentRow, 0);
}

// The filter dialog's Reset reads the table anew (a record was added since
// the document read it); what the dialog then filters, ticks and makes
// current is what the document takes, record for record.
void TestMainDatabase::filterAfterResetAppliesToTheRecordsReadAnew()
{
    makeConnectedWindow(QStringLiteral("Growing"));
    QCOMPARE(model()->rowCount(), 20);
    QVERIFY(OdbcFixture::execute(TestHarness::sandbox() + QStringLiteral("/main.sqlite"),
                                 QStringLiteral("INSERT INTO Growing VALUES (20, 'Name 20', 'City 0', '2001-01-01', 10)")));
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
        auto *filter = qobject_cast<DbFilterDlg *>(dialog);
        QCOMPARE(filter->model()->rowCount(), 20);
        filter->on_ResetBtn_clicked();
        QCOMPARE(filter->model()->rowCount(), 21);
        filter->conditionRows().at(2)->valueEdit()->setText(QStringLiteral("City 0"));
        filter->on_FilterBtn_clicked();
        QCOMPARE(filter->model()->rowCount(), 3);
        filter->model()->setCheckedRows({2});
        filter->tableView()->setCurrentIndex(filter->model()->index(2, 0));
    }));
    m_window->dbFilterAct->trigger();
    QCOMPARE(model()->rowCount(), 3);
    QCOMPARE(model()->checkedRows(), QList<int>{2});
    QCOMPARE(model()->record(2).value(0).toInt(), 20);
    QCOMPARE(currentId(), 20);
}

// A sort by the header and a reload of the record table step a progress;
// one cancelled there leaves the table as it was and adds no undo step, nor
// takes any: the step to redo stays.
void TestMainDatabase::sortAndRefreshCanBeCancelled()
{
    makeConnectedWindow();
    CountingProgress progress;
    m_window->setRecordProgress(&progress);
    const auto endProgress = qScopeGuard([this] { m_window->setRecordProgress(nullptr); });
    model()->setCheckedRows({1, 3});
    m_window->on_db_next();
    view()->undoStack()->undo();
    QVERIFY(view()->undoStack()->canRedo());
    const int steps = view()->undoStack()->count();
    const QString order = model()->orderByClause();
    const QString first = fieldValue(1);
    UiPrompt::clearHistory();
    for (const bool refresh : {false, true}) {
        progress.reset(1);
        if (refresh)
            m_window->dbRefreshAct->trigger();
        else
            m_window->db_sortByView(1);
        QCOMPARE(progress.steps, 1);
        QCOMPARE(view()->undoStack()->count(), steps);
        QCOMPARE(view()->undoStack()->index(), steps - 1);
        QCOMPARE(model()->orderByClause(), order);
        QCOMPARE(model()->rowCount(), 1000);
        QCOMPARE(model()->checkedRows(), (QList<int>{1, 3}));
        QCOMPARE(fieldValue(1), first);
        QVERIFY(UiPrompt::history().isEmpty());
    }
    progress.reset(0);
    m_window->db_sortByView(1);
    QVERIFY(progress.steps > 0);
    QCOMPARE(view()->undoStack()->count(), steps);
    QCOMPARE(view()->undoStack()->index(), steps);
    QVERIFY(model()->orderByClause() != order);
}

void TestMainDatabase::refreshOfADeletedFile()
{
    const QString folder = TestHarness::makeFolder(QStringLiteral("texts"));
    const QString file = folder + QStringLiteral("/list.csv");
    const QByteArray rows = "id,Name,Seen\n1,Anne,2020-01-02 13:45:30\n2,Bob,2021-06-30 08:00:00\n"
                            "3,Carl,2022-11-05 23:59:00\n";
    QVERIFY(TestHarness::writeFile(file, rows));
    DBControl &binding = view()->m_dbControl;
    binding.m_tableName = QStringLiteral("list.csv");
    binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    QVERIFY(binding.reconnect(DbTextFile));
    view()->undoStack()->push(new DbConnectCommand(view(), true));
    MainWindow *w = m_window;
    QVERIFY(w->recordView);
    QCOMPARE(fieldValue(1), QStringLiteral("Anne"));
    // A date-time in the form the record table shows too.
    QCOMPARE(fieldValue(2), QStringLiteral("2020-01-02 13:45:30"));
    QVERIFY(w->dbNextAct->isEnabled());
    model()->sort(0, Qt::DescendingOrder);

    QVERIFY(QFile::remove(file));
    UiPrompt::clearHistory();
    const int steps = view()->undoStack()->count();
    const bool clean = view()->undoStack()->isClean();
    w->dbRefreshAct->trigger();
    // The records stay as they are, in their order, and the Refresh is no
    // step.
    const QString gone = QStringLiteral("Database file is not exist. [ File: %1]").arg(file);
    QCOMPARE(UiPrompt::history().size(), 1);
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database Error"));
    QCOMPARE(UiPrompt::lastRequest().text, gone + QStringLiteral("\nThe records stay as they were."));
    QCOMPARE(model()->rowCount(), 3);
    QCOMPARE(model()->record(0).value(1).toString(), QStringLiteral("Carl"));
    QCOMPARE(w->recordView->model()->rowCount(), 3);
    QCOMPARE(view()->undoStack()->count(), steps);
    QCOMPARE(view()->undoStack()->isClean(), clean);
    QVERIFY(w->dbNextAct->isEnabled());

    // Find works on the records as they were read.
    UiPrompt::clearHistory();
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected));
    w->dbFindAct->trigger();
    QCOMPARE(UiPrompt::history().size(), 1);
    QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Dialog);

    // The file is back: Refresh reads it, in the table's own order.
    QVERIFY(TestHarness::writeFile(file, rows));
    UiPrompt::clearHistory();
    w->dbRefreshAct->trigger();
    QVERIFY(UiPrompt::history().isEmpty());
    QCOMPARE(model()->rowCount(), 3);
    QCOMPARE(model()->columnCount(), 3);
    QCOMPARE(model()->record(0).value(1).toString(), QStringLiteral("Anne"));
    QCOMPARE(view()->undoStack()->count(), steps + 1);
    // The current record (Carl) stays current where it is now.
    QCOMPARE(model()->m_currentRow, 2);
    QVERIFY(w->dbFirstAct->isEnabled());
    QVERIFY(w->dbPrevAct->isEnabled());
}

void TestMainDatabase::valuesShowAsPrinted()
{
    const QString folder = TestHarness::makeFolder(QStringLiteral("values"));
    // Columns of numbers only: card numbers, accounts and codes print as
    // they are written, never through a floating-point number.
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/values.csv"),
                                   "Name,Amount,Count,Born,Seen,Ratio,Card,Account,Phone,Price,Two,Exp,Zero\n"
                                   "Anne,1234567.5,100001,1960-02-07,2020-01-02 13:45:30,0.1,8944000000000000001,"
                                   "12345678901234567890,+4420,1.50,2.0,1e3,-0\n"
                                   "Bob,2,-7,1970-12-31,2021-06-30 08:00:00,1e20,8944000000000000002,1,4421,2,3,4,5\n"));
    DrawScene *front = view()->frontScene();
    auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), QStringLiteral("t"), false);
    auto *barcode = new GraphicsBarCodeItem(QRect(0, 70, 300, 100), false, QStringLiteral("1"));
    for (GraphicsItem *item : QList<GraphicsItem *>{text, barcode}) {
        front->addItem(item);
        connect(front, &DrawScene::databaseSelectionChanged, item, &GraphicsItem::databaseSelectionChanged);
        item->setTextSource(GraphicsItem::Database);
        item->setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    DBControl &binding = view()->m_dbControl;
    binding.m_tableName = QStringLiteral("values.csv");
    binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    QVERIFY(binding.reconnect(DbTextFile));
    view()->undoStack()->push(new DbConnectCommand(view(), true));
    QVERIFY(m_window->recordView);
    emit front->databaseSelectionChanged(model()->record(0));

    // The bound items print, the field/value view and the record table (in
    // a locale that groups digits) show the value as it is written.
    const QStringList printed{"Anne",
                              "1234567.5",
                              "100001",
                              "1960-02-07",
                              "2020-01-02 13:45:30",
                              "0.1",
                              "8944000000000000001",
                              "12345678901234567890",
                              "+4420",
                              "1.50",
                              "2.0",
                              "1e3",
                              "-0"};
    QStyledItemDelegate delegate;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    for (int c = 0; c < printed.size(); ++c) {
        text->setDbColumn(model()->record().fieldName(c));
        barcode->setDbColumn(model()->record().fieldName(c));
        QCOMPARE(text->sourceText(true), printed.at(c));
        QCOMPARE(barcode->sourceText(true), printed.at(c));
        QCOMPARE(fieldValue(c), printed.at(c));
        QCOMPARE(delegate.displayText(model()->data(model()->index(0, c)), locale), printed.at(c));
    }
}

// A numeric column of a registered data source: its value as the source
// writes it, not through a double (which keeps 15 to 17 digits).
void TestMainDatabase::registeredSourceNumbersShowAsWritten()
{
    DrawScene *front = view()->frontScene();
    auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), QStringLiteral("t"), false);
    front->addItem(text);
    connect(front, &DrawScene::databaseFieldNameChanged, text, &GraphicsItem::setDbColumnList);
    connect(front, &DrawScene::databaseSelectionChanged, text, &GraphicsItem::databaseSelectionChanged);
    text->setTextSource(GraphicsItem::Database);
    text->setDbColumn(QStringLiteral("Card"));
    makeConnectedWindow(QStringLiteral("Numbers"));
    QVERIFY(model());
    QCOMPARE(text->sourceText(true), QStringLiteral("8944000000000000001"));
    QCOMPARE(fieldValue(1), QStringLiteral("8944000000000000001"));
    QCOMPARE(fieldValue(2), QStringLiteral("+4420"));
    QStyledItemDelegate delegate;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(delegate.displayText(model()->data(model()->index(0, 1)), locale),
             QStringLiteral("8944000000000000001"));
}

namespace {

// What the operator sees of a bound document's records: the rows as the
// record table shows them, the ticks, the query and sort, the current
// record (the model's, the record table's and the field/value view's), the
// header's sort indicator and the undo stack; and what an operation found
// (rows found, records printed).
struct Seen
{
    QStringList header;
    QList<QStringList> rows;
    CheckableTableModel::Ticks ticks;
    QString query;
    int currentRow = -1;
    int viewRow = -1;
    QStringList fields;
    int indicator = -2;
    QStringList steps;
    int stepIndex = -1;
    QStringList found;
    QString binding; // the data source the saved document names

    // Where two differ, in words; empty where they are the same.
    QString differences(const Seen &other) const
    {
        QStringList out;
        const auto differ = [&out](const char *what, const QString &a, const QString &b) {
            if (a != b)
                out << QStringLiteral("%1: %2 | %3").arg(QLatin1String(what), a.left(300), b.left(300));
        };
        const auto rowsText = [](const QList<QStringList> &rows) {
            QStringList texts;
            for (const QStringList &row : rows)
                texts << row.join(QLatin1Char(','));
            return texts.join(QLatin1Char(';'));
        };
        const auto ticksText = [](const CheckableTableModel::Ticks &t) {
            QStringList rows;
            for (int row : t.rows)
                rows << QString::number(row);
            return rows.join(QLatin1Char(',')) + QStringLiteral(" +%1 held").arg(t.held.size());
        };
        differ("columns", header.join(QLatin1Char(',')), other.header.join(QLatin1Char(',')));
        differ("rows", rowsText(rows), rowsText(other.rows));
        if (!(ticks == other.ticks))
            differ("ticks", ticksText(ticks), ticksText(other.ticks) + QStringLiteral(" "));
        differ("query", query, other.query);
        differ("current row", QString::number(currentRow), QString::number(other.currentRow));
        differ("record table row", QString::number(viewRow), QString::number(other.viewRow));
        differ("field view", fields.join(QLatin1Char(',')), other.fields.join(QLatin1Char(',')));
        differ("sort indicator", QString::number(indicator), QString::number(other.indicator));
        differ("undo steps", steps.join(QLatin1Char('|')) + QStringLiteral(" @%1").arg(stepIndex),
               other.steps.join(QLatin1Char('|')) + QStringLiteral(" @%1").arg(other.stepIndex));
        differ("found", found.join(QLatin1Char(',')), other.found.join(QLatin1Char(',')));
        differ("saved binding", binding, other.binding);
        return out.join(QLatin1Char('\n'));
    }
};

QString queryText(const CheckableTableModel::QueryState &state)
{
    QStringList conditions;
    for (const RecordFilter::Condition &c : state.conditions.conditions())
        conditions << QStringLiteral("%1 %2 %3 (%4)").arg(c.field).arg(int(c.op)).arg(c.value).arg(c.typeId);
    return QStringLiteral("filter '%1', conditions [%2], sort %3 %4, header click %5 %6")
        .arg(state.filter, conditions.join(QLatin1Char(';')))
        .arg(state.sortColumn)
        .arg(int(state.sortOrder))
        .arg(state.rememberedColumn)
        .arg(state.rememberedAscending);
}

// The state of one model as its table shows it (a dialog's private one too).
void seeModel(CheckableTableModel *model, Seen *seen)
{
    seen->header = CheckableTableModel::fieldNames(model);
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->data(model->index(row, column)).toString();
        seen->rows << texts;
    }
    seen->ticks = model->ticks();
    seen->query = queryText(model->queryState());
}

// The ids of the records of rows of a model.
QStringList idsOf(const CheckableTableModel *model, const QList<int> &rows)
{
    QStringList ids;
    for (int row : rows)
        ids << model->record(row).value(0).toString();
    return ids;
}

const char kWaitTitle[] = "Waiting for the database";

using OdbcFixture::WaitsToldAtOnce;

// What a paint of every view of every window reads (the record table, the
// field/value panel, a dialog's table): each view painted, and the values of
// its last row, as it shows them scrolled to the end.
void paintEveryView()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (QAbstractItemView *itemView : window->findChildren<QAbstractItemView *>()) {
            QAbstractItemModel *shown = itemView->model();
            if (!shown || shown->rowCount() == 0)
                continue;
            itemView->viewport()->grab();
            const int last = shown->rowCount() - 1;
            for (int column = 0; column < shown->columnCount(); ++column)
                shown->index(last, column).data();
        }
    }
}

// The window's progress while work goes on over rows: every step lets
// every view paint.
class PaintingProgress : public RowProgress
{
public:
    bool step(qint64, qint64) override
    {
        ++steps;
        paintEveryView();
        return true;
    }
    void finish() override {}
    int steps = 0;
};

// The data source a document saves: its kind, table and source as the
// file names them; empty where it names none.
QString savedBinding(DrawView *document)
{
    QXmlStreamReader reader(document->documentXml());
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("view"))
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (!a.hasAttribute(QLatin1String("DbType")))
            return QString();
        return QStringLiteral("%1 %2 %3")
            .arg(a.value(QLatin1String("DbType")), a.value(QLatin1String("DbTableName")),
                 a.value(QLatin1String("DbSelectDSN")));
    }
    return QString();
}

} // namespace

// The filter dialog, the document taking its result and Find judge the rows
// from positions of their own: the record table and the dialog's table
// painting at every step of the work (a step may come between the move to
// a row and the reading of its values) move none of them.
void TestMainDatabase::filterAndFindReadTheirOwnRows()
{
    makeConnectedWindow();
    PaintingProgress painting;
    m_window->setRecordProgress(&painting);
    const auto endProgress = qScopeGuard([this] {
        if (m_window)
            m_window->setRecordProgress(nullptr);
    });
    const auto cities = [](const CheckableTableModel *records) {
        QStringList found;
        for (int row = 0; row < records->rowCount(); ++row)
            found << records->record(row).value(2).toString();
        return found;
    };
    QStringList filtered;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *dialog) {
        auto *filter = qobject_cast<DbFilterDlg *>(dialog);
        filter->setProgress(&painting);
        filter->conditionRows().at(2)->valueEdit()->setText(QStringLiteral("City 0"));
        filter->on_FilterBtn_clicked();
        filtered = cities(filter->model());
    }));
    m_window->dbFilterAct->trigger();
    QVERIFY(painting.steps > 0);
    QStringList wanted;
    for (int i = 0; i < 100; ++i)
        wanted << QStringLiteral("City 0");
    QCOMPARE(filtered, wanted);
    QCOMPARE(cities(model()), wanted);

    view()->undoStack()->undo();
    QCOMPARE(model()->rowCount(), 1000);
    QList<int> found;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&](QDialog *dialog) {
        auto *find = qobject_cast<DbFindDlg *>(dialog);
        find->setProgress(&painting);
        QtDbQueryWidget *row = find->conditionRows().at(0);
        row->fieldCombo()->setCurrentText(QStringLiteral("Name"));
        row->valueEdit()->setText(QStringLiteral("Name 0"));
        find->on_SearchBtn_clicked();
        found = find->foundRows();
    }));
    painting.steps = 0;
    m_window->dbFindAct->trigger();
    QVERIFY(painting.steps > 0);
    QCOMPARE(found, QList<int>{0});
}

// Another program renames, drops or adds a column while Refresh waits for
// the database, and lets it go: Refresh reads the table as it is now (no
// quoted name read as a text in every row), keeps the ticks on their
// records where their values tell them, and tells the columns gone and the
// ticks it could not keep; as it does with the change made before it.
void TestMainDatabase::tableChangedDuringAReadIsReadAsItIsNow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QList<int>>("ticked");
    const QList<int> kept{1, 3};
    for (const bool inWait : {true, false}) {
        const char *when = inWait ? "during the wait" : "before";
        QTest::addRow("renamed %s", when)
            << QStringLiteral("ALTER TABLE Wide RENAME COLUMN Extra TO Other")
            << QStringList{"id", "Name", "Other"} << QStringList{"\"Extra\""} << kept;
        QTest::addRow("dropped %s", when) << QStringLiteral("ALTER TABLE Wide DROP COLUMN Extra")
                                          << QStringList{"id", "Name"} << QStringList{"\"Extra\""} << kept;
        QTest::addRow("added %s", when) << QStringLiteral("ALTER TABLE Wide ADD COLUMN More text")
                                        << QStringList{"id", "Name", "Extra", "More"}
                                        << QStringList{"cannot be found again, and are no longer ticked: 2"}
                                        << QList<int>();
        // Each column's values stay where they were, under the other's
        // name: the ticked records are where they were, and nothing is gone.
        QTest::addRow("names swapped %s", when)
            << QStringLiteral("ALTER TABLE Wide RENAME COLUMN Name TO Swap;ALTER TABLE Wide RENAME COLUMN Extra TO "
                              "Name;ALTER TABLE Wide RENAME COLUMN Swap TO Extra")
            << QStringList{"id", "Extra", "Name"} << QStringList() << kept;
    }
}

void TestMainDatabase::tableChangedDuringAReadIsReadAsItIsNow()
{
    QFETCH(QString, change);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, told);
    QFETCH(QList<int>, ticked);
    const bool inWait = QByteArray(QTest::currentDataTag()).endsWith("during the wait");
    // The table made anew and bound, two records ticked.
    const auto bind = [this] {
        if (m_window->activeMdiChild() && model()) {
            view()->undoStack()->clear();
            m_window->db_disconnect(view());
        }
        QList<QVariantList> rows;
        for (int i = 0; i < 6; ++i)
            rows << QVariantList{i, QStringLiteral("Name %1").arg(i), QStringLiteral("Extra %1").arg(i % 2)};
        if (!OdbcFixture::execute(m_heldFile, QStringLiteral("DROP TABLE IF EXISTS Wide"))
            || !OdbcFixture::makeTable(m_heldFile, QStringLiteral("Wide"),
                                       {QStringLiteral("id integer"), QStringLiteral("Name text"),
                                        QStringLiteral("Extra text")},
                                       rows))
            return false;
        DBControl &binding = view()->m_dbControl;
        binding.m_tableName = QStringLiteral("Wide");
        binding.m_connectString = QStringLiteral("Held");
        if (!binding.reconnect(DbOdbc))
            return false;
        view()->undoStack()->push(new DbConnectCommand(view(), true));
        model()->setCheckedRows({1, 3});
        return model()->rowCount() == 6;
    };

    OdbcFixture::LockHolder holder(m_heldFile);
    QVERIFY(holder.started());
    int notices = 0;
    UiPrompt::setHandler([&](const UiPrompt::Request &request) {
        if (request.kind == UiPrompt::Dialog && request.title == QLatin1String(kWaitTitle)) {
            ++notices;
            paintEveryView();
            holder.commit(change);
            return UiPrompt::Reply::dialogDone(QDialog::Accepted);
        }
        return UiPrompt::Reply();
    });
    const WaitsToldAtOnce toldAtOnce;
    const auto restore = qScopeGuard([] {
        UiPrompt::setHandler(nullptr);
        OdbcSqlDriver::setBeforeCall(nullptr);
    });
    // The calls Refresh makes.
    QVERIFY(bind());
    const int start = OdbcSqlDriver::callCount();
    m_window->dbRefreshAct->trigger();
    const int calls = OdbcSqlDriver::callCount() - start;
    QVERIFY(calls > 0);

    // The change before Refresh, or during its wait at each call in turn.
    int waited = 0;
    for (int at = inWait ? 1 : 0; at <= (inWait ? calls : 0); ++at) {
        const QString where = QStringLiteral("held at call %1 of %2").arg(at).arg(calls);
        QVERIFY2(bind(), qPrintable(where));
        notices = 0;
        int call = 0;
        if (inWait) {
            OdbcSqlDriver::setBeforeCall([&] {
                if (++call == at)
                    holder.hold();
            });
        } else {
            for (const QString &statement : change.split(QLatin1Char(';')))
                QVERIFY(OdbcFixture::execute(m_heldFile, statement));
        }
        UiPrompt::clearHistory();
        m_window->dbRefreshAct->trigger();
        OdbcSqlDriver::setBeforeCall(nullptr);
        QVERIFY2(holder.release(), qPrintable(where));
        if (notices == 0 && inWait)
            continue; // the hold was not had there: nothing changed
        ++waited;
        QCOMPARE(notices, inWait ? 1 : 0);
        QVERIFY2(CheckableTableModel::fieldNames(model()) == columns,
                 qPrintable(where + QStringLiteral(": ") + CheckableTableModel::fieldNames(model()).join(',')));
        QCOMPARE(model()->rowCount(), 6);
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(model()->record(row).value(0).toInt(), row);
            QVERIFY2(model()->data(model()->index(row, 1)).toString() == QStringLiteral("Name %1").arg(row),
                     qPrintable(where + QStringLiteral(": ") + model()->data(model()->index(row, 1)).toString()));
            if (columns.size() > 2)
                QCOMPARE(model()->data(model()->index(row, 2)).toString(), QStringLiteral("Extra %1").arg(row % 2));
        }
        QVERIFY2(model()->checkedRows() == ticked, qPrintable(where));
        QStringList messages;
        for (const UiPrompt::Request &request : UiPrompt::history()) {
            if (request.kind == UiPrompt::Message)
                messages << request.text;
        }
        // What is gone is told once; nothing, where nothing is.
        QVERIFY2(messages.size() == (told.isEmpty() ? 0 : 1),
                 qPrintable(where + QStringLiteral(": ") + messages.join('\n')));
        for (const QString &part : told)
            QVERIFY2(messages.first().contains(part), qPrintable(where + QStringLiteral(": ") + messages.first()));
    }
    QVERIFY(waited > 0);
}

// A document opened while another program holds its database, the wait
// cancelled, opens without its records but keeps its data source: it says
// so, a save writes the binding as the file held it, and opened again with
// the database free the document is bound.
void TestMainDatabase::documentOpenedWhileItsDatabaseIsHeldKeepsItsSource()
{
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(QStringLiteral("Held"), QStringLiteral("Kinds")));
    m_window->dbConnectAct->trigger();
    QVERIFY(model());
    const QString path = TestHarness::sandbox() + QStringLiteral("/heldsource.tmb");
    QVERIFY(view()->saveFile(path));
    const QString binding = savedBinding(view());
    QCOMPARE(binding, QStringLiteral("2 Kinds Held"));
    m_window->closeAllSubWindows();

    OdbcFixture::LockHolder holder(m_heldFile);
    QVERIFY(holder.started());
    QVERIFY(holder.hold());
    int notices = 0;
    UiPrompt::setHandler([&](const UiPrompt::Request &request) {
        if (request.kind == UiPrompt::Dialog && request.title == QLatin1String(kWaitTitle)) {
            ++notices;
            return UiPrompt::Reply::dialogDone(QDialog::Rejected);
        }
        return UiPrompt::Reply();
    });
    const WaitsToldAtOnce toldAtOnce;
    const auto restore = qScopeGuard([] { UiPrompt::setHandler(nullptr); });
    UiPrompt::clearHistory();
    QVERIFY(m_window->loadFile(path, false));
    QCOMPARE(notices, 1);
    QVERIFY(!view()->m_dbControl.isOpen());
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Database Error"));
    QVERIFY2(UiPrompt::lastRequest().text.contains(QStringLiteral("The document keeps its data source")),
             qPrintable(UiPrompt::lastRequest().text));
    QCOMPARE(savedBinding(view()), binding);
    // Saved so, and opened again with the database free, it is bound.
    QVERIFY(view()->saveFile(path));

    QVERIFY(holder.release());
    m_window->closeAllSubWindows();
    QVERIFY(m_window->loadFile(path, false));
    QVERIFY(view()->m_dbControl.isOpen());
    QCOMPARE(model()->rowCount(), 8);
    QCOMPARE(savedBinding(view()), binding);
}

// Another program holds the database at any one call of the data source
// that Refresh, a sort by the header, undo and redo of a sort and of a
// refresh, the undo of a disconnect (which binds the table again with its
// query, ticks and current record), the filter dialog's Reset and its sort
// make (each statement's
// preparing and running and each row read; where the database cannot be
// taken then, because the program reads it, the operation runs free), and
// the wait for it is cancelled or gives up (the program's clock, a test's
// here, runs past 60 s). Whatever the call, the operation waits (told),
// then leaves the records, their ticks, the query and sort, the current
// record, the undo stack (a step undone or redone stays where it was) and
// the data source the saved document names as they were, and says why
// once (and, the database free again, the same operation then does what
// it does); an operation that found the database free ends as it does
// without another program. Where the other program renames a column and
// lets the database go during the wait, the operation ends as it does
// with the column renamed before it began. Inside every wait, and at every
// step of work over the rows, every view paints. Find, Filter (its Filter
// and Apply), a step to the next record and the reading of the records to
// print make no call at all: with the database held from the start they
// wait for nothing and find what they find without another program, the
// records judged on the kinds of values they were read with (u = 42.0 on
// a column without a declared type meets the records that hold 42), the
// views painting meanwhile moving none of the rows they judge.
namespace {
const char *const kHeldOperations[] = {"Refresh",
                                       "sort by a header",
                                       "undo of a sort",
                                       "redo of a sort",
                                       "undo of a refresh",
                                       "undo of a disconnect",
                                       "the filter dialog's Reset, Filter and Apply",
                                       "the filter dialog's sort",
                                       "Find u = 42.0 and step",
                                       "the filter dialog's Filter and Apply",
                                       "a step to the next record",
                                       "the records to print"};
} // namespace

void TestMainDatabase::heldDatabaseLeavesTheRecordsAsTheyWere_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("renamed");
    for (const char *operation : kHeldOperations)
        QTest::newRow(operation) << QString::fromLatin1(operation) << false;
    // Another program renames a column and lets the database go while the
    // operation waits: it ends as it does with the column renamed before
    // it began (those that read; the others wait for nothing).
    for (const char *operation : kHeldOperations) {
        if (QByteArray(operation) == "Find u = 42.0 and step")
            break;
        const QByteArray name = QByteArray(operation) + ", a column renamed during the wait";
        QTest::newRow(name.constData()) << QString::fromLatin1(operation) << true;
    }
}

void TestMainDatabase::heldDatabaseLeavesTheRecordsAsTheyWere()
{
    QFETCH(QString, operation);
    QFETCH(bool, renamed);
    const QString wanted = std::move(operation);
    const QString rename = QStringLiteral("ALTER TABLE Kinds RENAME COLUMN Name TO Label");
    OdbcFixture::LockHolder holder(m_heldFile);
    QVERIFY(holder.started());
    // The records whose u (no declared type) is 42: the oracle of u = 42.0.
    const QStringList fortyTwo{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("5")};

    // The wait: told at once; the program's clock a test's, which moves on
    // by step at each reading.
    qint64 now = 0;
    qint64 step = 0;
    bool cancel = true;
    int notices = 0;
    std::function<void(QDialog *)> script;
    int scriptEnds = QDialog::Accepted;
    // Inside each wait every view paints; where asked, the other program
    // renames a column and lets the database go, and the wait goes on.
    bool renameInWait = false;
    bool renamedNow = false;
    UiPrompt::setHandler([&](const UiPrompt::Request &request) {
        if (request.kind == UiPrompt::Dialog && request.title == QLatin1String(kWaitTitle)) {
            ++notices;
            paintEveryView();
            if (renameInWait && holder.holding()) {
                renamedNow = holder.commit(rename);
                return UiPrompt::Reply::dialogDone(QDialog::Accepted);
            }
            return UiPrompt::Reply::dialogDone(cancel ? QDialog::Rejected : QDialog::Accepted);
        }
        if (request.kind == UiPrompt::Dialog && script)
            return UiPrompt::Reply::dialogDone(scriptEnds, script);
        return UiPrompt::Reply();
    });
    PaintingProgress painting;
    m_window->setRecordProgress(&painting);
    const auto restore = qScopeGuard([this, &renamedNow] {
        if (renamedNow)
            OdbcFixture::execute(m_heldFile, QStringLiteral("ALTER TABLE Kinds RENAME COLUMN Label TO Name"));
        if (m_window)
            m_window->setRecordProgress(nullptr);
        UiPrompt::setHandler(nullptr);
        OdbcSqlDriver::resetWaits();
        OdbcSqlDriver::setBeforeCall(nullptr);
    });
    OdbcSqlDriver::Waits waits;
    waits.tellAfterMs = 0;
    waits.giveUpAfterMs = 60000;
    waits.clock = [&] { return now += step; };
    OdbcSqlDriver::setWaits(waits);

    // A window bound to the held data source's table, with ticks and a
    // current record; sorted by Name where asked.
    const auto prepare = [&](bool sorted) {
        // (A record another program added goes, and a column it renamed
        // gets its name back.)
        if (renamedNow
            && !OdbcFixture::execute(m_heldFile, QStringLiteral("ALTER TABLE Kinds RENAME COLUMN Label TO Name")))
            return false;
        renamedNow = false;
        if (!OdbcFixture::execute(m_heldFile, QStringLiteral("DELETE FROM Kinds WHERE id >= 8")))
            return false;
        // The document bound anew, its undo stack empty.
        m_window->db_disconnect(view());
        view()->undoStack()->clear();
        DBControl &binding = view()->m_dbControl;
        binding.m_tableName = QStringLiteral("Kinds");
        binding.m_connectString = QStringLiteral("Held");
        if (!binding.reconnect(DbOdbc))
            return false;
        view()->undoStack()->push(new DbConnectCommand(view(), true));
        if (sorted)
            m_window->db_sortByView(1);
        model()->setCheckedRows({1, 3});
        m_window->recordMapper->setCurrentIndex(2);
        return model()->rowCount() == 8;
    };
    const auto see = [this](const QStringList &found) {
        Seen seen;
        if (model()) {
            seeModel(model(), &seen);
            seen.currentRow = model()->m_currentRow;
        } else {
            seen.query = QStringLiteral("not bound");
        }
        if (QTableView *records = m_window->recordView) {
            seen.viewRow = records->currentIndex().row();
            seen.indicator = records->horizontalHeader()->isSortIndicatorShown()
                                 ? records->horizontalHeader()->sortIndicatorSection()
                                 : -1;
        }
        for (int row = 0; m_window->fieldValueModel && row < m_window->fieldValueModel->rowCount(); ++row)
            seen.fields << fieldValue(row);
        for (int i = 0; i < view()->undoStack()->count(); ++i)
            seen.steps << view()->undoStack()->text(i);
        seen.stepIndex = view()->undoStack()->index();
        seen.found = found;
        seen.binding = savedBinding(view());
        return seen;
    };

    // Whether the hold was had (a call where the program reads has it only
    // where nothing is read after it), and the failures a dialog's script
    // saw: its work that waited changed nothing of its table, and its work
    // that did not did what it does.
    bool held = false;
    QStringList inner;
    const auto dialogSees = [&inner, &notices, &renameInWait](const char *what, CheckableTableModel *copy,
                                                              const std::function<void()> &work) {
        Seen before;
        seeModel(copy, &before);
        const int told = notices;
        work();
        Seen after;
        seeModel(copy, &after);
        const QString changed = before.differences(after);
        if (notices > told && !changed.isEmpty() && !renameInWait)
            inner << QStringLiteral("%1 that waited changed the dialog's table:\n%2").arg(QLatin1String(what), changed);
        if (notices == told && changed.isEmpty())
            inner << QStringLiteral("%1 changed nothing").arg(QLatin1String(what));
    };
    const auto filterFortyTwo = [&inner, &fortyTwo, &painting](DbFilterDlg *filter) {
        filter->setProgress(&painting);
        QtDbQueryWidget *row = filter->conditionRows().at(2);
        row->valueEdit()->setText(QStringLiteral("42.0"));
        filter->on_FilterBtn_clicked();
        QList<int> rows;
        for (int r = 0; r < filter->model()->rowCount(); ++r)
            rows << r;
        QStringList ids = idsOf(filter->model(), rows);
        std::sort(ids.begin(), ids.end());
        if (ids != fortyTwo)
            inner << QStringLiteral("the filter dialog found %1").arg(ids.join(QLatin1Char(',')));
        filter->model()->setCheckedRows({1});
        filter->tableView()->setCurrentIndex(filter->model()->index(2, 0));
    };

    enum Kind { Reads, Undoes, Redoes, InDialog, Judges };
    struct Operation
    {
        const char *name;
        Kind kind;
        bool sorted;
        std::function<void()> before; // after the binding, free
        std::function<QStringList()> run;
    };
    const QList<Operation> operations{
        {"Refresh", Reads, true, {}, [&] {
             m_window->dbRefreshAct->trigger();
             return QStringList();
         }},
        {"sort by a header", Reads, false, {}, [&] {
             m_window->db_sortByView(4);
             return QStringList();
         }},
        {"undo of a sort", Undoes, false, [&] { m_window->db_sortByView(4); }, [&] {
             view()->undoStack()->undo();
             return QStringList();
         }},
        {"redo of a sort", Redoes, false, [&] {
             m_window->db_sortByView(4);
             view()->undoStack()->undo();
         }, [&] {
             view()->undoStack()->redo();
             return QStringList();
         }},
        {"undo of a refresh", Undoes, true, [&] { m_window->dbRefreshAct->trigger(); }, [&] {
             view()->undoStack()->undo();
             return QStringList();
         }},
        {"undo of a disconnect", Undoes, true, [&] { m_window->dbConnectAct->trigger(); }, [&] {
             view()->undoStack()->undo();
             return QStringList();
         }},
        {"the filter dialog's Reset, Filter and Apply", InDialog, false, [&] {
             // Another program adds a record, which Reset reads.
             QVERIFY(OdbcFixture::execute(m_heldFile,
                                          QStringLiteral("INSERT INTO Kinds VALUES (8, 'Name -1', 'new', 8, 8)")));
         }, [&] {
             script = [&](QDialog *dialog) {
                 auto *filter = qobject_cast<DbFilterDlg *>(dialog);
                 filter->setProgress(&painting);
                 dialogSees("Reset", filter->model(), [filter] { filter->on_ResetBtn_clicked(); });
                 filterFortyTwo(filter);
             };
             m_window->dbFilterAct->trigger();
             script = nullptr;
             return QStringList();
         }},
        {"the filter dialog's sort", InDialog, true, {}, [&] {
             script = [&](QDialog *dialog) {
                 auto *filter = qobject_cast<DbFilterDlg *>(dialog);
                 filter->setProgress(&painting);
                 dialogSees("A sort", filter->model(), [filter] { filter->sortByView(3); });
             };
             scriptEnds = QDialog::Rejected;
             m_window->dbFilterAct->trigger();
             scriptEnds = QDialog::Accepted;
             script = nullptr;
             return QStringList();
         }},
        {"Find u = 42.0 and step", Judges, true, {}, [&] {
             QStringList found;
             script = [&](QDialog *dialog) {
                 auto *find = qobject_cast<DbFindDlg *>(dialog);
                 find->setProgress(&painting);
                 QtDbQueryWidget *row = find->conditionRows().at(0);
                 row->fieldCombo()->setCurrentText(QStringLiteral("u"));
                 row->valueEdit()->setText(QStringLiteral("42.0"));
                 find->on_SearchBtn_clicked();
                 find->on_NextBtn_clicked();
                 found = idsOf(model(), find->foundRows());
             };
             m_window->dbFindAct->trigger();
             script = nullptr;
             std::sort(found.begin(), found.end());
             if (found != fortyTwo)
                 inner << QStringLiteral("Find found %1").arg(found.join(QLatin1Char(',')));
             return found;
         }},
        {"the filter dialog's Filter and Apply", Judges, true, {}, [&] {
             script = [&](QDialog *dialog) { filterFortyTwo(qobject_cast<DbFilterDlg *>(dialog)); };
             m_window->dbFilterAct->trigger();
             script = nullptr;
             return QStringList();
         }},
        {"a step to the next record", Judges, true, {}, [&] {
             m_window->dbNextAct->trigger();
             return QStringList();
         }},
        {"the records to print", Judges, true, {}, [&] {
             DocumentRecords records(view());
             QStringList printed;
             for (int row : records.checkedRows()) {
                 records.setCurrentRow(row);
                 const QSqlRecord record = records.record(row);
                 for (int column = 0; column < record.count(); ++column)
                     printed << RecordText::of(record.value(column));
             }
             records.setCurrentRow(2);
             return printed;
         }},
    };

    struct Counts
    {
        int cases = 0;
        int waited = 0;
        int free = 0;
    };
    QMap<QString, Counts> counts;
    QCOMPARE(operations.size(), int(sizeof kHeldOperations / sizeof kHeldOperations[0]));
    for (const Operation &operation : operations) {
        const QString name = QLatin1String(operation.name);
        if (name != wanted)
            continue;
        // The operation without another program: its result, and the calls
        // it makes.
        QVERIFY2(prepare(operation.sorted), qPrintable(name));
        if (operation.before)
            operation.before();
        const Seen before = see({});
        inner.clear();
        held = false;
        const int startCalls = OdbcSqlDriver::callCount();
        const Seen freeResult = see(operation.run());
        const int calls = OdbcSqlDriver::callCount() - startCalls;
        QVERIFY2(inner.isEmpty(), qPrintable(name + QStringLiteral(": ") + inner.join(QLatin1Char('\n'))));
        if (operation.kind == Judges)
            QVERIFY2(calls == 0, qPrintable(QStringLiteral("%1 made %2 calls").arg(name).arg(calls)));
        else
            QVERIFY2(calls > 0, qPrintable(name));
        if (operation.kind != Judges && operation.kind != InDialog)
            QVERIFY2(!before.differences(freeResult).isEmpty(), qPrintable(name + QStringLiteral(" changed nothing")));
        // The same with the column renamed before it began.
        Seen renamedResult;
        if (renamed) {
            QVERIFY(operation.kind != Judges);
            QVERIFY2(prepare(operation.sorted), qPrintable(name));
            if (operation.before)
                operation.before();
            QVERIFY(OdbcFixture::execute(m_heldFile, rename));
            renamedNow = true;
            inner.clear();
            renamedResult = see(operation.run());
            QVERIFY2(inner.isEmpty(), qPrintable(name + QStringLiteral(": ") + inner.join(QLatin1Char('\n'))));
            if (operation.kind != InDialog)
                QVERIFY2(renamedResult.header.contains(QStringLiteral("Label")), qPrintable(name));
        }

        // Held at each call in turn (from the start where it makes none),
        // the wait cancelled or given up.
        for (int at = operation.kind == Judges ? 0 : 1; at <= calls; ++at) {
            for (const bool givesUp : {false, true}) {
                if (renamed && givesUp)
                    continue;
                const QString where = QStringLiteral("%1, held at call %2 of %3, %4")
                                          .arg(name)
                                          .arg(at)
                                          .arg(calls)
                                          .arg(renamed ? "a column renamed in the wait"
                                                       : givesUp ? "given up" : "cancelled");
                QVERIFY2(prepare(operation.sorted), qPrintable(where));
                if (operation.before)
                    operation.before();
                const Seen start = see({});
                QVERIFY2(start.differences(before).isEmpty(), qPrintable(where));
                cancel = !givesUp;
                step = givesUp ? 25000 : 0;
                renameInWait = renamed;
                notices = 0;
                held = false;
                inner.clear();
                UiPrompt::clearHistory();
                int call = 0;
                if (at == 0)
                    held = holder.hold();
                OdbcSqlDriver::setBeforeCall([&] {
                    if (++call == at)
                        held = holder.hold();
                });
                const Seen after = see(operation.run());
                OdbcSqlDriver::setBeforeCall(nullptr);
                renameInWait = false;
                QVERIFY2(holder.release(), qPrintable(where));
                QCoreApplication::processEvents();
                if (at == 0)
                    QVERIFY2(held, qPrintable(where));
                QStringList told;
                for (const UiPrompt::Request &request : UiPrompt::history()) {
                    if (request.kind == UiPrompt::Message)
                        told << request.text;
                }
                ++counts[name].cases;
                const bool waited = notices > 0;
                QVERIFY2(inner.isEmpty(), qPrintable(where + QStringLiteral(": ") + inner.join(QLatin1Char('\n'))));
                if (!waited) {
                    // Free when it read (or reads nothing): as without
                    // another program, nothing said.
                    ++counts[name].free;
                    QVERIFY2(told.isEmpty(), qPrintable(where + QStringLiteral(": ") + told.join(QLatin1Char('\n'))));
                    const QString differences = freeResult.differences(after);
                    QVERIFY2(differences.isEmpty(), qPrintable(where + QStringLiteral(":\n") + differences));
                    continue;
                }
                ++counts[name].waited;
                QVERIFY2(operation.kind != Judges, qPrintable(where + QStringLiteral(": waited")));
                if (renamed) {
                    // The wait ended free, the column renamed: the records
                    // are read as the table is now.
                    const QString differences = renamedResult.differences(after);
                    QVERIFY2(differences.isEmpty(), qPrintable(where + QStringLiteral(":\n") + differences));
                    continue;
                }
                QCOMPARE(notices, 1);
                // Said once, naming the database and how the wait ended.
                QVERIFY2(told.size() == 1, qPrintable(where + QStringLiteral(": ") + told.join(QLatin1Char('\n'))));
                const QString why = givesUp ? QStringLiteral("it was not free within 60 seconds.")
                                            : QStringLiteral("the wait for it was cancelled.");
                const QString said =
                    QStringLiteral("Another program holds the database %1 of the data source \"Held\": %2")
                        .arg(m_heldFile, why);
                QVERIFY2(told.first().contains(said), qPrintable(where + QStringLiteral(": ") + told.first()));
                // (A step undone or redone stays where it was on the stack.)
                const Seen expected = operation.kind == InDialog ? freeResult : before;
                const QString differences = expected.differences(after);
                QVERIFY2(differences.isEmpty(), qPrintable(where + QStringLiteral(":\n") + differences));
                // After the failed wait, the same operation with the database
                // free again does what it does (a step undone or redone
                // again, with all it restores).
                if (operation.kind == Reads || operation.kind == Undoes || operation.kind == Redoes) {
                    inner.clear();
                    UiPrompt::clearHistory();
                    const QString again = freeResult.differences(see(operation.run()));
                    QVERIFY2(again.isEmpty() && inner.isEmpty() && UiPrompt::history().isEmpty(),
                             qPrintable(where + QStringLiteral(", then free:\n") + again + inner.join(QLatin1Char('\n'))));
                }
            }
        }
    }
    QStringList report;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        report << QStringLiteral("%1: %2 cases (%3 waited, %4 free)")
                      .arg(it.key())
                      .arg(it->cases)
                      .arg(it->waited)
                      .arg(it->free);
    qInfo("%s", qPrintable(report.join(QLatin1Char('\n'))));
}


// A text file or a workbook changed since it was read is read again by
// Refresh, a sort by the header and the filter dialog's Reset; where that
// reading ends without the table (the operator cancels its progress at any
// step, or an .xls whose reader does not answer is cancelled or given up),
// the records, ticks, sort, current record and undo stack stay as they
// were and the operator is told why once; the same operation then, the
// file answering, reads the file as it now stands.
void TestMainDatabase::fileReadingThatEndsLeavesTheRecordsAsTheyWere_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("ending");
    for (const char *operation : {"Refresh", "sort", "Reset"}) {
        for (const char *source : {"text", "xlsx", "xls"}) {
            const QString name = QLatin1String(source);
            for (const char *ending : {"cancelled", "given up"}) {
                if (name != QLatin1String("xls") && QLatin1String(ending) == QLatin1String("given up"))
                    continue;
                QTest::addRow("%s, %s %s", operation, source, ending)
                    << name << QString::fromLatin1(ending) + QLatin1Char(' ') + QLatin1String(operation);
            }
        }
    }
}

void TestMainDatabase::fileReadingThatEndsLeavesTheRecordsAsTheyWere()
{
    QFETCH(QString, source);
    QFETCH(QString, ending);
    const QString operation = ending.section(QLatin1Char(' '), -1);
    const bool givenUp = ending.startsWith(QLatin1String("given up"));
    const QString folder = TestHarness::makeFolder(QStringLiteral("ending"));
    QString file;
    QString table;
    int kind = DbTextFile;
    QString connection;
    QByteArray text = "id,Name\n";
    for (int i = 0; i < 6; ++i)
        text += QByteArray::number(i) + ",Name " + QByteArray::number(i) + "\n";
    if (source == QLatin1String("text")) {
        file = folder + QStringLiteral("/list.csv");
        QVERIFY(TestHarness::writeFile(file, text));
        table = QStringLiteral("list.csv");
        connection = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    } else {
        file = folder + QStringLiteral("/people.") + source;
        QFile::remove(file);
        QVERIFY(QFile::copy(QStringLiteral(TOMBRA_TEST_DATA "/database/people.") + source, file));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        table = QStringLiteral("Sheet1");
        kind = DbWorkbook;
        connection =
            QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=%1").arg(file);
    }
    // The file changed after it was read: one more record, or the same
    // bytes again at a later time.
    const auto change = [&](int round) {
        if (source == QLatin1String("text"))
            return TestHarness::writeFile(file, text + QByteArray::number(100 + round) + ",Later\n");
        QFile f(file);
        return f.open(QIODevice::ReadWrite)
               && f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(round + 1), QFileDevice::FileModificationTime);
    };

    CountingProgress progress;
    FileSqlDriver::setProgress(&progress);
    const QString program = AppSettings::instance()->appDirPath;
    const auto restore = qScopeGuard([program] {
        FileSqlDriver::setProgress(nullptr);
        AppSettings::instance()->appDirPath = program;
        XlsReader::resetWaits();
        UiPrompt::setHandler(nullptr);
    });

    m_window->db_disconnect(view());
    view()->undoStack()->clear();
    DBControl &binding = view()->m_dbControl;
    binding.m_tableName = table;
    binding.m_connectString = connection;
    QVERIFY(binding.reconnect(kind));
    view()->undoStack()->push(new DbConnectCommand(view(), true));
    QVERIFY(model()->rowCount() >= 3);

    const auto see = [this] {
        Seen seen;
        seeModel(model(), &seen);
        seen.currentRow = model()->m_currentRow;
        if (QTableView *records = m_window->recordView) {
            seen.viewRow = records->currentIndex().row();
            seen.indicator = records->horizontalHeader()->isSortIndicatorShown()
                                 ? records->horizontalHeader()->sortIndicatorSection()
                                 : -1;
        }
        for (int i = 0; i < view()->undoStack()->count(); ++i)
            seen.steps << view()->undoStack()->text(i);
        seen.stepIndex = view()->undoStack()->index();
        return seen;
    };
    // The filter dialog's Reset, the dialog then closed; the wait for an
    // .xls reader told is cancelled.
    int dialogRows = -1;
    UiPrompt::setHandler([&dialogRows](const UiPrompt::Request &request) {
        if (request.kind != UiPrompt::Dialog)
            return UiPrompt::Reply();
        if (request.title == QLatin1String("Reading the workbook"))
            return UiPrompt::Reply::dialogDone(QDialog::Rejected);
        return UiPrompt::Reply::dialogDone(QDialog::Rejected, [&dialogRows](QDialog *dialog) {
            if (auto *filter = qobject_cast<DbFilterDlg *>(dialog)) {
                filter->on_ResetBtn_clicked();
                dialogRows = filter->model()->rowCount();
            }
        });
    });
    const auto run = [&] {
        if (operation == QLatin1String("Refresh")) {
            m_window->dbRefreshAct->trigger();
        } else if (operation == QLatin1String("sort")) {
            m_window->db_sortByView(1);
        } else {
            m_window->dbFilterAct->trigger();
        }
    };
    // The steps of a whole reading of the changed file.
    QVERIFY(change(0));
    model()->setCheckedRows({0, 2});
    m_window->recordMapper->setCurrentIndex(1);
    progress.reset(0);

    int endings = 0;
    if (source == QLatin1String("xls")) {
        // The reader of the program folder stalls: it starts and says
        // nothing; its wait is told at once and cancelled, or gives up.
        const QString helperFolder = TestHarness::makeFolder(QStringLiteral("stalled"));
        const QString helper = helperFolder + QStringLiteral("/tombra-xlsreader");
        QVERIFY(TestHarness::writeFile(helper, "#!/bin/sh\nexec sleep 600\n"));
        QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        AppSettings::instance()->appDirPath = helperFolder;
        XlsReader::Waits waits;
        waits.tellAfterMs = givenUp ? -1 : 0;
        waits.giveUpAfterMs = givenUp ? 300 : 600000;
        XlsReader::setWaits(waits);
        endings = 1;
    } else {
        // Cancelled at every step of the reading, one at a time.
        UiPrompt::clearHistory();
        run();
        endings = progress.steps;
        QVERIFY2(endings > 0, "the changed file was not read");
        // Put back as it was before that reading.
        m_window->db_disconnect(view());
        view()->undoStack()->clear();
        QVERIFY(TestHarness::writeFile(file, source == QLatin1String("text") ? text : QByteArray()));
        if (source != QLatin1String("text")) {
            QFile::remove(file);
            QVERIFY(QFile::copy(QStringLiteral(TOMBRA_TEST_DATA "/database/people.") + source, file));
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        }
        QVERIFY(binding.reconnect(kind));
        view()->undoStack()->push(new DbConnectCommand(view(), true));
        model()->setCheckedRows({0, 2});
        m_window->recordMapper->setCurrentIndex(1);
    }
    const Seen before = see();
    for (int step = 1; step <= endings; ++step) {
        QVERIFY(change(step));
        UiPrompt::clearHistory();
        progress.reset(source == QLatin1String("xls") ? 0 : step);
        dialogRows = -1;
        run();
        const Seen after = see();
        QVERIFY2(before.differences(after).isEmpty(),
                 qPrintable(QStringLiteral("ended at step %1 of %2:\n%3")
                                .arg(step)
                                .arg(endings)
                                .arg(before.differences(after))));
        if (operation == QLatin1String("Reset"))
            QVERIFY2(dialogRows == before.rows.size(),
                     qPrintable(QStringLiteral("the dialog held %1 records").arg(dialogRows)));
        int told = 0;
        for (const UiPrompt::Request &request : UiPrompt::history())
            told += request.kind != UiPrompt::Dialog ? 1 : 0;
        QVERIFY2(told == 1, qPrintable(QStringLiteral("told %1 times at step %2").arg(told).arg(step)));
    }

    // The file answers: the same operation reads it as it stands.
    AppSettings::instance()->appDirPath = program;
    XlsReader::resetWaits();
    progress.reset(0);
    UiPrompt::clearHistory();
    run();
    QVERIFY(progress.steps > 0);
    if (source == QLatin1String("text") && operation != QLatin1String("Reset"))
        QCOMPARE(model()->rowCount(), before.rows.size() + 1);
    if (operation == QLatin1String("Reset"))
        QCOMPARE(dialogRows, source == QLatin1String("text") ? before.rows.size() + 1 : before.rows.size());
}

// Another program renames or adds columns, and the filter dialog's Reset
// reads the table: its conditions offer the columns the table has now, a
// condition stated on a column still there stays in its row, a condition
// on a column as it is named now filters, and what is gone is told once,
// by the Reset (Apply takes the rows it read, and tells nothing again).
void TestMainDatabase::filterDialogOffersTheColumnsAResetRead_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("town");
    QTest::addColumn<int>("toldGone");
    QTest::addRow("renamed") << QStringLiteral("ALTER TABLE Shifting RENAME COLUMN City TO Town")
                             << QStringList{"id", "Name", "Town", "Born", "Score"} << QStringLiteral("Town") << 1;
    QTest::addRow("added") << QStringLiteral("ALTER TABLE Shifting ADD COLUMN Extra text")
                           << QStringList{"id", "Name", "City", "Born", "Score", "Extra"} << QStringLiteral("City")
                           << 0;
    QTest::addRow("renamed and added")
        << QStringLiteral("ALTER TABLE Shifting RENAME COLUMN City TO Town;ALTER TABLE Shifting ADD COLUMN Extra text")
        << QStringList{"id", "Name", "Town", "Born", "Score", "Extra"} << QStringLiteral("Town") << 1;
}

void TestMainDatabase::filterDialogOffersTheColumnsAResetRead()
{
    QFETCH(QString, change);
    QFETCH(QStringList, columns);
    QFETCH(QString, town);
    QFETCH(int, toldGone);
    const QString file = TestHarness::sandbox() + QStringLiteral("/main.sqlite");
    QVERIFY(OdbcFixture::execute(file, QStringLiteral("DROP TABLE IF EXISTS Shifting")));
    QVERIFY(OdbcFixture::makePeople(file, QStringLiteral("Shifting"), 20));
    makeConnectedWindow(QStringLiteral("Shifting"));
    QCOMPARE(model()->rowCount(), 20);
    for (const QString &statement : change.split(QLatin1Char(';')))
        QVERIFY(OdbcFixture::execute(file, statement));
    UiPrompt::clearHistory();

    QStringList offered;
    QStringList rowFields;
    QString keptField;
    QString keptValue;
    int filtered = -1;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *dialog) {
        auto *filter = qobject_cast<DbFilterDlg *>(dialog);
        filter->conditionRows().at(1)->valueEdit()->setText(QStringLiteral("Name 3"));
        filter->on_ResetBtn_clicked();
        const QList<QtDbQueryWidget *> rows = filter->conditionRows();
        QComboBox *fields = rows.first()->fieldCombo();
        for (int i = 0; i < fields->count(); ++i)
            offered << fields->itemText(i);
        for (QtDbQueryWidget *row : rows)
            rowFields << row->fieldCombo()->currentText();
        keptField = rows.at(1)->fieldCombo()->currentText();
        keptValue = rows.at(1)->valueEdit()->text();
        rows.at(1)->valueEdit()->clear();
        rows.at(columns.indexOf(town))->valueEdit()->setText(QStringLiteral("City 3"));
        filter->on_FilterBtn_clicked();
        filtered = filter->model()->rowCount();
    }));
    m_window->dbFilterAct->trigger();
    QCOMPARE(offered, columns);
    QCOMPARE(rowFields, columns);
    QCOMPARE(keptField, QStringLiteral("Name"));
    QCOMPARE(keptValue, QStringLiteral("Name 3"));
    QCOMPARE(filtered, 2);
    QCOMPARE(CheckableTableModel::fieldNames(model()), columns);
    QCOMPARE(model()->rowCount(), 2);
    int told = 0;
    QStringList messages;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.kind != UiPrompt::Message)
            continue;
        messages << request.text;
        told += request.text.contains(QStringLiteral("Columns no longer in the table")) ? 1 : 0;
    }
    QVERIFY2(told == toldGone && messages.size() == toldGone, qPrintable(messages.join(QLatin1Char('\n'))));
}

// Two bound documents, one sorted by a header click: the record table's
// header shows the order of the document active, an arrow only for the
// sorted one.
void TestMainDatabase::recordHeaderShowsTheActiveDocumentsOrder()
{
    MainWindow *w = makeConnectedWindow();
    DrawView *sorted = view();
    w->db_sortByView(2);
    w->db_sortByView(2);
    auto *header = static_cast<CheckableHeaderView *>(w->recordView->horizontalHeader());
    const auto arrow = [header] {
        return header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1;
    };
    QCOMPARE(arrow(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    w->newFile();
    makeConnectedWindow();
    DrawView *unsorted = view();
    QVERIFY(unsorted != sorted);
    QCOMPARE(arrow(), -1);
    for (int round = 0; round < 2; ++round) {
        w->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(sorted->parentWidget()));
        QCOMPARE(arrow(), 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        w->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(unsorted->parentWidget()));
        QCOMPARE(arrow(), -1);
    }
}

namespace {

// The messages (not the dialogs) asked for since the history was cleared.
QStringList messagesTold()
{
    QStringList texts;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.kind == UiPrompt::Message)
            texts << request.text;
    }
    return texts;
}

} // namespace

void TestMainDatabase::stepsOverColumnsGoneNeverHoldTheHistory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("change");
    QTest::newRow("filter, its column renamed") << "filter" << "ALTER TABLE Columns RENAME COLUMN t TO w";
    QTest::newRow("filter, its column dropped") << "filter" << "ALTER TABLE Columns DROP COLUMN t";
    QTest::newRow("sort, its column dropped") << "sort" << "ALTER TABLE Columns DROP COLUMN v";
    QTest::newRow("sort, a column before it dropped") << "sort" << "ALTER TABLE Columns DROP COLUMN t";
}

// Another program renames or drops a column that a filter or sort step
// used: the undo and redo of each step give back what the table allows
// now, say what they dropped (the filter on the column gone, the sort by
// it), and go on, so that every step below is reached. A sort follows its
// column where the table has it now.
void TestMainDatabase::stepsOverColumnsGoneNeverHoldTheHistory()
{
    QFETCH(QString, kind);
    QFETCH(QString, change);
    const QString file = TestHarness::sandbox() + QStringLiteral("/main.sqlite");
    QList<QVariantList> rows;
    for (int id = 0; id < 10; ++id) {
        rows << QVariantList{id, QStringLiteral("row %1").arg(id), id % 3 == 0 ? 42.0 : double(id),
                             QStringLiteral("v%1").arg((id * 7) % 10)};
    }
    QVERIFY(OdbcFixture::makeTable(file, QStringLiteral("Columns"),
                                   {QStringLiteral("id integer"), QStringLiteral("t text"), QStringLiteral("u real"),
                                    QStringLiteral("v text")},
                                   rows));
    MainWindow *w = makeConnectedWindow(QStringLiteral("Columns"));
    QUndoStack *stack = view()->undoStack();
    auto *header = static_cast<CheckableHeaderView *>(w->recordView->horizontalHeader());
    const auto arrow = [header] { return header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1; };
    const auto ids = [this] {
        QStringList list;
        for (int row = 0; row < model()->rowCount(); ++row)
            list << model()->record(row).value(0).toString();
        return list.join(QLatin1Char(','));
    };
    w->on_db_next();
    w->on_db_next();
    QVERIFY(model()->setData(model()->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(stack->count(), 3);
    const QString whole = QStringLiteral("0,1,2,3,4,5,6,7,8,9");

    if (kind == QLatin1String("filter")) {
        const auto filterBy = [this](int column, const QString &value, bool reset) {
            UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [=](QDialog *dialog) {
                auto *filter = qobject_cast<DbFilterDlg *>(dialog);
                if (reset)
                    filter->on_ResetBtn_clicked();
                filter->conditionRows().at(column)->valueEdit()->setText(value);
                filter->on_FilterBtn_clicked();
            }));
            m_window->dbFilterAct->trigger();
        };
        filterBy(1, QStringLiteral("row 5"), false);
        QCOMPARE(ids(), QStringLiteral("5"));
        QVERIFY(OdbcFixture::execute(file, change));
        UiPrompt::clearHistory();
        // The dialog's Reset reads the table as it is now (told once); u is
        // its second column where t is dropped.
        filterBy(change.contains(QLatin1String("DROP")) ? 1 : 2, QStringLiteral("42.0"), true);
        QCOMPARE(messagesTold().size(), 1);
        QVERIFY2(messagesTold().constFirst().contains(QStringLiteral("Columns no longer in the table: \"t\"")),
                 qPrintable(messagesTold().join('|')));
        QCOMPARE(ids(), QStringLiteral("0,3,6,9"));
        QCOMPARE(stack->count(), 5);
        const QString dropped = QStringLiteral("The filter is dropped, and the records are shown unfiltered: the "
                                               "table no longer has the columns it names: \"t\"");
        for (int round = 0; round < 2; ++round) {
            // Its undo gives back the filter on t, which is dropped: told,
            // and the history goes on below it.
            UiPrompt::clearHistory();
            stack->undo();
            QCOMPARE(stack->index(), 4);
            QCOMPARE(messagesTold().size(), 1);
            QVERIFY2(messagesTold().constFirst().contains(dropped), qPrintable(messagesTold().join('|')));
            QVERIFY(model()->conditions().isEmpty());
            QCOMPARE(ids(), whole);
            UiPrompt::clearHistory();
            stack->undo();
            QCOMPARE(stack->index(), 3);
            QVERIFY2(messagesTold().isEmpty(), qPrintable(messagesTold().join('|')));
            QCOMPARE(ids(), whole);
            QCOMPARE(currentId(), 2);
            stack->undo();
            QVERIFY(model()->checkedRows().isEmpty());
            stack->undo();
            QCOMPARE(currentId(), 0);
            QCOMPARE(stack->index(), 1);
            stack->redo();
            stack->redo();
            QCOMPARE(model()->checkedRows(), QList<int>{1});
            // The filter on t redone: dropped, told.
            UiPrompt::clearHistory();
            stack->redo();
            QCOMPARE(stack->index(), 4);
            QCOMPARE(messagesTold().size(), 1);
            QVERIFY2(messagesTold().constFirst().contains(dropped), qPrintable(messagesTold().join('|')));
            QCOMPARE(ids(), whole);
            stack->redo();
            QCOMPARE(stack->index(), 5);
            QCOMPARE(ids(), QStringLiteral("0,3,6,9"));
        }
        return;
    }

    // Sorted by v, descending, then the other program drops a column, and
    // Refresh reads the table (in its own order).
    w->db_sortByView(3);
    w->db_sortByView(3);
    const QString sorted = ids();
    QCOMPARE(sorted, QStringLiteral("7,4,1,8,5,2,9,6,3,0"));
    QCOMPARE(arrow(), 3);
    QVERIFY(OdbcFixture::execute(file, change));
    w->dbRefreshAct->trigger();
    QCOMPARE(ids(), whole);
    QCOMPARE(arrow(), -1);
    QCOMPARE(stack->count(), 6);
    const bool sortGone = change.endsWith(QLatin1String(" v"));
    for (int round = 0; round < 2; ++round) {
        UiPrompt::clearHistory();
        stack->undo();
        QCOMPARE(stack->index(), 5);
        if (sortGone) {
            // No sort by a column the table no longer has: told, the rows
            // in the table's order, no arrow.
            QCOMPARE(messagesTold().size(), 1);
            QVERIFY2(messagesTold().constFirst().contains(
                         QStringLiteral("The sort is dropped, and the records are shown in the table's own "
                                        "order: the table no longer has the column they were sorted by: \"v\"")),
                     qPrintable(messagesTold().join('|')));
            QCOMPARE(ids(), whole);
            QCOMPARE(arrow(), -1);
            QCOMPARE(model()->queryState().sortColumn, -1);
        } else {
            // v is the third column now: sorted by it.
            QVERIFY2(messagesTold().isEmpty(), qPrintable(messagesTold().join('|')));
            QCOMPARE(ids(), sorted);
            QCOMPARE(arrow(), 2);
            QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
            QCOMPARE(model()->queryState().sortColumn, 2);
        }
        QCOMPARE(currentId(), 2);
        stack->undo();
        stack->undo();
        QCOMPARE(stack->index(), 3);
        QCOMPARE(ids(), whole);
        QCOMPARE(arrow(), -1);
        stack->undo();
        stack->undo();
        QCOMPARE(stack->index(), 1);
        QCOMPARE(currentId(), 0);
        for (int at = 2; at <= 6; ++at)
            stack->redo();
        QCOMPARE(stack->index(), 6);
        QCOMPARE(ids(), whole);
        QCOMPARE(arrow(), -1);
    }
}

namespace {

// What a document holds of its data source: what its save writes, whether
// the binding is open, and, open, the records in their order with their
// ticks, the current record, the columns and what orders and narrows them.
struct HeldSource
{
    QString stored;
    bool open = false;
    QStringList columns;
    QStringList ids;
    QStringList ticked;
    QString current;
    QString query;

    static HeldSource of(DrawView *document)
    {
        HeldSource held;
        held.stored = savedBinding(document);
        held.open = document->m_dbControl.isOpen();
        const CheckableTableModel *records = document->m_dbControl.m_model;
        if (!records)
            return held;
        held.columns = CheckableTableModel::fieldNames(records);
        QList<int> rows;
        for (int row = 0; row < records->rowCount(); ++row)
            rows << row;
        held.ids = idsOf(records, rows);
        held.ticked = idsOf(records, records->checkedRows());
        held.current = records->record(records->m_currentRow).value(0).toString();
        const CheckableTableModel::QueryState query = records->queryState();
        held.query = QStringLiteral("%1|%2|%3 %4")
                         .arg(query.filter)
                         .arg(query.conditions.isEmpty() ? 0 : 1)
                         .arg(query.sortColumn)
                         .arg(int(query.sortOrder));
        return held;
    }
    bool operator==(const HeldSource &other) const
    {
        return text() == other.text();
    }
    QString text() const
    {
        return QStringLiteral("[%1] %2; columns %3; ids %4; ticked %5; current %6; query %7")
            .arg(stored, open ? QStringLiteral("open") : QStringLiteral("closed"), columns.join(','),
                 ids.join(','), ticked.join(','), current, query);
    }
};

} // namespace

// The generated check of a data source a document kept: a document whose
// database another program holds (the wait cancelled), or whose data source
// is gone, opens without its records and keeps its data source. Then, for
// every step of the data source (connect alone, Refresh, a sort by the
// header, the filter dialog's Filter and Apply, its Reset and Apply, tick
// all, tick one, the next record, disconnect), made after a connect through
// the wizard to the source it kept (free again) or to another: the wizard
// cancelled, and one whose table cannot be read, leave the document as it
// was; each undo gives back what the document held before its step (the
// last one the kept source, which its save writes, unopened); a redo of the
// connect while the new source is held, or its table cannot be read, stays
// where it was, the kept source still the document's; with the source free,
// redo gives back what each step made, and undoing all gives the kept
// source back once more.
void TestMainDatabase::everyStepGivesBackAKeptSource_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("step");
    const char *const steps[] = {"connect alone", "Refresh", "sort by a header", "Filter and Apply",
                                 "Reset and Apply", "tick all", "tick one", "next record", "disconnect"};
    for (const char *kept : {"held", "gone"})
        for (const char *target : {"the source it kept", "another source"}) {
            // A source that is gone cannot be connected to again.
            if (QByteArray(kept) == "gone" && QByteArray(target) == "the source it kept")
                continue;
            for (const char *step : steps)
                QTest::addRow("kept %s, to %s, %s", kept, target, step)
                    << QString::fromLatin1(kept) << QString::fromLatin1(target) << QString::fromLatin1(step);
        }
}

void TestMainDatabase::everyStepGivesBackAKeptSource()
{
    QFETCH(QString, kept);
    QFETCH(QString, target);
    QFETCH(QString, step);
    // The kept source, another one, and the documents that name the kept
    // one and one that is gone.
    const QString folder = TestHarness::sandbox() + QStringLiteral("/kept sources");
    QVERIFY(QDir().mkpath(folder));
    const QString keptFile = folder + QStringLiteral("/kept.sqlite");
    const QString otherFile = folder + QStringLiteral("/other.sqlite");
    if (!QFile::exists(keptFile)) {
        QVERIFY(OdbcFixture::makePeople(keptFile, QStringLiteral("People"), 12));
        QVERIFY(OdbcFixture::makePeople(otherFile, QStringLiteral("Others"), 9));
        QVERIFY(OdbcFixture::addDataSource(QStringLiteral("KeptSource"), keptFile));
        QVERIFY(OdbcFixture::addDataSource(QStringLiteral("OtherSource"), otherFile));
        for (const char *source : {"KeptSource", "GoneSource"}) {
            const QByteArray xml = QByteArray("<?xml version=\"1.0\"?><!DOCTYPE TOMBRA>"
                                              "<view width=\"1012\" height=\"648\" DbType=\"2\" "
                                              "DbTableName=\"People\" DbSelectDSN=\"")
                                   + source
                                   + "\" DocDpiX=\"300\" DocDpiY=\"300\" Layout=\"0\" CardType=\"0\">"
                                     "<Scene side=\"2\"/><Scene side=\"1\"/></view>";
            m_window->newFile();
            QXmlStreamReader reader(xml);
            QVERIFY(view()->readDocument(&reader));
            QVERIFY(view()->saveFile(folder + QStringLiteral("/%1.tmb").arg(QLatin1String(source))));
        }
        m_window->closeAllSubWindows();
    }
    const bool held = kept == QLatin1String("held");
    const bool toKept = target == QLatin1String("the source it kept");
    const QString targetFile = toKept ? keptFile : otherFile;
    const QString targetSource = toKept ? QStringLiteral("KeptSource") : QStringLiteral("OtherSource");
    const QString targetTable = toKept ? QStringLiteral("People") : QStringLiteral("Others");

    // Every wait for a database held is told at once and cancelled.
    UiPrompt::setHandler([](const UiPrompt::Request &request) {
        if (request.kind == UiPrompt::Dialog && request.title == QLatin1String(kWaitTitle))
            return UiPrompt::Reply::dialogDone(QDialog::Rejected);
        return UiPrompt::Reply();
    });
    const WaitsToldAtOnce toldAtOnce;
    const auto restore = qScopeGuard([] { UiPrompt::setHandler(nullptr); });

    const auto holderOf = [this](const QString &file) {
        std::unique_ptr<OdbcFixture::LockHolder> &holder = m_holders[file];
        if (!holder)
            holder = std::make_unique<OdbcFixture::LockHolder>(file);
        return holder.get();
    };
    OdbcFixture::LockHolder *keptHolder = holderOf(keptFile);
    OdbcFixture::LockHolder *targetHolder = holderOf(targetFile);
    QVERIFY(keptHolder->started() && targetHolder->started());
    const auto released = qScopeGuard([&] {
        keptHolder->release();
        targetHolder->release();
    });

    // The document keeps a source it could not read.
    if (held)
        QVERIFY(keptHolder->hold());
    QVERIFY(m_window->loadFile(folder + (held ? QStringLiteral("/KeptSource.tmb") : QStringLiteral("/GoneSource.tmb")),
                               false));
    QVERIFY(keptHolder->release());
    QUndoStack *stack = view()->undoStack();
    const HeldSource start = HeldSource::of(view());
    QCOMPARE(start.stored, held ? QStringLiteral("2 People KeptSource") : QStringLiteral("2 People GoneSource"));
    QVERIFY(!start.open);
    // Where the document holds other than it should: what and when.
    const auto unlike = [&](const HeldSource &wanted, const char *when) {
        const HeldSource now = HeldSource::of(view());
        return now == wanted ? QByteArray()
                             : QStringLiteral("%1:\n  now    %2\n  wanted %3")
                                   .arg(QLatin1String(when), now.text(), wanted.text())
                                   .toUtf8();
    };
#define EXPECT_HELD(wanted, when)                                                                                      \
    do {                                                                                                               \
        const QByteArray differs = unlike(wanted, when);                                                               \
        QVERIFY2(differs.isEmpty(), differs.constData());                                                              \
    } while (false)

    // The wizard cancelled, and one whose table cannot be read.
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected));
    m_window->dbConnectAct->trigger();
    EXPECT_HELD(start, "the wizard cancelled");
    UiPrompt::Reply unreadable = OdbcFixture::odbcWizardReply(targetSource, targetTable);
    const auto choose = unreadable.prepare;
    unreadable.prepare = [&](QDialog *wizard) {
        choose(wizard);
        QVERIFY(OdbcFixture::execute(targetFile, QStringLiteral("ALTER TABLE %1 RENAME TO Away").arg(targetTable)));
    };
    UiPrompt::queueReply(unreadable);
    m_window->dbConnectAct->trigger();
    QVERIFY(OdbcFixture::execute(targetFile, QStringLiteral("ALTER TABLE Away RENAME TO %1").arg(targetTable)));
    EXPECT_HELD(start, "the table of the wizard's source not read");
    QCOMPARE(stack->count(), 0);

    // Connect, and the step.
    UiPrompt::queueReply(OdbcFixture::odbcWizardReply(targetSource, targetTable));
    m_window->dbConnectAct->trigger();
    QVERIFY(model());
    QCOMPARE(stack->count(), 1);
    const HeldSource connected = HeldSource::of(view());
    QCOMPARE(connected.stored, QStringLiteral("2 %1 %2").arg(targetTable, targetSource));
    if (step == QLatin1String("Refresh")) {
        m_window->dbRefreshAct->trigger();
    } else if (step == QLatin1String("sort by a header")) {
        m_window->db_sortByView(1);
    } else if (step == QLatin1String("Filter and Apply") || step == QLatin1String("Reset and Apply")) {
        const bool reset = step == QLatin1String("Reset and Apply");
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [reset](QDialog *dialog) {
            auto *filter = qobject_cast<DbFilterDlg *>(dialog);
            if (reset) {
                filter->on_ResetBtn_clicked();
            } else {
                filter->conditionRows().at(1)->operatorCombo()->setCurrentIndex(QtDbQueryWidget::Include);
                filter->conditionRows().at(1)->valueEdit()->setText(QStringLiteral("1"));
                filter->on_FilterBtn_clicked();
            }
            filter->model()->setCheckedRows({1});
            filter->tableView()->setCurrentIndex(filter->model()->index(2, 0));
        }));
        m_window->dbFilterAct->trigger();
    } else if (step == QLatin1String("tick all")) {
        m_window->db_setTableModelCheckAll(true);
    } else if (step == QLatin1String("tick one")) {
        model()->setData(model()->index(2, 0), 2, Qt::CheckStateRole);
    } else if (step == QLatin1String("next record")) {
        m_window->on_db_next();
    } else if (step == QLatin1String("disconnect")) {
        m_window->dbConnectAct->trigger();
    }
    const int steps = step == QLatin1String("connect alone") ? 1 : 2;
    QCOMPARE(stack->count(), steps);
    const HeldSource stepped = HeldSource::of(view());
    // (A Refresh of a table no other program changed changes nothing.)
    if (steps == 2 && step != QLatin1String("Refresh"))
        QVERIFY2(!(stepped == connected), qPrintable(stepped.text()));

    // Each undo gives back what its step found.
    const QList<HeldSource> states{start, connected, stepped};
    for (int at = steps; at > 0; --at) {
        stack->undo();
        QCOMPARE(stack->index(), at - 1);
        EXPECT_HELD(states.at(at - 1), "undone");
    }

    // A redo of the connect while its source is held stays where it was.
    QVERIFY(targetHolder->hold());
    stack->redo();
    QCOMPARE(stack->index(), 0);
    EXPECT_HELD(start, "a redo of the connect with its source held");
    QVERIFY(targetHolder->release());
    // And while its table cannot be read.
    QVERIFY(OdbcFixture::execute(targetFile, QStringLiteral("ALTER TABLE %1 RENAME TO Away").arg(targetTable)));
    stack->redo();
    QCOMPARE(stack->index(), 0);
    EXPECT_HELD(start, "a redo of the connect with its table not read");
    QVERIFY(OdbcFixture::execute(targetFile, QStringLiteral("ALTER TABLE Away RENAME TO %1").arg(targetTable)));
    for (int at = 1; at <= steps; ++at) {
        stack->redo();
        QCOMPARE(stack->index(), at);
        EXPECT_HELD(states.at(at), "redone");
    }
    for (int at = steps; at > 0; --at) {
        stack->undo();
        EXPECT_HELD(states.at(at - 1), "undone again");
    }
    QVERIFY(!m_window->dbConnectAct->isChecked());
#undef EXPECT_HELD
}

TOMBRA_TEST_MAIN(TestMainDatabase)
#include "tst_maindatabase.moc"
