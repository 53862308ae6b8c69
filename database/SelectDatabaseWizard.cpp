/*
 * Builds the data-source wizard and its first page. The constructor registers five pages under
 * fixed ids and seeds the "dbFileType" field. SelectTypePage owns the hidden line edit behind that
 * field. On Next it stores "dbFromCSV", "dbFromXLS" or "dbFromODBC" from the checked button, then
 * sends both file kinds to the file page and ODBC to the data-source page.
 */
#include "database/SelectDatabaseWizard.h"

#include "core/AppTranslation.h"
#include "database/DBControl.h"
#include "database/OdbcPages.h"
#include "database/SelectFilePage.h"
#include "database/TablePreviewPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

SelectDatabaseWizard::SelectDatabaseWizard(QWidget *parent, int kinds)
    : QWizard(parent)
{
    // The offered kinds are masked with availableKinds(), so a kind the build cannot open is shown
    // disabled.
    setPage(TypePage, new SelectTypePage(this, kinds & availableKinds()));
    setPage(FilePage, new SelectFilePage(this));
    setPage(DataSourcePage, new OdbcPage1(this));
    setPage(TablePage, new OdbcPage2(this));
    setPage(PreviewPage, new TablePreviewPage(this));
    setStartId(TypePage);
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::HaveHelpButton, false);
    setWindowTitle(tr_("Select Database Wizard"));
    setMinimumWidth(600);
    setMinimumHeight(470);
    // A combo box registered as a field, such as the sheet list, then gives its current text
    // rather than its index, and updates as that text changes.
    setDefaultProperty("QComboBox", "currentText", SIGNAL(currentTextChanged(QString)));
    // This works because SelectTypePage registered "dbFileType" while it was built in the first
    // setPage call above; it must come after that call.
    setField(QStringLiteral("dbFileType"), QStringLiteral("dbFromCSV"));
}

SelectDatabaseWizard::~SelectDatabaseWizard() = default;

void SelectDatabaseWizard::accept()
{
    // Closes the dialog as Accepted; the results are already in the members the preview page
    // filled.
    done(QDialog::Accepted);
}

int SelectDatabaseWizard::availableKinds()
{
    return DBControl::AllSources;
}

// ---------------------------------------------------------------------------

SelectTypePage::SelectTypePage(QWidget *parent, int kinds)
    : QWizardPage(parent)
{
    setTitle(tr_("Database type"));
    setSubTitle(tr_("Please select the type of database you want to connect."));

    m_typeEdit = new QLineEdit(this);
    m_typeEdit->hide();
    registerField(QStringLiteral("dbFileType"), m_typeEdit);
    m_typeEdit->setText(QStringLiteral("dbFromCSV"));

    m_textButton = new QRadioButton(QStringLiteral("%1(*.txt; *.csv)").arg(tr_("Text files")), this);
    m_workbookButton = new QRadioButton(QStringLiteral("%1(*.xls; *.xlsx)").arg(tr_("Excel files")), this);
    m_odbcButton = new QRadioButton(QStringLiteral("ODBC"), this);
    m_textButton->setEnabled(kinds & DBControl::TextFiles);
    m_workbookButton->setEnabled(kinds & DBControl::Workbooks);
    m_odbcButton->setEnabled(kinds & DBControl::OdbcSources);
    // The first enabled button, in the order text, workbook, ODBC, is checked; with none enabled,
    // none is checked.
    for (QRadioButton *button : {m_textButton, m_workbookButton, m_odbcButton}) {
        if (button->isEnabled()) {
            button->setChecked(true);
            break;
        }
    }

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addSpacing(40);
    layout->addWidget(m_typeEdit);
    layout->addWidget(m_textButton);
    layout->addWidget(m_workbookButton);
    layout->addWidget(m_odbcButton);
}

bool SelectTypePage::validatePage()
{
    // ODBC is the fallback whenever neither file button is checked, including when no button is
    // checked at all.
    QString type = QStringLiteral("dbFromODBC");
    if (m_textButton->isChecked())
        type = QStringLiteral("dbFromCSV");
    else if (m_workbookButton->isChecked())
        type = QStringLiteral("dbFromXLS");
    setField(QStringLiteral("dbFileType"), type);
    return true;
}

int SelectTypePage::nextId() const
{
    if (m_textButton->isChecked() || m_workbookButton->isChecked())
        return SelectDatabaseWizard::FilePage;
    return SelectDatabaseWizard::DataSourcePage;
}
