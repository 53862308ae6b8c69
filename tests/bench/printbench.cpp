// Time, page faults and (under callgrind) instructions to render a card for
// print: a two-sided card with a photo, three barcodes, texts and shapes,
// rendered into its colour, black and overlay panels at 300 and 600 dpi.
//
//   printbench [cards]              times and page faults per card and side
//   run-printbench                  the same, plus callgrind's instruction
//                                   counts per side (see the script)

#include "core/AppSettings.h"
#include "editor/DrawScene.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "printing/CardRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

QPixmap photo()
{
    QImage image(600, 800, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 800);
    g.setColorAt(0, QColor(230, 190, 160));
    g.setColorAt(1, QColor(60, 80, 120));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(200, 150, 120));
    p.drawEllipse(150, 150, 300, 380);
    return QPixmap::fromImage(image);
}

template <typename Item>
Item *place(DrawScene *side, Item *item)
{
    item->normalizeGeometry();
    side->addItem(item);
    return item;
}

GraphicsSimpleTextItem *text(DrawScene *side, const QRect &rect, const QString &value, int points)
{
    auto *t = place(side, new GraphicsSimpleTextItem(rect, value, false));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(points);
    t->setTextFont(font);
    t->setBlackType(GraphicsItem::YMC);
    return t;
}

struct Card
{
    DrawScene front;
    DrawScene back;
    QList<GraphicsBarCodeItem *> barcodes;
    QList<GraphicsSimpleTextItem *> names;

    Card()
    {
        front.updateCardRect();
        back.setCardSide(2);
        back.updateCardRect();

        place(&front, new GraphicsRectItem(QRect(0, 0, 1012, 110), false))->setBrushColor(QColor(20, 70, 140));
        place(&front, new GraphicsPixmapItem(QRect(40, 140, 300, 400), photo()));
        names << text(&front, QRect(370, 150, 600, 70), QStringLiteral("Jane Example"), 20);
        names << text(&front, QRect(370, 230, 600, 50), QStringLiteral("Department of Cards"), 12);
        text(&front, QRect(370, 290, 600, 50), QStringLiteral("Valid until 2030-12-31"), 12);
        place(&front, new GraphicsEllipseItem(QRect(900, 20, 80, 80)))->setBrushColor(QColor(240, 200, 40));
        barcodes << place(&front, new GraphicsBarCodeItem(QRect(370, 360, 420, 120), false, QStringLiteral("C0001")));
        auto *qr = place(&front, new GraphicsBarCodeItem(QRect(820, 360, 170, 170), true, QStringLiteral("ID:0001")));
        qr->setBarcodeType2D(GraphicsBarCodeItem::QRCODE);
        barcodes << qr;
        auto *pdf = place(&front, new GraphicsBarCodeItem(QRect(370, 500, 620, 120), true, QStringLiteral("PDF0001")));
        pdf->setBarcodeType2D(GraphicsBarCodeItem::PDF417);
        barcodes << pdf;

        place(&back, new GraphicsRectItem(QRect(40, 40, 932, 568), true))->setBrushColor(QColor(235, 235, 245));
        for (int i = 0; i < 4; ++i)
            text(&back, QRect(80, 80 + 70 * i, 850, 60), QStringLiteral("Line %1 of the back of the card").arg(i + 1), 14);
        barcodes << place(&back, new GraphicsBarCodeItem(QRect(80, 420, 500, 140), false, QStringLiteral("B0001")));
    }

    // The next record: every barcode and the name take new data.
    void nextRecord(int n)
    {
        for (GraphicsBarCodeItem *b : barcodes)
            b->setText(b->barcodeData().left(b->barcodeData().size() - 4) + QString::number(n).rightJustified(4, '0'));
        names[0]->setText(QStringLiteral("Jane Example %1").arg(n));
    }
};

struct Result
{
    double msPerCard = 0;
    double faultsPerCard = 0;
};

// Renders `cards` cards (after a few to warm up); front only or both sides.
Result run(Card &card, const PrintRaster &raster, int cards, bool frontOnly, bool collect)
{
    CardRenderer renderer(raster);
    QImage images[6];
    auto renderCard = [&](int n) {
        card.nextRecord(n);
        renderer.beginCard();
        renderer.renderSide(&card.front, &images[0], &images[1], &images[2]);
        if (!frontOnly)
            renderer.renderSide(&card.back, &images[3], &images[4], &images[5]);
        // The print run goes back to the event loop between cards, which
        // runs what the items deferred while painting.
        QCoreApplication::processEvents();
    };
    for (int n = 0; n < 3; ++n)
        renderCard(n);
    if (collect)
        CALLGRIND_TOGGLE_COLLECT;
    const long faults = minorFaults();
    QElapsedTimer timer;
    timer.start();
    for (int n = 3; n < 3 + cards; ++n)
        renderCard(n);
    const qint64 ns = timer.nsecsElapsed();
    if (collect)
        CALLGRIND_TOGGLE_COLLECT;
    return {ns / 1e6 / cards, double(minorFaults() - faults) / cards};
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const int cards = argc > 1 ? std::max(1, atoi(argv[1])) : (RUNNING_ON_VALGRIND ? 10 : 100);
    // Under callgrind only one measured loop is collected: the one named by
    // the second argument (front300, front600).
    const QString collect = argc > 2 ? QString::fromLatin1(argv[2]) : QString();

    Card card;
    const PrintRaster at300{300, 300, 1012, 648};
    const PrintRaster at600{610, 610, 2060, 1296};
    struct Row
    {
        const char *name;
        PrintRaster raster;
        bool frontOnly;
    } rows[] = {{"front300", at300, true}, {"card300", at300, false}, {"front600", at600, true},
                {"card600", at600, false}};
    std::printf("%-10s %10s %14s   (%d cards each, three passes per side)\n", "render", "ms/card", "faults/card",
                cards);
    for (const Row &r : rows) {
        if (!collect.isEmpty() && collect != QLatin1String(r.name))
            continue;
        const Result result = run(card, r.raster, cards, r.frontOnly, collect == QLatin1String(r.name));
        std::printf("%-10s %10.2f %14.1f\n", r.name, result.msPerCard, result.faultsPerCard);
    }
    return 0;
}
