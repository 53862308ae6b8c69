// Times the write-list dialogs with long lists: a full Mifare S70 list (255
// blocks) imported from its file and shown, and lists of 1,000 and 8,000
// entries of a card side (a document's lists have no file limit) shown in
// the Mifare and NTAG dialogs. Targets: 255 rows under 100 ms, 1,000 rows
// under 300 ms.
//
//   cmake --build build --target bench_writelist && build/bin/bench_writelist

#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "smartcardui/MifareDialog.h"
#include "smartcardui/NtagDialog.h"
#include "smartcardui/WriteListTables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

BlockValue block(int sector, int b)
{
    BlockValue entry;
    entry.isWrite = true;
    entry.sector = sector;
    entry.block = b;
    entry.key = QStringLiteral("A0A1A2A3A4A5");
    entry.data = b == BlockValue::blocksInSector(sector) - 1 ? QStringLiteral("A0A1A2A3A4A5FF078069B0B1B2B3B4B5")
                                                            : QStringLiteral("%1").arg(sector * 16 + b, 32, 16, QLatin1Char('0'));
    return entry;
}

// Every block of an S70 card but the manufacturer block.
QList<BlockValue> fullS70()
{
    QList<BlockValue> list;
    for (int s = 0; s < BlockValue::SectorCount; ++s) {
        for (int b = 0; b < BlockValue::blocksInSector(s); ++b) {
            if (s || b)
                list << block(s, b);
        }
    }
    return list;
}

void writeFile(const QString &path, const QList<BlockValue> &list)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("M1Sectors"));
    writer.writeAttribute(QStringLiteral("M1Type"), QStringLiteral("1"));
    for (const BlockValue &entry : list)
        entry.writeXml(&writer);
    writer.writeEndElement();
    writer.writeEndDocument();
}

double elapsed(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char *what, int rows, double ms, double target)
{
    std::printf("%-44s %5d rows %8.1f ms%s\n", what, rows, ms,
                target > 0 ? (ms < target ? "  (target met)" : "  (TARGET MISSED)") : "");
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path() + QStringLiteral("/data")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UiPrompt::setTestMode(true);

    // A full S70 list from its file, into a dialog on screen.
    const QList<BlockValue> s70 = fullS70();
    const QString path = folder.path() + QStringLiteral("/s70.xml");
    writeFile(path, s70);
    {
        MifareDialog dialog({QStringLiteral("Id")});
        dialog.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        dialog.onBtnImportToList();
        QApplication::processEvents();
        report("Mifare S70 list imported and shown", dialog.table()->rowCount(), elapsed(timer), 100);
    }

    // Longer lists of a card side: the time from handing the dialog the
    // side to the table shown.
    const auto showSideList = [](auto &dialog, DrawScene *scene, const char *what, int rows) {
        dialog.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        dialog.setScene(scene);
        QApplication::processEvents();
        report(what, dialog.table()->rowCount(), elapsed(timer), rows == 1000 ? 300 : 0);
    };
    for (const int rows : {1000, 8000}) {
        DrawScene scene;
        for (int i = 0; i < rows; ++i)
            scene.m_m1Blocks << s70.at(i % s70.size());
        MifareDialog dialog({QStringLiteral("Id")});
        showSideList(dialog, &scene, "Mifare list of a card side shown", rows);
    }
    for (const int rows : {1000, 8000}) {
        DrawScene scene;
        for (int i = 0; i < rows; ++i) {
            NtagPageValue page;
            page.isWrite = true;
            page.pageNum = 4 + i % 222;
            page.data = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0'));
            scene.m_ntagPages << page;
        }
        NtagDialog dialog({QStringLiteral("Id")});
        showSideList(dialog, &scene, "NTAG list of a card side shown", rows);
    }
    return 0;
}
