#pragma once

// A card document printing to the printer device, as the main window
// assembles it, with a table of records the cards come from.

#include "support/DeviceFolder.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "printing/DocumentPrinter.h"
#include "printing/PrintRecordSource.h"
#include "printing/PrintingProgressDlg.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlField>
#include <QSqlRecord>
#include <QtTest>

// Records of a table with the given columns.
class FakeRecords : public PrintRecordSource
{
public:
    FakeRecords(const QStringList &columns, const QList<QStringList> &rows)
        : m_columns(columns)
        , m_rows(rows)
    {
    }
    int rowCount() const override { return m_rows.size(); }
    QSqlRecord record(int row) const override
    {
        QSqlRecord r;
        if (!isRow(row))
            return r;
        for (int c = 0; c < m_columns.size(); ++c) {
            QSqlField field(m_columns[c], QVariant::String);
            field.setValue(m_rows[row].value(c));
            r.append(field);
        }
        return r;
    }
    QList<int> checkedRows() const override { return m_checked; }
    int currentRow() const override { return m_current; }
    void setCurrentRow(int row) override
    {
        m_current = row;
        rowsSet << row;
    }

    // Other rows in the table, as a sort or a reload makes them.
    void setRows(const QList<QStringList> &rows) { m_rows = rows; }

    QList<int> m_checked;
    int m_current = 0;
    QList<int> rowsSet;

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
};

namespace PrintFixture {

// Printers of the device: one that takes both sides in one call, one that
// takes them side by side (and no reader, no magnetic module).
inline const std::u16string &duplex()
{
    static const std::u16string name = u"Desk Duplex";
    return name;
}
inline const std::u16string &simplex()
{
    static const std::u16string name = u"Desk Simplex";
    return name;
}

// What every print test starts from: empty settings, no prompts so far and
// a fresh printer device holding the two printers.
inline void startAfresh()
{
    AppSettings::settings()->clear();
    hvxprinter::PrinterSetup two = DeviceFolder::printer(simplex(), u"Halvex M63", 2, 0);
    two.cardReader = false;
    two.magnetic = false;
    DeviceFolder::fresh({DeviceFolder::printer(duplex(), u"Halvex M75", 1), two});
    UiPrompt::clearHistory();
}

inline int calls(const std::string &name, int arg = -1)
{
    int n = 0;
    for (const auto &e : hvxprinter::journal())
        n += e.call == name && (arg < 0 || e.arg == uint32_t(arg));
    return n;
}

// The calls after the first print, as "name arg" texts.
inline QStringList callTexts()
{
    QStringList list;
    for (const auto &e : hvxprinter::journal()) {
        QString name = QString::fromStdString(e.call).mid(7); // without "HVX_PR_"
        list << (e.arg ? QStringLiteral("%1 %2").arg(name).arg(e.arg) : name);
    }
    return list;
}

// Waits until a call is held at a gate while the GUI thread goes on
// preparing the cards before it.
inline bool heldWhilePreparing(int timeoutMs = TestHarness::EventWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (hvxprinter::waitUntilHeld(10))
            return true;
        QCoreApplication::processEvents();
    }
    return false;
}

// An item placed on a side, its signals connected as the scene's own.
template <typename Item>
Item *place(DrawScene *side, Item *item)
{
    item->normalizeGeometry();
    side->addItem(item);
    side->connectItemSignals(item);
    return item;
}

// A picture whose file a column names, in a folder.
inline GraphicsPixmapItem *placeColumnPicture(DrawScene *side, const QRect &rect, const QString &folder,
                                              const QString &column)
{
    auto *picture = place(side, new GraphicsPixmapItem(rect));
    picture->setImageSource(GraphicsItem::FromDatabase);
    picture->setfileFolder(folder);
    picture->setTextSource(GraphicsItem::Database);
    picture->setDbColumn(column);
    return picture;
}

// A LOCO stripe on the back side whose track (1 to 3) takes its text from
// a column.
inline void bindTrack(DrawScene *back, int track, const QString &column)
{
    back->setMagCardType(DrawScene::LOCO);
    for (QGraphicsItem *item : back->items()) {
        auto *each = dynamic_cast<GraphicsMagTrackItem *>(item);
        if (each && each->objectName() == QStringLiteral("Track %1").arg(track)) {
            each->setTextSource(GraphicsItem::Database);
            each->setDbColumn(column);
        }
    }
}

inline QJsonObject cardJson(const std::u16string &printer, int number)
{
    QFile file(QString::fromStdString(hvxprinter::cardFolder(printer, number)) + QStringLiteral("/card.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QString cardFile(const std::u16string &printer, int number, const QString &name)
{
    return QString::fromStdString(hvxprinter::cardFolder(printer, number)) + QLatin1Char('/') + name;
}

} // namespace PrintFixture

// A document wired like the main window's: both sides follow the view's
// record, source-text and UID signals; the print job is attached.
struct PrintDocument
{
    QObject owner;
    DrawScene *front = nullptr;
    DrawScene *back = nullptr;
    QPointer<DrawView> view;
    DocumentPrinter *printer = nullptr;

    PrintDocument()
    {
        front = new DrawScene(&owner);
        front->updateCardRect();
        front->setCardSide(1);
        back = new DrawScene(&owner);
        back->setCardSide(2);
        back->updateCardRect();
        view = new DrawView(front);
        front->m_pView = view;
        back->m_pView = view;
        view->setBackScene(back);
        for (DrawScene *side : {front, back}) {
            QObject::connect(view.data(), &DrawView::updateSourceText, side, &DrawScene::updateSourceText);
            QObject::connect(view.data(), &DrawView::databaseSelectionChanged, side,
                             &DrawScene::databaseSelectionChanged);
            QObject::connect(view.data(), &DrawView::updateSmardCardUID, side, &DrawScene::updateSmardCardUID);
        }
        view->newFile();
        printer = new DocumentPrinter(view);
        printer->m_printJob.setPrinterName(QString::fromStdU16String(PrintFixture::duplex()));
    }
    ~PrintDocument() { delete view.data(); }

    template <typename Item>
    Item *add(DrawScene *side, Item *item)
    {
        return PrintFixture::place(side, item);
    }

    // A text item taking its text from a column.
    GraphicsSimpleTextItem *addColumnText(DrawScene *side, const QRect &rect, const QString &column)
    {
        auto *text = add(side, new GraphicsSimpleTextItem(rect, column, false));
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPointSize(14);
        text->setTextFont(font);
        text->setTextColor(Qt::black);
        text->setTextAlign(GraphicsItem::Align_VCenterLeft);
        text->setTextSource(GraphicsItem::Database);
        text->setDbColumn(column);
        return text;
    }

    // Runs the print command; the options dialog is answered with Print,
    // the boxes after it with the given buttons.
    void print(const QList<QMessageBox::StandardButton> &thenAnswer = {})
    {
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
        }));
        for (QMessageBox::StandardButton answer : thenAnswer)
            UiPrompt::queueReply(UiPrompt::Reply::button_(answer));
        printer->on_print();
    }

    // Waits for the job to end.
    bool finish(int timeoutMs = TestHarness::EventWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (view && view->m_bPrinting && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return view && !view->m_bPrinting;
    }
};
