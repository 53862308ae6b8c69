// The rule of chip writing, checked on generated jobs against the virtual
// cards: every job is either refused and leaves the card as it was, or it is
// written whole and the card holds what the model of the card says.

#include "support/ChipCardModel.h"
#include "support/ChipJobs.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"

#include "platform/dcrf32/control.h"

#include <QLoggingCategory>
#include <QScopeGuard>

class TestChipWritePlan : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Dcrf32Control::setStateFolder(TestHarness::makeFolder("devices"));
        Dcrf32Control::resetDevice();
        AppSettings::setValue("SmartCard", "Port", 0);
        AppSettings::remove("Application", "WriteDebugLog");
    }

    void generatedJobs()
    {
        // The writer's debug lines (one a block) stay out of the test's output.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        SeededDraw draw(4949);
        int written[3] = {};   // with at least one write
        int refused[3] = {};
        // TOMBRA_CHIPJOB_ROUNDS=N runs N jobs in place of the suite's 3000.
        const int rounds = TestHarness::envNumber("TOMBRA_CHIPJOB_ROUNDS", 3000);
        int faulted = 0;
        int sizeUnknown = 0;
        for (int i = 0; i < rounds; ++i) {
            const ChipJob job = ChipJobs::generate(draw);
            const ChipJobs::Result result = ChipJobs::run(job);
            QVERIFY2(result.failure.isEmpty(), qPrintable(QStringLiteral("job %1: %2").arg(i).arg(result.failure)));
            if (result.faulted)
                ++faulted;
            if (job.kind == ChipJob::Tag && ChipCardModel::expect(job).reason == QLatin1String("the size cannot be told"))
                ++sizeUnknown;
            if (result.written && result.writes > 0)
                ++written[job.kind];
            else if (!result.written)
                ++refused[job.kind];
        }
        qInfo("%d jobs written (Mifare, tag, SLE): %d %d %d; refused: %d %d %d; a reader fault came in %d; tags whose "
              "size cannot be told: %d", rounds, written[0], written[1], written[2], refused[0], refused[1], refused[2],
              faulted, sizeUnknown);
        QVERIFY2(faulted >= rounds / 50, qPrintable(QStringLiteral("%1 faults came").arg(faulted)));
        // The jobs reach both ends of the rule for every kind of card.
        for (int kind = 0; kind < 3; ++kind) {
            QVERIFY2(written[kind] >= 100 && refused[kind] >= 100,
                     qPrintable(QStringLiteral("kind %1: %2 written, %3 refused").arg(kind).arg(written[kind]).arg(refused[kind])));
        }
    }

    // A job that stops after its writes began tells what the card holds:
    // a fault at every write of drawn jobs that are written (and at every
    // sector a Mifare job opens to write), checked against the journal and
    // the card. TOMBRA_WRITEFAULT_JOBS=N draws N written jobs in place of
    // the suite's 150, TOMBRA_WRITEFAULT_SEED another seed.
    void faultsWhileWriting()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        const int jobs = TestHarness::envNumber("TOMBRA_WRITEFAULT_JOBS", 150);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_WRITEFAULT_SEED", 5077));
        SeededDraw draw(seed);
        int positions[3] = {};
        int written[3] = {};
        int drawn = 0;
        for (int done = 0; done < jobs; ++drawn) {
            const ChipJob job = ChipJobs::generate(draw);
            const ChipJobs::WriteFaults faults = ChipJobs::runWithWriteFaults(job, draw);
            QVERIFY2(faults.failure.isEmpty(),
                     qPrintable(QStringLiteral("seed %1, job %2:\n%3").arg(seed).arg(drawn).arg(faults.failure)));
            if (faults.positions == 0)
                continue;
            ++done;
            ++written[job.kind];
            positions[job.kind] += faults.positions;
        }
        qInfo("seed %u: %d jobs drawn, %d written (Mifare, tag, SLE: %d %d %d) with %d %d %d faults while writing",
              seed, drawn, jobs, written[0], written[1], written[2], positions[0], positions[1], positions[2]);
        for (int kind = 0; kind < 3; ++kind)
            QVERIFY2(positions[kind] >= jobs / 10, qPrintable(QStringLiteral("kind %1: %2").arg(kind).arg(positions[kind])));
    }
};

TOMBRA_TEST_MAIN(TestChipWritePlan)
#include "tst_chipwriteplan.moc"
