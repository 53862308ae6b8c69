#include "FuzzApplication.h"

#include "support/TestHarness.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLoggingCategory>

#include <cstdlib>

namespace FuzzApplication {

void start()
{
    if (QCoreApplication::instance())
        return;
    TestHarness::prepareEnvironment();
    // The fuzzer's own options are not the application's: it gets a plain
    // command line. It goes when the process ends, before the private
    // folders do, as in a test program.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = nullptr;
    app = new QApplication(argc, argv);
    app->setAttribute(Qt::AA_Use96Dpi, true);
    TestHarness::afterApplication();
    // Readers report bad input in debug and warning lines; for every input
    // of a run they would only slow it down.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    // The font cache that the application clears when it goes must exist
    // before the exit handler below is registered, or it is gone by then.
    QFontMetrics(QApplication::font()).height();
    std::atexit([] { delete app; });
}

} // namespace FuzzApplication
