/*
 * Builds the part of the write-list dialogs that they all share and moves one write-list block to
 * and from an XML file. The constructor makes the five buttons and the scrolling rows panel; a
 * subclass then passes in its table with setTable and arranges everything with layOut, which sizes
 * the scroll area through fitRowsWidth. Export checks exportRefusal, serialises through the
 * subclass's writeRoot into memory and checks the size before any path is asked for. Import checks
 * the size, the well-formedness and the root element before readListFile and takeBlock replace the
 * list. Both file prompts start in the folder kept under File/SCardFilePath.
 */
#include "smartcardui/WriteListDialog.h"

#include "core/ActionRights.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/FileWriteWarning.h"
#include "core/SafeFile.h"
#include "core/XmlText.h"
#include "core/UiPrompt.h"
#include "printing/ErrorMsg.h"
#include "smartcard/ChipSecrets.h"
#include "smartcardui/PrinterSCardSettingDlg.h"
#include "smartcardui/WriteListTables.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Applied by setTable to both headers of the table: black sections with white text and a gray line
// between columns.
const char kHeaderStyle[] =
    "QHeaderView::section { border-right: 1px solid gray;background-color: black; color: white; }";

} // namespace

WriteListDialog::WriteListDialog(const QStringList &columns, QWidget *parent)
    : QDialog(parent)
    , m_columns(columns)
{
    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint);
    // Only a floor: fitRowsWidth can raise the minimum width beyond 700.
    setMinimumSize(700, 600);
    // Each button is parented to the dialog, so it is deleted with the dialog; its text is set
    // later by retranslateButtons.
    auto makeButton = [this](const char *name) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setMinimumSize(100, 30);
        return button;
    };
    m_btnSetting = makeButton("BtnSetting");
    m_btnAdd = makeButton("BtnAddToList");
    m_btnImport = makeButton("BtnImportToList");
    m_btnExport = makeButton("BtnExportToFile");
    m_btnWrite = makeButton("BtnWriteToCard");
    // The setting is read once, here, so a change to SCard_Adv shows only in a dialog made after
    // it.
    m_btnWrite->setVisible(
        AppSettings::value(QStringLiteral("Application"), QStringLiteral("SCard_Adv"), false).toBool());

    m_rowsPanel = new QWidget(this);
    m_rowsPanel->setObjectName(QStringLiteral("rowsPanel"));
    // Subclasses put their row editors into this panel; fitRowsWidth measures its direct children.
    // The zero margins add nothing to that width.
    m_rowsLayout = new QVBoxLayout(m_rowsPanel);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    // With a resizable widget, the panel takes the scroll area's width and scrolls only
    // vertically.
    m_scrollArea->setWidget(m_rowsPanel);

    // Setting, Add and Write go to pure virtual slots of the subclass; Import and Export are
    // handled here.
    connect(m_btnSetting, &QPushButton::clicked, this, &WriteListDialog::onBtnSetting);
    connect(m_btnAdd, &QPushButton::clicked, this, &WriteListDialog::onBtnAddToList);
    connect(m_btnImport, &QPushButton::clicked, this, &WriteListDialog::onBtnImportToList);
    connect(m_btnExport, &QPushButton::clicked, this, &WriteListDialog::onBtnExportToFile);
    // A write to the card in the station acts with the dialog's right as it
    // stands when it is pressed.
    connect(m_btnWrite, &QPushButton::clicked, this, [this] {
        if (ActionRights::hold())
            onBtnWriteToCard();
    });
}

void WriteListDialog::retranslateButtons(const QString &writeText)
{
    // These four texts go through tr_ on every call; only the Write text differs between the
    // dialogs, so the caller passes it in.
    m_btnSetting->setText(tr_("Setting"));
    m_btnAdd->setText(tr_("Add to list"));
    m_btnImport->setText(tr_("Import to list"));
    m_btnExport->setText(tr_("Export to file"));
    m_btnWrite->setText(writeText);
}

QLayout *WriteListDialog::buttonRow()
{
    // A new parentless layout on every call; the layout it is added to takes ownership, as layOut
    // does with addLayout.
    auto *row = new QHBoxLayout;
    for (QPushButton *b : {m_btnSetting, m_btnAdd, m_btnImport, m_btnExport, m_btnWrite})
        row->addWidget(b);
    row->addSpacing(20);
    return row;
}

// Call this once, after setTable: the table is added to the layout, and fitRowsWidth reads the
// dialog's layout. A second call cannot install another layout on a dialog that already has one.
void WriteListDialog::layOut(const QList<QWidget *> &top, int spacing, bool buttonsOnTop)
{
    auto *topRow = new QHBoxLayout;
    topRow->setContentsMargins(5, 5, 5, 5);
    topRow->setSpacing(spacing);
    for (QWidget *w : top)
        topRow->addWidget(w);
    if (buttonsOnTop) {
        for (QPushButton *b : {m_btnSetting, m_btnAdd, m_btnImport, m_btnExport, m_btnWrite})
            topRow->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addWidget(m_scrollArea);
    if (!buttonsOnTop)
        layout->addLayout(buttonRow());
    layout->addWidget(m_tableBase);
    // The layout must be installed first, because fitRowsWidth takes the dialog's width from
    // layout()->minimumSize().
    fitRowsWidth();
}

void WriteListDialog::fitRowsWidth()
{
    // The widest row editor (hidden ones too: another chip type shows
    // them), beside the vertical scroll bar, with no horizontal one: every
    // field and Write box is readable at the dialog's minimum size.
    int rows = 0;
    // Nested widgets count through their row's own size hint; taking the larger of sizeHint and
    // minimumSizeHint covers rows whose hint is below their minimum.
    for (QWidget *row : m_rowsPanel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        rows = qMax(rows, qMax(row->sizeHint().width(), row->minimumSizeHint().width()));
    const QMargins panel = m_rowsLayout->contentsMargins();
    const int scrollBar = m_scrollArea->verticalScrollBar()->sizeHint().width();
    // For example, a widest row of 600, zero panel margins, a 17-pixel scroll bar and a frame of 1
    // give 600 + 0 + 17 + 2 = 619.
    m_scrollArea->setMinimumWidth(rows + panel.left() + panel.right() + scrollBar + 2 * m_scrollArea->frameWidth());
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar is always shown, so the width set aside for it above is always in use.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The width of the whole layout can exceed 700 because of the top row of widgets or the
    // table's minimum of 580.
    setMinimumWidth(qMax(700, layout()->minimumSize().width()));
}

int WriteListDialog::takeCurrentTableRow()
{
    // currentRow is -1 when there is no current item; the bounds check turns that, or a stale
    // index, into -1 with nothing removed.
    const int r = m_tableBase->currentRow();
    if (r < 0 || r >= m_tableBase->rowCount())
        return -1;
    // The number returned is the row's index before it was removed.
    m_tableBase->removeRow(r);
    return r;
}

// Must precede layOut, which adds m_tableBase to the layout.
void WriteListDialog::setTable(WriteListTable *table)
{
    m_tableBase = table;
    table->setMinimumSize(580, 250);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStyleSheet(QLatin1String(kHeaderStyle));
    table->verticalHeader()->setStyleSheet(QLatin1String(kHeaderStyle));
    // The lambdas call the subclass's virtual deleteRow and deleteAll.
    connect(table, &WriteListTable::deleteOneRow, this, [this] { deleteRow(); });
    connect(table, &WriteListTable::deleteAllRows, this, [this] { deleteAll(); });
}

void WriteListDialog::runSettingDialog(int cardTypeFlag)
{
    // A stack object: it and its connection end when this returns, so dumps reach updateCardData
    // only while it is open.
    PrinterSCardSettingDlg dialog(cardTypeFlag, this);
    connect(&dialog, &PrinterSCardSettingDlg::updateSCardData, this,
            [this](const QString &text) { updateCardData(text); });
    UiPrompt::exec(&dialog);
}

void WriteListDialog::showWriteResult(int result, const QString &title, const QString &refusal)
{
    // Zero is a successful write and shows nothing.
    if (result == 0)
        return;
    ErrorMsg::showError(this, ErrorMsg::readerError(result), title, true, refusal);
}

// keys is taken by value, so the prepend never changes the caller's list. For example, with keys
// {A, B} and C chosen, {C, A, B} is saved and the combo then shows C at index 0.
void WriteListDialog::saveKeyToList(QComboBox *combo, const QString &group, QStringList keys,
                                    const QString &notSaved)
{
    const QString key = combo->currentText();
    // A key already in the list, or a missing right, leaves everything unchanged without a
    // message.
    if (keys.contains(key) || !ActionRights::hold())
        return;
    keys.prepend(key);
    QString reason;
    if (!ChipSecrets::writeList(group, QStringLiteral("DefaultKeys"), keys, &reason)) {
        // Nothing was kept: the list stays as it was, and the operator is told.
        warnNotSaved(notSaved, reason);
        return;
    }
    combo->clear();
    combo->addItems(keys);
    combo->setCurrentIndex(0);
}

bool WriteListDialog::confirmLocking(const QStringList &entries)
{
    if (entries.isEmpty())
        return true;
    // No is the default button, so pressing Enter keeps the entries out.
    const QMessageBox::StandardButton answer = UiPrompt::question(
        this, tr_("Warning"),
        QStringLiteral("%1\n%2\n%3")
            .arg(tr_("These entries lock the card for good once written:"), entries.join(QStringLiteral("\n")),
                 tr_("Press Yes to take them into the list.")),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool WriteListDialog::allowBoundLocking(const QStringList &entries)
{
    if (entries.isEmpty())
        return true;
    // Yes or No decides the permission for every entry named together, not for each entry on its
    // own.
    const QMessageBox::StandardButton answer = UiPrompt::question(
        this, tr_("Warning"),
        QStringLiteral("%1\n%2\n%3")
            .arg(tr_("These entries take their value from a database column, and a value can lock the card for "
                     "good:"),
                 entries.join(QStringLiteral("\n")),
                 tr_("Press Yes to let them lock the card. With No, a record whose value would lock the card is "
                     "refused when it is written.")),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool WriteListDialog::allowTypeSwitch(const QStringList &refusals, const QString &newType, const QString &oldType)
{
    if (refusals.isEmpty())
        return true;
    const QMessageBox::StandardButton answer = UiPrompt::question(
        this, tr_("Warning"),
        QStringLiteral("%1\n%2\n%3")
            .arg(tr_("These entries of the list do not fit an %1:").arg(newType), refusals.join(QLatin1Char('\n')),
                 tr_("Press Yes to take them out of the list and switch to %1; No keeps the %2.").arg(newType, oldType)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void WriteListDialog::warnUnwritable(const QString &refusal)
{
    UiPrompt::warning(this, tr_("Warning"),
                      QStringLiteral("%1\n%2").arg(tr_("No card could take the list as it stands:"), refusal));
}

void WriteListDialog::warnNotSaved(const QString &what, const QString &reason)
{
    UiPrompt::warning(this, tr_("Error"), QStringLiteral("%1\n%2").arg(what, reason));
}

QString WriteListDialog::startFolder()
{
    // With no setting saved, this is the home folder in native separators.
    return AppSettings::value(QStringLiteral("File"), QStringLiteral("SCardFilePath"),
                              QDir::toNativeSeparators(QDir::homePath()))
        .toString();
}

void WriteListDialog::rememberFolder(const QString &filePath)
{
    // Stores the file's folder, not the file, so the next prompt of either kind opens there.
    AppSettings::setValue(QStringLiteral("File"), QStringLiteral("SCardFilePath"),
                          QFileInfo(filePath).absolutePath());
}

QString WriteListDialog::fileSizeRefusal(qint64 size)
{
    // For example, 262144 bytes passes; 262145 gives "… (262145 > 262144)".
    if (size <= MaxFileSize)
        return QString();
    return QStringLiteral("%1 (%2 > %3)").arg(tr_("The file is larger than a write list can be")).arg(size).arg(MaxFileSize);
}

void WriteListDialog::exportToFile()
{
    // What an import would refuse is not written: the file would be lost
    // whole. The document is made first, so that its size is checked
    // before a file is chosen.
    const QString refused = exportRefusal();
    if (!refused.isEmpty()) {
        UiPrompt::warning(this, tr_("Warning"),
                          QStringLiteral("%1\n%2").arg(tr_("The list was not exported: no card could take it as it "
                                                           "stands:"),
                                                       refused));
        return;
    }
    // A text XML cannot hold refuses the export before a file is touched.
    QByteArray bytes;
    XmlText::Problem problem;
    // writeRoot writes the subclass's attributes and entries between the root element's start and
    // end; nothing reaches disk at this stage.
    const bool written = XmlText::write(&bytes, [this](QXmlStreamWriter *writer) {
        writer->setAutoFormatting(true);
        writer->setAutoFormattingIndent(4);
        writer->writeStartDocument();
        writer->writeStartElement(rootName());
        writeRoot(writer);
        writer->writeEndElement();
        writer->writeEndDocument();
    }, &problem);
    if (!written) {
        UiPrompt::warning(this, tr_("Warning"),
                          QStringLiteral("%1\n%2 (%3)")
                              .arg(tr_("The list was not exported:"),
                                   tr_("A text of the list holds a character that a write-list file cannot hold; "
                                       "nothing was written"),
                                   problem.describe()));
        return;
    }
    // Measured on the bytes that will be written, so an exported file is never larger than an
    // import accepts.
    const QString tooLarge = fileSizeRefusal(bytes.size());
    if (!tooLarge.isEmpty()) {
        UiPrompt::warning(this, tr_("Warning"), QStringLiteral("%1\n%2").arg(tr_("The list was not exported:"), tooLarge));
        return;
    }
    const QString filter = QStringLiteral("%1 (*.xml);;%2 (*.*)").arg(tr_("XML Files"), tr_("All files"));
    QString path = UiPrompt::getSaveFileName(nullptr, tr_("Save As"), startFolder(), filter);
    // Written with the dialog's right as it stands once the file is chosen.
    if (path.isEmpty() || !ActionRights::hold())
        return;
    rememberFolder(path);
    // The suffix check is case-sensitive: "list.XML" becomes "list.XML.xml". The folder was
    // remembered before, so it is not affected.
    if (QFileInfo(path).suffix() != QLatin1String("xml"))
        path += QStringLiteral(".xml");
    QString reason;
    // Checked after the suffix is added, so the check is on the path that is actually written.
    if (!SafeFile::isWritableTarget(path, &reason)) {
        warnCannotWriteFile(path, reason);
        return;
    }
    // Written whole beside the file and put in its place, as every file of
    // the operator's is (SafeFile::write).
    if (!SafeFile::write(path, bytes, &reason))
        warnCannotWriteFile(path, reason);
}

namespace {

// "a Mifare write list" for the root of a write-list file; empty for a root
// that is none.
QString listKind(const QString &root)
{
    // Names both the kind of a file and the dialog's own kind in the message for a root mismatch.
    if (root == QLatin1String("M1Sectors"))
        return tr_("a Mifare write list");
    if (root == QLatin1String("NtagPages"))
        return tr_("an NTAG write list");
    if (root == QLatin1String("Pages4442"))
        return tr_("an SLE4442/4428 write list");
    return QString();
}

} // namespace

void WriteListDialog::importFromFile()
{
    // The list is replaced only by a file that was read: cancelling, a file
    // of another kind or one that is refused keeps it.
    if (!listIsEmpty()) {
        const QMessageBox::StandardButton answer = UiPrompt::question(
            this, tr_("Warning"), tr_("Importing data will clear the current list. Press Yes to execute it"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    const QString path =
        UiPrompt::getOpenFileName(nullptr, tr_("Open file"), startFolder(), QStringLiteral("%1 (*.xml)").arg(tr_("XML Files")));
    if (path.isEmpty())
        return;
    rememberFolder(path);
    // Adds a final period unless the reason already ends with one.
    auto refuse = [this, &path](const QString &reason) {
        const QString text = QStringLiteral("%1 %2:\n%3").arg(tr_("Cannot read file"), path, reason);
        UiPrompt::warning(this, tr_("Load File"), reason.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.'));
    };
    const QFileInfo info(path);
    // A folder is refused here; a path that does not exist reaches open, and its error text is
    // shown.
    if (info.exists() && !info.isFile()) {
        refuse(tr_("Not a regular file"));
        return;
    }
    // Checked before anything is read: a write list is small.
    const QString tooLarge = fileSizeRefusal(info.size());
    if (!tooLarge.isEmpty()) {
        refuse(tooLarge);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(file.errorString());
        return;
    }
    // Reads at most one byte past the limit, so a file that grew after the size check is still
    // refused: 262145 bytes read means it is too large.
    const QByteArray content = file.read(MaxFileSize + 1);
    if (!fileSizeRefusal(content.size()).isEmpty()) {
        refuse(tr_("The file is larger than a write list can be"));
        return;
    }
    // A file that is not whole (cut off, or damaged anywhere) is refused
    // before any of it is taken.
    {
        // This first pass only checks well-formedness; the error names the line where it stopped.
        QXmlStreamReader whole(content);
        while (!whole.atEnd())
            whole.readNext();
        if (whole.hasError()) {
            refuse(QStringLiteral("%1 (%2 %3)").arg(whole.errorString(), tr_("line"), QString::number(whole.lineNumber())));
            return;
        }
    }
    // A fresh reader starts again at the beginning, because the check above consumed the first
    // one.
    QXmlStreamReader reader(content);
    if (!reader.readNextStartElement()) {
        refuse(tr_("The file holds no write list"));
        return;
    }
    // For example, a file rooted at NtagPages opened in a dialog whose root is M1Sectors gives
    // "The file holds an NTAG write list, not a Mifare write list".
    if (reader.qualifiedName() != rootName()) {
        const QString other = listKind(reader.qualifiedName().toString());
        refuse(other.isEmpty() ? tr_("The file holds no write list")
                              : QStringLiteral("%1 %2, %3 %4").arg(tr_("The file holds"), other, tr_("not"),
                                                                   listKind(rootName())));
        return;
    }
    WriteListRules::Block block;
    // The reader stands on the root's start element when readListFile takes over.
    const WriteListReading reading = WriteListRules::readListFile(&reader, kind(), &block);
    if (reading.result != WriteListReading::Ok) {
        refuse(reading.reason(reader));
        return;
    }
    // false means the operator declined to let entries lock the card; the list is left as it was
    // and the selection is not shown again.
    if (!takeBlock(block))
        return;
    showSelection();
}
