#include "support/TestHarness.h"
#include "support/WindowInput.h"

#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/DbUndoCommands.h"
#include "database/QtDbQueryWidget.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDataWidgetMapper>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QUndoStack>

// The README's tour ("A first card"), step by step as an operator follows
// it in the main window: a counter that numbers the cards, a photo taken
// from a column of the records, and what prints when a filter hides every
// ticked record.
namespace {

using WindowInput::doubleClick;
using WindowInput::dragFrame;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFirstCard : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        PrintFixture::startAfresh();
        m_folder = TestHarness::makeFolder(QStringLiteral("tour%1").arg(++m_run));
        m_programDir = AppSettings::instance()->appDirPath;
        // The data log shows what each card printed.
        AppSettings::instance()->appDirPath = m_folder;
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLog"), true);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLogTimeStamp"), false);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("LogDelimiter"), 1);
        m_window = new MainWindow(nullptr, nullptr);
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->resize(1024, 768);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        DrawTool::currentShape = DrawTool::ArrowShape;
    }

    void cleanup()
    {
        AppSettings::instance()->appDirPath = m_programDir;
        WindowInput::closeWindow(m_window);
        DrawTool::currentShape = DrawTool::ArrowShape;
    }

    // A counter: a text whose Source is Print Counter, with its Update,
    // Step, Current Value and Digits. "After Print" moves it on after each
    // card; the default "Double clicked" moves it on only when the text is
    // double-clicked, never while printing.
    void aCounterNumbersTheCards()
    {
        GraphicsItem *counter = drawText();
        QVERIFY(counter);
        QCOMPARE(rowValue("Source", "textUpdated"), QStringLiteral("Double clicked"));
        choose("Source", "textSource", "Print Counter");
        for (const char *row : {"textUpdated", "counterStep", "counterCurrent", "counterDigits"})
            QVERIFY2(m_window->propertyPanel->row("Source", row)->isEnabled(), row);
        QCOMPARE(rowValue("Source", "textUpdated"), QStringLiteral("Double clicked"));
        setRow("Source", "counterCurrent", 1);
        setRow("Source", "counterStep", 1);
        setRow("Source", "counterDigits", 4);
        setRow("Source", "output2Log", true);
        QCOMPARE(counter->sourceValue(false), QStringLiteral("0001"));

        bindPeople();
        m_window->db_setTableModelCheckAll(true);
        // Double clicked: three cards, all 0001, and the counter stays.
        QCOMPARE(print("radioButtonDbPrintSelected"), 3);
        QCOMPARE(loggedValues(), (QStringList{"0001", "0001", "0001"}));
        QCOMPARE(counter->getCounterCurrent(), 1);
        // A double-click on the text moves it on by its step.
        m_window->activeMdiChild()->frontScene()->clearSelection();
        doubleClick(m_window->activeMdiChild(), counter->sceneBoundingRect().center());
        QCOMPARE(counter->getCounterCurrent(), 2);

        // After Print: each card its own number, the next one after the last.
        select(counter);
        choose("Source", "textUpdated", "After Print");
        QFile::remove(dataLog());
        QCOMPARE(print("radioButtonDbPrintSelected"), 3);
        QCOMPARE(loggedValues(), (QStringList{"0002", "0003", "0004"}));
        QCOMPARE(counter->getCounterCurrent(), 5);
        QCOMPARE(counter->sourceValue(false), QStringLiteral("0005"));

        // Before Print: moved on before each card.
        select(counter);
        choose("Source", "textUpdated", "Before Print");
        QFile::remove(dataLog());
        QCOMPARE(print("radioButtonDbPrintSelected"), 3);
        QCOMPARE(loggedValues(), (QStringList{"0006", "0007", "0008"}));
        QCOMPARE(counter->getCounterCurrent(), 8);
    }

    // A photo from a column: the Image tool's frame with its file dialog
    // cancelled, Source Database, Column the column of the photos. The
    // column holds file paths; with a File Folder it holds the name of the
    // photo inside that folder (a full path is not taken then).
    void aPhotoFromAColumn()
    {
        const QString photos = TestHarness::makeFolder(QStringLiteral("photos%1").arg(m_run));
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        const char *names[] = {"anne.png", "bob.png", "carl.png"};
        for (int i = 0; i < 3; ++i) {
            QImage image(40, 50, QImage::Format_RGB32);
            image.fill(colours[i]);
            QVERIFY(image.save(photos + QLatin1Char('/') + QLatin1String(names[i])));
        }
        QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/people.csv"),
                                       "Name,Photo,Path\nAnne,anne.png," + photos.toUtf8() + "/anne.png\nBob,bob.png,"
                                           + photos.toUtf8() + "/bob.png\nCarl,carl.png," + photos.toUtf8()
                                           + "/carl.png\n"));
        bind();

        DrawView *view = m_window->activeMdiChild();
        m_window->imageAct->trigger();
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        dragFrame(view, QPointF(300, 200), QPointF(420, 330));
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::OpenFile);
        auto *picture = qobject_cast<GraphicsPixmapItem *>(onlyItem());
        QVERIFY(picture);
        select(picture);
        choose("Source", "imageSource", "Database");
        QCOMPARE(choices("Source", "dbColumn"), (QStringList{"Name", "Photo", "Path"}));
        // A full path in the column, no File Folder.
        choose("Source", "dbColumn", "Path");
        QCOMPARE(picture->imagePath(), photos + QStringLiteral("/anne.png"));
        QCOMPARE(shownColour(picture), QColor(Qt::red));
        // A file name in the column, inside the File Folder.
        choose("Source", "dbColumn", "Photo");
        setRow("Source", "filefolder", photos);
        QCOMPARE(picture->imagePath(), photos + QStringLiteral("/anne.png"));
        m_window->on_db_next();
        QCOMPARE(picture->imagePath(), photos + QStringLiteral("/bob.png"));
        QCOMPARE(shownColour(picture), QColor(Qt::green));
        // With a File Folder, a full path is not taken.
        choose("Source", "dbColumn", "Path");
        QVERIFY(picture->imagePath().isEmpty());
    }

    // Ticks stay with their records; when a filter hides every ticked one,
    // Print selected is greyed in the print options and the job prints the
    // current record.
    void aFilterThatHidesEveryTickedRecord()
    {
        bindPeople();
        GraphicsItem *text = drawText();
        QVERIFY(text);
        choose("Source", "textSource", "Database");
        choose("Source", "dbColumn", "Name");
        setRow("Source", "output2Log", true);
        // Anne ticked, then a filter that shows Bob and Carl.
        DrawView *view = m_window->activeMdiChild();
        CheckableTableModel *model = view->m_dbControl.m_model;
        QVERIFY(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(model->checkedRows(), QList<int>{0});
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *d) {
            auto *filter = static_cast<DbFilterDlg *>(d);
            QtDbQueryWidget *row = filter->conditionRows().first();
            row->fieldCombo()->setCurrentText(QStringLiteral("Name"));
            row->operatorCombo()->setCurrentText(QStringLiteral("<>"));
            row->valueEdit()->setText(QStringLiteral("Anne"));
            filter->on_FilterBtn_clicked();
        }));
        m_window->on_db_filter();
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(model->checkedRows().isEmpty());
        m_window->recordMapper->setCurrentIndex(1);
        bool selectedOn = true;
        bool currentChecked = false;
        QCOMPARE(print("radioButtonDbPrintSelected", &selectedOn, &currentChecked), 1);
        QVERIFY(!selectedOn);
        QVERIFY(currentChecked);
        QCOMPARE(loggedValues(), QStringList{"Carl"});

        // Bob ticked too: Print selected prints the ticked records the
        // table shows, Bob, and not Anne, whom the filter hides.
        QVERIFY(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QFile::remove(dataLog());
        QCOMPARE(print("radioButtonDbPrintSelected", &selectedOn), 1);
        QVERIFY(selectedOn);
        QCOMPARE(loggedValues(), QStringList{"Bob"});
    }

private:
    // Draws a text with the Create page's Text tool; the new item.
    GraphicsItem *drawText()
    {
        DrawView *view = m_window->activeMdiChild();
        m_window->textAct->trigger();
        dragFrame(view, QPointF(300, 200), QPointF(600, 300));
        GraphicsItem *item = onlyItem();
        if (item)
            select(item);
        return item;
    }

    GraphicsItem *onlyItem() const
    {
        GraphicsItem *found = nullptr;
        for (QGraphicsItem *item : m_window->activeMdiChild()->frontScene()->items()) {
            if (auto *card = dynamic_cast<GraphicsItem *>(item)) {
                if (found)
                    return nullptr;
                found = card;
            }
        }
        return found;
    }

    void select(GraphicsItem *item)
    {
        DrawScene *front = m_window->activeMdiChild()->frontScene();
        front->clearSelection();
        item->setSelected(true);
        m_window->updateProperties();
    }

    QtVariantProperty *row(const char *group, const char *name) const
    {
        return static_cast<QtVariantProperty *>(
            m_window->propertyPanel->row(QString::fromLatin1(group), QString::fromLatin1(name)));
    }

    QStringList choices(const char *group, const char *name) const
    {
        return row(group, name)->attributeValue(QStringLiteral("enumNames")).toStringList();
    }

    // A list row's entry: by its index, or its text (a list of names).
    QString rowValue(const char *group, const char *name) const
    {
        const QVariant value = row(group, name)->value();
        return value.type() == QVariant::String ? value.toString() : choices(group, name).value(value.toInt());
    }

    // Chooses an entry of a list row by its caption, as the operator does.
    void choose(const char *group, const char *name, const char *caption)
    {
        const int index = choices(group, name).indexOf(QString::fromLatin1(caption));
        QVERIFY2(index >= 0, qPrintable(choices(group, name).join(QLatin1Char('|'))));
        if (row(group, name)->value().type() == QVariant::String)
            row(group, name)->setValue(QString::fromLatin1(caption));
        else
            row(group, name)->setValue(index);
        QCOMPARE(rowValue(group, name), QString::fromLatin1(caption));
    }

    void setRow(const char *group, const char *name, const QVariant &value)
    {
        QtVariantProperty *property = row(group, name);
        QVERIFY2(property && property->isEnabled(), name);
        property->setValue(value);
    }

    void bindPeople()
    {
        QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/people.csv"),
                                       "Name,Number\nAnne,1\nBob,2\nCarl,3\n"));
        bind();
    }

    void bind()
    {
        DrawView *view = m_window->activeMdiChild();
        DBControl &binding = view->m_dbControl;
        binding.m_tableName = QStringLiteral("people.csv");
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + m_folder;
        QVERIFY(binding.reconnect(DbTextFile));
        view->undoStack()->push(new DbConnectCommand(view, true));
        QVERIFY(m_window->recordMapper);
        m_window->recordMapper->setCurrentIndex(0);
    }

    // Prints through the Print page's print options with the range chosen;
    // the cards printed. *selectedOn and *currentChecked: the state of Print
    // selected and Print current as the dialog showed them.
    int print(const char *range, bool *selectedOn = nullptr, bool *currentChecked = nullptr)
    {
        const int before = PrintFixture::calls("HVX_PR_PrintOneCard2W");
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [=](QDialog *dialog) {
            auto *selected = dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonDbPrintSelected"));
            if (selectedOn)
                *selectedOn = selected->isEnabled();
            if (selected->isEnabled())
                dialog->findChild<QRadioButton *>(QString::fromLatin1(range))->setChecked(true);
            if (currentChecked)
                *currentChecked =
                    dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonDbPrintCurrent"))->isChecked();
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
        }));
        m_window->updateActions();
        m_window->printAct->trigger();
        DrawView *view = m_window->activeMdiChild();
        if (!QTest::qWaitFor([view] { return !view->m_bPrinting; }, 30000))
            return -1;
        QCoreApplication::processEvents();
        return PrintFixture::calls("HVX_PR_PrintOneCard2W") - before;
    }

    QString dataLog() const
    {
        const QStringList logs = QDir(m_folder).entryList({QStringLiteral("Data_*.log")}, QDir::Files);
        return logs.size() == 1 ? m_folder + QLatin1Char('/') + logs[0] : QString();
    }

    // The value each card logged, in the order printed.
    QStringList loggedValues() const
    {
        QStringList values;
        for (const QByteArray &line : contents(dataLog()).split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(';');
            if (!line.trimmed().isEmpty())
                values << QString::fromUtf8(fields.last());
        }
        return values;
    }

    static QColor shownColour(GraphicsPixmapItem *picture)
    {
        const QImage image = picture->sourcePixmap().toImage();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }

    QPointer<MainWindow> m_window;
    QString m_folder;
    QString m_programDir;
    int m_run = 0;
};

TOMBRA_TEST_MAIN(TestFirstCard)
#include "tst_firstcard.moc"
