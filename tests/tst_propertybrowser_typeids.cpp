/*
 * Checks that the property browser's meta-types get ids at or above QMetaType::User and outside
 * the fixed range, whatever registration order comes first. freshProcess runs this same executable
 * again as a child process, selecting only the scenario function and passing the scenario name in
 * an environment variable. It passes only if the child exits normally with code zero and prints
 * the PASS line for scenario. scenario reads the name, causes one registration order, calls
 * registerAll and then checks every id, including one for a type registered afterwards.
 */
#include "support/TestHarness.h"

#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtPropertyBrowserMetaTypes.h"
#include "propertybrowser/QtVariantPropertyManager.h"

#include <QProcess>

namespace {
struct UnrelatedA
{
};
struct UnrelatedB
{
};
struct UnrelatedC
{
};
// Both ends are inclusive, so FirstFixedTypeId and LastFixedTypeId themselves count as fixed.
bool isFixedTypeId(int id)
{
    return id >= QtPropertyBrowserMetaTypes::FirstFixedTypeId
        && id <= QtPropertyBrowserMetaTypes::LastFixedTypeId;
}
} // namespace
// With these declarations, qMetaTypeId registers each unrelated type on first use, so the scenario
// decides when each one takes an id.
Q_DECLARE_METATYPE(UnrelatedA)
Q_DECLARE_METATYPE(UnrelatedB)
Q_DECLARE_METATYPE(UnrelatedC)

// The grid's meta-types never take the fixed ids of its added property types
// (1025-1029), whatever registered types before them. Each scenario runs in a
// fresh process, where the free ids still start in that range.
class TestPropertyBrowserTypeIds : public QObject
{
    Q_OBJECT
private slots:
    // Each row's string is the exact name that scenario compares against to choose a registration
    // order.
    void freshProcess_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("grid types first") << "grid-first";
        QTest::newRow("other types first") << "others-first";
        QTest::newRow("manager first") << "manager-first";
        QTest::newRow("enumeration marker first") << "enum-first";
        QTest::newRow("icon map first") << "iconmap-first";
    }

    void freshProcess()
    {
        QFETCH(QString, scenario);
        QProcess child;
        // The child gets a copy of the system environment plus the scenario name, so it keeps the
        // display and paths it needs to start.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOMBRA_TYPEID_SCENARIO", scenario);
        child.setProcessEnvironment(env);
        // Merged channels put the child's test log and any errors into one buffer, which becomes
        // the failure message below.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The "scenario" argument makes the child run only that slot, so no other slot registers
        // types before it.
        child.start(QCoreApplication::applicationFilePath(), {"scenario"});
        // The wait is capped at 60 seconds, so a child that hangs or never starts fails here.
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        // A zero exit code is not enough, because a skipped scenario also exits zero; the PASS
        // line shows the checks actually ran.
        QVERIFY2(output.contains("PASS   : TestPropertyBrowserTypeIds::scenario()"),
                 output.constData());
    }

    // Runs only inside the child process started above.
    void scenario()
    {
        const QString name = qEnvironmentVariable("TOMBRA_TYPEID_SCENARIO");
        // In the parent process other slots may already have used ids, so the checks mean
        // something only in the child.
        if (name.isEmpty())
            QSKIP("runs in a child process");

        if (name == "others-first") {
            // Unrelated types do land in the fixed range: the hazard is real.
            QVERIFY(qMetaTypeId<UnrelatedA>() < QtPropertyBrowserMetaTypes::LastFixedTypeId);
            QVERIFY(qMetaTypeId<UnrelatedB>() <= QtPropertyBrowserMetaTypes::LastFixedTypeId);
        }
        int propertyId = 0;
        int markerId = 0;
        if (name == "enum-first")
            markerId = QtVariantPropertyManager::enumTypeId();
        else if (name == "iconmap-first")
            markerId = QtVariantPropertyManager::iconMapTypeId();
        if (markerId)
            QVERIFY2(!isFixedTypeId(markerId), qPrintable(QString::number(markerId)));
        // Constructing a manager before anything else registers the grid's types as a side effect;
        // the id of QtProperty* is then read by name rather than registered here.
        if (name == "manager-first") {
            QtIntPropertyManager manager; // registers every type of the grid
            propertyId = QMetaType::type("QtProperty*");
        } else {
            propertyId = qMetaTypeId<QtProperty *>();
        }
        // registerAll is called after some ids may already be taken, and it must keep them.
        QtPropertyBrowserMetaTypes::registerAll();
        const int ids[] = {propertyId, qMetaTypeId<QtBrowserItem *>(), qMetaTypeId<QtIconMap>(),
                           QMetaType::type("QtIconMap"), QtVariantPropertyManager::enumTypeId(),
                           QtVariantPropertyManager::flagTypeId(),
                           QtVariantPropertyManager::groupTypeId(),
                           QtVariantPropertyManager::iconMapTypeId()};
        for (int id : ids) {
            QVERIFY(id >= QMetaType::User);
            QVERIFY2(!isFixedTypeId(id), qPrintable(QString::number(id)));
        }
        // The lookup by name still gives the earlier id, so registerAll did not register
        // QtProperty* a second time.
        QCOMPARE(QMetaType::type("QtProperty*"), propertyId);
        // registerAll leaves the last fixed id registered, so that slot is taken and cannot go to
        // a type registered later.
        QVERIFY(QMetaType::isRegistered(QtPropertyBrowserMetaTypes::LastFixedTypeId));

        // Types registered afterwards are past the range as well.
        QVERIFY(!isFixedTypeId(qMetaTypeId<UnrelatedC>()));
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserTypeIds)
#include "tst_propertybrowser_typeids.moc"
