// Saving and opening card documents of 200 and 5,000 items: texts,
// rectangles, ellipses, lines and barcodes on both sides, every tenth place
// a group of three; and the open dialog's preview of the same documents and
// of documents of 5,000 and 60,000 long texts (800 characters each). Each
// measure runs in a process of its own (peak memory is its own); the
// processor time of the step, the process's peak memory and, under
// callgrind, the instructions of the step alone are printed; a save also
// prints its wall time (it packs aside and waits for the packing).
//
//   cmake --build build --target bench_document && build/bin/bench_document
//   tests/bench/run-documentbench [build folder]   callgrind's instruction counts
//
// A save holds the document to what open holds it to (it reads its text
// back): it should cost about what an open of the same document costs, and
// both should grow in step with the document. A preview reads a document as
// an open does: its time and memory stay in step with the open's.

#include "PeakMemory.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "document/DocumentPreviewReader.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <ctime>
#include <cstdio>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#define CALLGRIND_START_INSTRUMENTATION
#endif

namespace {

// A document as the main window makes one: two sides in one view.
struct Document
{
    QObject owner;
    DrawScene *front = new DrawScene(&owner);
    DrawScene *back = new DrawScene(&owner);
    std::unique_ptr<DrawView> view;

    Document()
    {
        back->setCardSide(2);
        view = std::make_unique<DrawView>(front);
        view->setBackScene(back);
        front->updateCardRect();
        back->updateCardRect();
    }
};

GraphicsItem *makeItem(int n)
{
    const QRect rect(0, 0, 120, 60);
    GraphicsItem *item = nullptr;
    switch (n % 5) {
    case 0:
        item = new GraphicsSimpleTextItem(rect, QStringLiteral("Text %1").arg(n), false);
        break;
    case 1:
        item = new GraphicsRectItem(rect, n % 2 == 0);
        break;
    case 2:
        item = new GraphicsEllipseItem(rect);
        break;
    case 3:
        item = new GraphicsLineItem;
        break;
    default:
        item = new GraphicsBarCodeItem(rect, false, QStringLiteral("%1").arg(100000 + n));
        break;
    }
    item->setObjectName(QStringLiteral("Item %1").arg(n + 1));
    return item;
}

// A text of about 800 characters, different for each item.
QString longText(int n)
{
    QString text;
    for (int word = 0; text.size() < 800; ++word)
        text += QStringLiteral("w%1x%2 ").arg(n).arg(word * 7919 % 1000);
    return text;
}

// items long texts, half on each side.
void fillTexts(Document &doc, int items)
{
    for (int n = 0; n < items; ++n) {
        DrawScene *side = n % 2 ? doc.back : doc.front;
        auto *item = new GraphicsSimpleTextItem(QRect(0, 0, 900, 500), longText(n), false);
        item->setObjectName(QStringLiteral("Text %1").arg(n + 1));
        side->addItem(item);
        item->setPos((n * 37) % 900, (n * 53) % 560);
    }
}

// items items, half on each side; every tenth place holds a group of
// three of them.
void fill(Document &doc, int items)
{
    for (int n = 0; n < items;) {
        DrawScene *side = (n / 2) % 2 ? doc.back : doc.front;
        const QPointF at((n * 37) % 900, (n * 53) % 560);
        if (n % 30 == 0 && n + 3 <= items) {
            QList<QGraphicsItem *> members;
            for (int k = 0; k < 3; ++k, ++n) {
                GraphicsItem *item = makeItem(n);
                side->addItem(item);
                item->setPos(at + QPointF(k * 10, k * 10));
                members << item;
            }
            GraphicsItemGroup *group = side->createGroup(members);
            group->setObjectName(QStringLiteral("Group %1").arg(n));
            continue;
        }
        GraphicsItem *item = makeItem(n++);
        side->addItem(item);
        item->setPos(at);
    }
}

double processorMs(std::clock_t since)
{
    return double(std::clock() - since) * 1000.0 / CLOCKS_PER_SEC;
}

// One measure: "save N", "open N" or "preview N" of the document of N items
// ("texts" in the step's name: of N long texts).
int measure(const QString &what, int items, const QString &folder)
{
    const bool texts = what.endsWith(QLatin1String("texts"));
    const QString path = QStringLiteral("%1/doc%2%3.tmb").arg(folder).arg(items).arg(texts ? "texts" : "");
    if (what.startsWith(QLatin1String("save"))) {
        Document doc;
        if (texts)
            fillTexts(doc, items);
        else
            fill(doc, items);
        CALLGRIND_ZERO_STATS;
        QElapsedTimer wall;
        wall.start();
        const std::clock_t start = std::clock();
        const bool saved = doc.view->saveFile(path);
        const double ms = processorMs(start);
        const qint64 wallMs = wall.elapsed();
        CALLGRIND_DUMP_STATS_AT("save");
        std::printf("save    %6d %-5s: %9.1f ms processor time, %5lld ms wall, %s, %lld bytes\n", items,
                    texts ? "texts" : "items", ms, static_cast<long long>(wallMs), saved ? "saved" : "NOT SAVED",
                    QFile(path).size());
        return saved ? 0 : 1;
    }
    if (what.startsWith(QLatin1String("preview"))) {
        const long before = peakMegabytes();
        CALLGRIND_ZERO_STATS;
        const std::clock_t start = std::clock();
        DocumentPreviewReader reader;
        const bool read = reader.read(path);
        const double ms = processorMs(start);
        CALLGRIND_DUMP_STATS_AT("preview");
        std::printf("preview %6d %-5s: %9.1f ms processor time, %5ld MB peak (%ld before), %s\n", items,
                    texts ? "texts" : "items", ms, peakMegabytes(), before, read ? "shown" : "NO PREVIEW");
        return read ? 0 : 1;
    }
    const long before = peakMegabytes();
    auto doc = std::make_unique<Document>();
    CALLGRIND_ZERO_STATS;
    std::clock_t start = std::clock();
    const bool opened = doc->view->loadFile(path);
    double ms = processorMs(start);
    CALLGRIND_DUMP_STATS_AT("open");
    std::printf("open    %6d %-5s: %9.1f ms processor time, %5ld MB peak (%ld before), %s\n", items,
                texts ? "texts" : "items", ms, peakMegabytes(), before, opened ? "opened" : "NOT OPENED");
    CALLGRIND_ZERO_STATS;
    start = std::clock();
    doc.reset();
    ms = processorMs(start);
    CALLGRIND_DUMP_STATS_AT("close");
    std::printf("close   %6d %-5s: %9.1f ms processor time\n", items, texts ? "texts" : "items", ms);
    return opened ? 0 : 1;
}

// Runs a measure apart, held to kMeasureMemory of address space and
// kMeasureSeconds: a measure that passes either is told, not waited for.
constexpr rlim_t kMeasureMemory = rlim_t(8) * 1024 * 1024 * 1024;
constexpr unsigned kMeasureSeconds = 600;

void measureApart(const QStringList &arguments)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    std::fflush(stdout);
    run.start(QCoreApplication::applicationFilePath(), arguments);
    run.waitForFinished(-1);
    if (run.exitStatus() != QProcess::NormalExit)
        std::printf("%s %s: ended before it was done (past %u s or %llu MB of address space)\n",
                    qPrintable(arguments.value(0)), qPrintable(arguments.value(1)), kMeasureSeconds,
                    static_cast<unsigned long long>(kMeasureMemory / (1024 * 1024)));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // measure: bench_document <save|open|preview>[-texts] <items> <folder>
    if (argc == 4) {
        const QString folder = QString::fromLocal8Bit(argv[3]);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
        qputenv("TMPDIR", QFile::encodeName(folder));
        const QString runtime = folder + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const rlimit memory{kMeasureMemory, kMeasureMemory};
        setrlimit(RLIMIT_AS, &memory);
        alarm(kMeasureSeconds);
        QApplication app(argc, argv);
        UiPrompt::setTestMode(true);
        AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("DocumentKey"),
                              QStringLiteral("0123456789ABCDEF"));
        return measure(QString::fromLatin1(argv[1]), QString::fromLatin1(argv[2]).toInt(), folder);
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    for (const int items : {200, 5000}) {
        measureApart({QStringLiteral("save"), QString::number(items), folder.path()});
        measureApart({QStringLiteral("open"), QString::number(items), folder.path()});
        measureApart({QStringLiteral("preview"), QString::number(items), folder.path()});
    }
    // Long texts, up to a document of 60,000 (about 49 MB of text).
    const QStringList textCounts = qEnvironmentVariableIsSet("TOMBRA_BENCH_TEXTS")
                                       ? QString::fromLatin1(qgetenv("TOMBRA_BENCH_TEXTS")).split(QLatin1Char(','))
                                       : QStringList{QStringLiteral("5000"), QStringLiteral("60000")};
    for (const QString &items : textCounts) {
        measureApart({QStringLiteral("save-texts"), items, folder.path()});
        measureApart({QStringLiteral("open-texts"), items, folder.path()});
        measureApart({QStringLiteral("preview-texts"), items, folder.path()});
    }
    return 0;
}
