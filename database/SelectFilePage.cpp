#include "database/SelectFilePage.h"

#include "core/ActionRights.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "database/FileSqlDriver.h"
#include "database/SchemaIni.h"
#include "database/SelectDatabaseWizard.h"
#include "database/SourceFile.h"
#include "database/TablePreviewPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScreen>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kText = QStringLiteral("dbFromCSV");
const QString kWorkbook = QStringLiteral("dbFromXLS");

} // namespace

SelectFilePage::SelectFilePage(QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr_("Database file"));
    setSubTitle(tr_("Please select the database file you wish to connect to."));
}

void SelectFilePage::initializePage()
{
    const QString kind = field(QStringLiteral("dbFileType")).toString();
    if (kind == m_formKind)
        return;
    clearForm();
    if (kind == kWorkbook) {
        buildWorkbookForm();
        m_formKind = kWorkbook;
    } else if (kind == kText) {
        buildTextForm();
        m_formKind = kText;
    }
    // The wizard was sized before this form existed: it grows to show the
    // form whole, whose captions are longer in some languages than in
    // English ("Erste Zeile enthält Spaltennamen").
    if (QWizard *owner = wizard(); owner && layout()) {
        layout()->activate();
        // The first page, shown before this one, has the size this one gets.
        const QWidget *shown = owner->page(owner->startId()) ? owner->page(owner->startId()) : this;
        const QSize frame = owner->size() - shown->size();
        QSize wanted = layout()->totalMinimumSize() + frame;
        if (const QScreen *screen = owner->screen())
            wanted = wanted.boundedTo(screen->availableGeometry().size());
        owner->resize(owner->size().expandedTo(wanted));
    }
}

void SelectFilePage::cleanupPage()
{
}

void SelectFilePage::clearForm()
{
    if (m_grid) {
        for (int i = m_grid->count() - 1; i >= 0; --i) {
            QLayoutItem *item = m_grid->takeAt(i);
            delete item->widget();
            delete item;
        }
        delete m_grid;
        m_grid = nullptr;
    }
    m_fileLabel = nullptr;
    m_fileEdit = nullptr;
    m_browseButton = nullptr;
    m_encodingLabel = nullptr;
    m_encodingList = nullptr;
    m_delimiterLabel = nullptr;
    m_delimiterList = nullptr;
    m_headerBox = nullptr;
    m_sheetLabel = nullptr;
    m_sheetList = nullptr;
    m_sheetsFile.clear();
    m_formKind.clear();
}

void SelectFilePage::addFileRows(const QString &caption, const QString &browseText)
{
    m_grid = new QGridLayout;
    m_grid->setVerticalSpacing(20);
    m_fileLabel = new QLabel(caption, this);
    m_fileEdit = new QLineEdit(this);
    m_browseButton = new QPushButton(browseText, this);
    m_grid->addWidget(m_fileLabel, 0, 0);
    m_grid->addWidget(m_fileEdit, 1, 0, 1, 5);
    m_grid->addWidget(m_browseButton, 2, 3, 1, 2, Qt::AlignRight);
    m_grid->setRowMinimumHeight(3, 50);
    connect(m_browseButton, &QPushButton::clicked, this, &SelectFilePage::on_btnBrowseFile_clicked);
    registerField(QStringLiteral("dbFileName*"), m_fileEdit);
}

void SelectFilePage::buildTextForm()
{
    addFileRows(tr_("CSV file:"), QStringLiteral("%1 *.csv; *.txt").arg(tr_("Browse for")));

    m_encodingLabel = new QLabel(tr_("File Encoding"), this);
    m_encodingList = new QComboBox(this);
    m_encodingList->addItems({QStringLiteral("ANSI"), QStringLiteral("OEM"), QStringLiteral("UTF-8"),
                              QStringLiteral("UTF-16")});
    m_encodingList->setCurrentIndex(0);
    m_encodingList->setEditable(false);
    m_encodingList->setMinimumWidth(140);

    m_delimiterLabel = new QLabel(tr_("Delimiter"), this);
    m_delimiterList = new QComboBox(this);
    m_delimiterList->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("#"),
                               QStringLiteral("<TAB>")});
    m_delimiterList->setCurrentIndex(0);
    m_delimiterList->setEditable(true);
    m_delimiterList->setMinimumWidth(140);

    m_headerBox = new QCheckBox(tr_("Has columns header"), this);
    m_headerBox->setChecked(true);

    m_grid->addWidget(m_encodingLabel, 4, 0, Qt::AlignRight);
    m_grid->addWidget(m_encodingList, 4, 1, 1, 2, Qt::AlignLeft);
    m_grid->addWidget(m_delimiterLabel, 5, 0, Qt::AlignRight);
    m_grid->addWidget(m_delimiterList, 5, 1, Qt::AlignLeft);
    // Across the columns to the right: its caption is longer than a list
    // ("Erste Zeile enthält Spaltennamen") and is shown whole.
    m_grid->addWidget(m_headerBox, 6, 1, 1, 4);
    setLayout(m_grid);
}

void SelectFilePage::buildWorkbookForm()
{
    addFileRows(tr_("Excel file:"), QStringLiteral("%1 *.xls; *.xlsx").arg(tr_("Browse for")));
    m_sheetLabel = new QLabel(tr_("Sheet to be used:"), this);
    m_sheetList = new QComboBox(this);
    // Until a file is chosen, the name the spreadsheet application gives
    // a new workbook's first sheet in the operator's language.
    m_sheetList->addItem(tr_("Sheet1"));
    m_sheetList->setCurrentIndex(0);
    m_sheetList->setEditable(false);
    m_sheetList->setEnabled(false);
    m_grid->addWidget(m_sheetLabel, 4, 0);
    m_grid->addWidget(m_sheetList, 5, 0, 1, 2);
    registerField(QStringLiteral("dbSheetName"), m_sheetList);
    setLayout(m_grid);
    // A path typed in (Enter, or leaving the field) lists its sheets as one
    // chosen with Browse does.
    connect(m_fileEdit, &QLineEdit::editingFinished, this, &SelectFilePage::fileNameEntered);
}

bool SelectFilePage::isComplete() const
{
    return m_fileEdit && !m_fileEdit->text().isEmpty() && QFileInfo::exists(m_fileEdit->text());
}

int SelectFilePage::nextId() const
{
    return SelectDatabaseWizard::PreviewPage;
}

QStringList SelectFilePage::workbookSheetNames(QObject *parent, const QString &fileName)
{
    Q_UNUSED(parent)
    return FileSqlDriver::workbookSheets(fileName, nullptr);
}

void SelectFilePage::on_btnBrowseFile_clicked()
{
    if (!m_fileEdit)
        return;
    const QString kind = field(QStringLiteral("dbFileType")).toString();
    const QString folder = AppSettings::value(QStringLiteral("File"), QStringLiteral("DBPath"),
                                              QDir::toNativeSeparators(QDir::homePath()))
                               .toString();
    QString chosen;
    if (kind == kWorkbook) {
        chosen = UiPrompt::getOpenFileName(this, tr_("Open Excel File"), folder,
                                           QStringLiteral("%1(*.xls; *.xlsx)").arg(tr_("Excel files")));
        listSheets(chosen);
    } else {
        chosen = UiPrompt::getOpenFileName(this, tr_("Open Text File"), folder,
                                           QStringLiteral("%1(*.txt; *.csv)").arg(tr_("Text files")));
    }
    if (!chosen.isEmpty())
        AppSettings::setValue(QStringLiteral("File"), QStringLiteral("DBPath"), QFileInfo(chosen).canonicalPath());
    m_fileEdit->setText(chosen);
    emit completeChanged();
}

bool SelectFilePage::validatePage()
{
    if (!m_fileEdit || m_fileEdit->text().isEmpty() || !QFileInfo::exists(m_fileEdit->text()))
        return false;
    setField(QStringLiteral("dbFileName"), m_fileEdit->text());
    const QString kind = field(QStringLiteral("dbFileType")).toString();
    if (kind == kWorkbook) {
        // A workbook that cannot be read goes no further than this page.
        QString reason;
        const QStringList sheets = FileSqlDriver::workbookSheets(m_fileEdit->text(), &reason);
        if (!reason.isEmpty()) {
            showUnreadableFile(m_fileEdit->text(), reason);
            return false;
        }
        // A path put in without Browse or Enter: its sheets, the first one
        // chosen, as Browse does.
        if (m_sheetList && m_sheetsFile != m_fileEdit->text())
            fillSheetList(m_fileEdit->text(), sheets, true);
        setField(QStringLiteral("dbSheetName"), m_sheetList ? m_sheetList->currentText() : QString());
        return readPreview();
    }
    if (kind == kText) {
        // A FIFO or a folder named like a text file goes no further either
        // (its Schema.ini section is not written).
        QString reason;
        if (!SourceFile::check(m_fileEdit->text(), &reason)) {
            showUnreadableFile(m_fileEdit->text(), reason);
            return false;
        }
        // The delimiter the box shows, typed or chosen, is the one stored
        // and read with; one that cannot split fields goes no further.
        const QString delimiter = m_delimiterList->currentText();
        const QString format = SchemaIni::formatValue(delimiter);
        if (format.isEmpty()) {
            UiPrompt::warning(this, tr_("Database file"),
                              tr_("The delimiter \"%1\" cannot be used.").arg(delimiter) + QLatin1Char('\n')
                                  + tr_("A delimiter is one character other than a double quote or a line break, "
                                        "or <TAB>."));
            return false;
        }
        // The wizard writes the file's Schema.ini section with the right of
        // its action (Connect) as it stands on Next.
        if (!ActionRights::hold())
            return false;
        writeSchema(format);
    }
    return readPreview();
}

bool SelectFilePage::readPreview()
{
    auto *preview = wizard() ? qobject_cast<TablePreviewPage *>(wizard()->page(SelectDatabaseWizard::PreviewPage))
                             : nullptr;
    return !preview || preview->loadPreview();
}

void SelectFilePage::showUnreadableFile(const QString &fileName, const QString &reason)
{
    UiPrompt::critical(this, tr_("Database Error"),
                       QStringLiteral("%1 [ %2: %3]\n%4").arg(tr_("Cannot read content."), tr_("File"), fileName, reason));
}

void SelectFilePage::fileNameEntered()
{
    if (m_formKind != kWorkbook || !m_fileEdit)
        return;
    const QString file = m_fileEdit->text();
    if (file.isEmpty() || file == m_sheetsFile || !QFileInfo::exists(file))
        return;
    listSheets(file);
}

void SelectFilePage::listSheets(const QString &file)
{
    QString reason;
    const QStringList sheets = file.isEmpty() ? QStringList() : FileSqlDriver::workbookSheets(file, &reason);
    // A workbook that cannot be read offers no sheet to choose.
    fillSheetList(file, sheets, reason.isEmpty());
    if (!reason.isEmpty())
        showUnreadableFile(file, reason);
}

void SelectFilePage::fillSheetList(const QString &file, const QStringList &sheets, bool enabled)
{
    m_sheetsFile = file;
    if (!m_sheetList)
        return;
    m_sheetList->clear();
    m_sheetList->addItems(sheets);
    m_sheetList->setEnabled(enabled);
}

void SelectFilePage::writeSchema(const QString &format)
{
    const QString encoding = m_encodingList->itemText(m_encodingList->currentIndex());
    QString reason;
    if (SchemaIni::write(m_fileEdit->text(), format,
                         m_headerBox->checkState() == Qt::Checked, SchemaIni::characterSetValue(encoding), &reason)) {
        return;
    }
    // The file is read with the format chosen all the same; the operator
    // knows it is not kept for the next run.
    UiPrompt::warning(this, tr_("Database file"),
                      tr_("The format of %1 could not be stored in %2.")
                              .arg(QFileInfo(m_fileEdit->text()).fileName(), SchemaIni::fileName())
                          + QLatin1Char('\n') + reason + QLatin1Char('\n')
                          + tr_("The file is read with the format chosen here while the program runs."));
}
