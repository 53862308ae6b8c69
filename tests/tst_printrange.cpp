// The range of records a print takes is the operator's choice: a print
// options dialog that cannot offer Print selected (no record ticked, or a
// filter hiding every ticked one) takes Print current for that print alone
// and says so, and the choice stays Print selected, in the document and in
// the settings, for every later dialog, document and start.

#include "support/TestHarness.h"
#include "support/TestParts.h"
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
#include "editor/DrawView.h"
#include "items/GraphicsTextItem.h"
#include "printing/PrintOptionData.h"

#include <QAction>
#include <QApplication>
#include <QDataWidgetMapper>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QUndoStack>

namespace {

const char *const kModes[] = {"radioButtonDbPrintCurrent", "radioButtonDbPrintAll", "radioButtonDbPrintSelected",
                              "radioButtonDbPrintRange"};
const QStringList kNames{"Anne", "Bob", "Carl", "Dora", "Emma", "Felix"};
const QStringList kTeams{"red", "blue", "green", "red", "blue", "green"};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a print options dialog showed of the range, and what was done in it.
struct Shown
{
    int checked = -1;
    bool selectedOffered = false;
    bool fallbackTold = false;
    QString fallbackText;
    int rangeFrom = 0; // rows from 0, as the boxes showed them
    int rangeTo = 0;
    bool opened = false;
};

// What the operator does in the dialog: picks ranges (in order), then
// prints or cancels.
struct Answer
{
    QList<int> picks;
    bool print = true;
};

int checkedMode(QDialog *dialog)
{
    for (int mode = 0; mode < 4; ++mode) {
        if (dialog->findChild<QRadioButton *>(QLatin1String(kModes[mode]))->isChecked())
            return mode;
    }
    return -1;
}

} // namespace

class TestPrintRange : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        PrintFixture::startAfresh();
        m_folder = TestHarness::makeFolder(QStringLiteral("range%1").arg(++m_run));
        m_programDir = AppSettings::instance()->appDirPath;
        AppSettings::instance()->appDirPath = m_folder;
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLog"), true);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLogTimeStamp"), false);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("LogDelimiter"), 1);
        openWindow();
    }

    void cleanup()
    {
        UiPrompt::setHandler(nullptr);
        AppSettings::instance()->appDirPath = m_programDir;
        WindowInput::closeWindow(m_window);
    }

    // The way: Emma and Felix ticked and printed with Print
    // selected; a filter shows neither, so Print (Print selected greyed,
    // Print current taken, and said) is cancelled, or printed; the filter
    // undone, Print stands on Print selected again and prints both. The
    // same with nothing ticked before the first dialog. Every later
    // document starts on Print selected.
    void theChoiceOutlivesADialogThatCannotOfferIt_data()
    {
        QTest::addColumn<bool>("filter");
        QTest::addColumn<bool>("printGreyed");
        QTest::newRow("filter hides the ticks, cancelled") << true << false;
        QTest::newRow("filter hides the ticks, printed") << true << true;
        QTest::newRow("nothing ticked yet, cancelled") << false << false;
        QTest::newRow("nothing ticked yet, printed") << false << true;
    }
    void theChoiceOutlivesADialogThatCannotOfferIt()
    {
        QFETCH(bool, filter);
        QFETCH(bool, printGreyed);
        CheckableTableModel *model = records();
        Shown shown;
        if (filter) {
            tick(4, true);
            tick(5, true);
            QCOMPARE(print({{2}, true}, &shown), (QStringList{"Emma", "Felix"}));
            QCOMPARE(storedMode(), 2);
            // Team red: Anne and Dora, neither ticked.
            filterTeam(QStringLiteral("red"));
            QCOMPARE(model->rowCount(), 2);
        } else {
            // Print selected chosen once, then nothing ticked.
            tick(0, true);
            QCOMPARE(print({{2}, true}, &shown), QStringList{"Anne"});
            tick(0, false);
        }
        const QStringList greyed = print({{}, printGreyed}, &shown);
        QVERIFY(!shown.selectedOffered);
        QCOMPARE(shown.checked, 0);
        QVERIFY(shown.fallbackTold);
        QCOMPARE(shown.fallbackText, QStringLiteral("No record the table shows is ticked: this print takes Print "
                                                    "current. Print selected stays your choice for the next print."));
        if (printGreyed)
            QCOMPARE(greyed, QStringList{model->record(model->m_currentRow).value(QStringLiteral("Name")).toString()});
        else
            QVERIFY(greyed.isEmpty());
        // The choice stays Print selected: in the document and the settings.
        QCOMPARE(DocumentPrinter::of(m_window->activeMdiChild())->m_printJob.DbPrintMode, 2);
        QCOMPARE(storedMode(), 2);

        if (filter) {
            pressUndo();
        } else {
            // Five records ticked after the dialog, and printed.
            for (int row : {0, 1, 2, 4, 5})
                tick(row, true);
            QCOMPARE(print({{2}, true}, &shown), (QStringList{"Anne", "Bob", "Carl", "Emma", "Felix"}));
        }
        QCOMPARE(print({{}, true}, &shown), filter ? (QStringList{"Emma", "Felix"})
                                                   : (QStringList{"Anne", "Bob", "Carl", "Emma", "Felix"}));
        QCOMPARE(shown.checked, 2);
        QVERIFY(!shown.fallbackTold);
        QCOMPARE(storedMode(), 2);
        // A new document, and the next start, begin with Print selected.
        QCOMPARE(PrintOptionData::initial().DbPrintMode, 2);
        m_window->newFile();
        QCOMPARE(DocumentPrinter::of(m_window->activeMdiChild())->m_printJob.DbPrintMode, 2);
    }

    // Generated: ticks changed, filters applied and undone, and print
    // options dialogs cancelled, printed as they stand, or with other ranges
    // picked (a range picked and put back too), in drawn order. A model
    // holds the operator's choice, what the settings hold, the ticks and the
    // filter: each dialog must show the choice (or Print current, greyed
    // Print selected and the word, when it cannot offer it), each print the
    // records the range gives in the table as it stands, and the settings
    // what was last chosen. TOMBRA_PRINTRANGE_STEPS, _SEED.
    void rangeChoicesAgainstAModel_data() { TestParts::addShares(3); }
    void rangeChoicesAgainstAModel()
    {
        QFETCH(int, share);
        const int steps = TestHarness::envNumber("TOMBRA_PRINTRANGE_STEPS", 60);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_PRINTRANGE_SEED", 20240717)) + quint32(share);
        QRandomGenerator random(seed);
        CheckableTableModel *model = records();
        QUndoStack *stack = m_window->activeMdiChild()->undoStack();

        // The model.
        int kept = 0;
        int stored = 0;
        QSet<QString> ticked;
        QString team; // empty: no filter
        struct Step
        {
            bool isTick;
            QString name; // tick
            bool value;
            QString team; // filter: the team before
        };
        QList<Step> steps_;
        const auto visible = [&] {
            QStringList names;
            for (int i = 0; i < kNames.size(); ++i) {
                if (team.isEmpty() || kTeams[i] == team)
                    names << kNames[i];
            }
            return names;
        };
        int dialogs = 0;
        int greyed = 0;
        int fellBack = 0;
        int printed = 0;
        for (int step = 0; step < steps; ++step) {
            const QString where = QStringLiteral("seed %1, step %2").arg(seed).arg(step);
            // The table as the model has it.
            QStringList rows;
            for (int r = 0; r < model->rowCount(); ++r)
                rows << model->record(r).value(QStringLiteral("Name")).toString();
            QCOMPARE(rows, visible());
            const QList<int> checked = model->checkedRows();
            for (int r = 0; r < model->rowCount(); ++r)
                QVERIFY2(checked.contains(r) == ticked.contains(rows[r]), qPrintable(where));

            const int what = random.bounded(11);
            if (what < 3) {
                const QString name = visible().at(random.bounded(visible().size()));
                const bool value = !ticked.contains(name);
                tick(rows.indexOf(name), value);
                if (value)
                    ticked.insert(name);
                else
                    ticked.remove(name);
                steps_.append({true, name, value, QString()});
            } else if (what < 5) {
                const QStringList teams{"red", "blue", "green", QString()};
                const QString to = teams.at(random.bounded(teams.size()));
                filterTeam(to);
                steps_.append({false, QString(), false, team});
                team = to;
            } else if (what < 6) {
                if (steps_.isEmpty())
                    continue;
                const Step top = steps_.takeLast();
                const QUndoCommand *last = stack->command(stack->index() - 1);
                QVERIFY2(top.isTick ? dynamic_cast<const DbSetRowCheckCommand *>(last) != nullptr
                                    : dynamic_cast<const DbSortFilterCommand *>(last) != nullptr,
                         qPrintable(where));
                pressUndo();
                if (top.isTick && top.value)
                    ticked.remove(top.name);
                else if (top.isTick)
                    ticked.insert(top.name);
                else
                    team = top.team;
            } else {
                // A print options dialog.
                bool noTicks = true;
                for (const QString &name : visible())
                    noTicks = noTicks && !ticked.contains(name);
                const int shownMode = kept == 2 && noTicks ? 0 : kept;
                Answer answer;
                answer.print = random.bounded(3) != 0;
                const int picks = random.bounded(3);
                int now = shownMode;
                bool chosen = false;
                for (int p = 0; p < picks; ++p) {
                    // Print selected, the choice at stake, half the time.
                    const int pick = random.bounded(2) ? 2 : random.bounded(4);
                    if (pick == 2 && noTicks)
                        continue; // greyed: not offered
                    answer.picks << pick;
                    chosen = chosen || pick != now;
                    now = pick;
                }
                Shown shown;
                const QString current =
                    model->record(model->m_currentRow).value(QStringLiteral("Name")).toString();
                const QStringList cards = print(answer, &shown);
                ++dialogs;
                greyed += noTicks;
                fellBack += kept == 2 && noTicks;
                QVERIFY2(shown.opened, qPrintable(where));
                QVERIFY2(shown.checked == shownMode,
                         qPrintable(QStringLiteral("%1: shown %2, kept %3").arg(where).arg(shown.checked).arg(kept)));
                QVERIFY2(shown.selectedOffered == !noTicks, qPrintable(where));
                QVERIFY2(shown.fallbackTold == (kept == 2 && noTicks), qPrintable(where));
                if (!answer.print) {
                    QVERIFY2(cards.isEmpty(), qPrintable(where));
                } else {
                    ++printed;
                    if (chosen)
                        kept = now;
                    stored = kept;
                    QStringList expected;
                    const QStringList shownRows = visible();
                    switch (now) {
                    case 0: expected = QStringList{current}; break;
                    case 1: expected = shownRows; break;
                    case 2:
                        for (const QString &name : shownRows) {
                            if (ticked.contains(name))
                                expected << name;
                        }
                        break;
                    default: expected = shownRows.mid(shown.rangeFrom, shown.rangeTo - shown.rangeFrom + 1); break;
                    }
                    QVERIFY2(cards == expected, qPrintable(QStringLiteral("%1: printed %2, expected %3 (range %4)")
                                                               .arg(where, cards.join(','), expected.join(','))
                                                               .arg(now)));
                }
                QVERIFY2(DocumentPrinter::of(m_window->activeMdiChild())->m_printJob.DbPrintMode == kept,
                         qPrintable(where));
                QVERIFY2(storedMode() == stored, qPrintable(where));
                QVERIFY2(PrintOptionData::initial().DbPrintMode == stored, qPrintable(where));
            }
        }
        qInfo("Print ranges, share %d: %d steps, %d dialogs (%d could not offer Print selected, %d of them with "
              "Print selected chosen), %d printed",
              share + 1, steps, dialogs, greyed, fellBack, printed);
    }

private:
    void openWindow()
    {
        m_window = new MainWindow(nullptr, nullptr);
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->resize(1024, 768);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        QByteArray csv = "Name,Team\n";
        for (int i = 0; i < kNames.size(); ++i)
            csv += kNames[i].toUtf8() + ',' + kTeams[i].toUtf8() + '\n';
        QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/people.csv"), csv));
        DrawView *view = m_window->activeMdiChild();
        DBControl &binding = view->m_dbControl;
        binding.m_tableName = QStringLiteral("people.csv");
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + m_folder;
        QVERIFY(binding.reconnect(DbTextFile));
        view->undoStack()->push(new DbConnectCommand(view, true));
        QVERIFY(m_window->recordMapper);
        m_window->recordMapper->setCurrentIndex(0);
        auto *text = PrintFixture::place(view->frontScene(),
                                         new GraphicsSimpleTextItem(QRect(40, 40, 500, 80), QStringLiteral("Name"), false));
        text->setTextSource(GraphicsItem::Database);
        text->setDbColumn(QStringLiteral("Name"));
        text->setOutput2Log(true);
        view->pushDbStateToScene(view->frontScene());
    }

    CheckableTableModel *records() const { return m_window->activeMdiChild()->m_dbControl.m_model; }

    // A tick of a row's box, as the record table's box sets it.
    void tick(int row, bool on)
    {
        CheckableTableModel *model = records();
        QVERIFY(model->setData(model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }

    // Database > Filter: the records of one team (all with an empty team).
    void filterTeam(const QString &team)
    {
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [team](QDialog *d) {
            auto *filter = static_cast<DbFilterDlg *>(d);
            QtDbQueryWidget *row = filter->conditionRows().first();
            row->fieldCombo()->setCurrentText(QStringLiteral("Team"));
            row->operatorCombo()->setCurrentText(team.isEmpty() ? QStringLiteral("<>") : QStringLiteral("="));
            row->valueEdit()->setText(team.isEmpty() ? QStringLiteral("none") : team);
            filter->on_FilterBtn_clicked();
        }));
        m_window->updateActions();
        m_window->dbFilterAct->trigger();
    }

    void pressUndo()
    {
        m_window->updateActions();
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
    }

    // Print (Ctrl+P): the dialog answered as asked; the names the cards
    // printed, in order (none when nothing printed).
    QStringList print(const Answer &answer, Shown *shown)
    {
        QFile::remove(dataLog());
        const int before = PrintFixture::calls("HVX_PR_PrintOneCard2W");
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(answer.print ? QDialog::Accepted : QDialog::Rejected,
                                                         [answer, shown](QDialog *dialog) {
            shown->opened = true;
            shown->checked = checkedMode(dialog);
            shown->selectedOffered =
                dialog->findChild<QRadioButton *>(QLatin1String(kModes[2]))->isEnabled();
            auto *note = dialog->findChild<QLabel *>(QStringLiteral("labelDbPrintFallback"));
            shown->fallbackTold = note && !note->isHidden();
            shown->fallbackText = note ? note->text() : QString();
            for (int pick : answer.picks)
                dialog->findChild<QRadioButton *>(QLatin1String(kModes[pick]))->click();
            shown->rangeFrom = dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxDbRangeMin"))->value() - 1;
            shown->rangeTo = dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxDbRangeMax"))->value() - 1;
            dialog->findChild<QPushButton *>(QLatin1String(answer.print ? "pushButtonPrint" : "pushButtonCancel"))
                ->click();
        }));
        m_window->updateActions();
        QTest::keyClick(m_window, Qt::Key_P, Qt::ControlModifier);
        DrawView *view = m_window->activeMdiChild();
        if (!QTest::qWaitFor([view] { return !view->m_bPrinting; }, 60000))
            return {QStringLiteral("(still printing)")};
        QCoreApplication::processEvents();
        QStringList values;
        for (const QByteArray &line : contents(dataLog()).split('\n')) {
            if (!line.trimmed().isEmpty())
                values << QString::fromUtf8(line.trimmed().split(';').last());
        }
        if (PrintFixture::calls("HVX_PR_PrintOneCard2W") - before != values.size())
            values << QStringLiteral("(cards and log lines differ)");
        return values;
    }

    int storedMode() const
    {
        return AppSettings::value(QStringLiteral("PrinterSetting/PrintRange"), QStringLiteral("DbPrintMode"), 0)
            .toInt();
    }

    QString dataLog() const
    {
        const QStringList logs = QDir(m_folder).entryList({QStringLiteral("Data_*.log")}, QDir::Files);
        return m_folder + QLatin1Char('/') + (logs.isEmpty() ? QStringLiteral("Data_none.log") : logs.first());
    }

    QPointer<MainWindow> m_window;
    QString m_folder;
    QString m_programDir;
    int m_run = 0;
};

TOMBRA_TEST_MAIN(TestPrintRange)
#include "tst_printrange.moc"
