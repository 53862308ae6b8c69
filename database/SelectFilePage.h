#pragma once

#include "database/XlsReader.h"

#include <QString>
#include <QStringList>
#include <QWizardPage>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Page 1 of the data-source wizard: the file of a text or workbook source.
// A text file gets its encoding, delimiter and header choice, written into
// "Schema.ini" beside it on Next; a workbook gets the sheet to use, from the
// sheets of the file chosen with Browse or typed in. The form
// of the kind chosen on page 0 is built when the page is entered and kept
// across Back and Next while the kind stays. A workbook that cannot be read
// (damaged, or of a format not read) is refused with the reader's reason
// when it is chosen and again on Next. Next reads the preview's records
// (TablePreviewPage::loadPreview): a reading that is cancelled keeps the
// wizard on this page.
class SelectFilePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit SelectFilePage(QWidget *parent = nullptr);

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;
    bool isComplete() const override;
    int nextId() const override;

    // The sheet names of a workbook in workbook order; empty when the file is
    // missing or cannot be read.
    static QStringList workbookSheetNames(QObject *parent, const QString &fileName);

    QLineEdit *fileNameEdit() const { return m_fileEdit; }
    QComboBox *encodingList() const { return m_encodingList; }
    QComboBox *delimiterList() const { return m_delimiterList; }
    QCheckBox *headerBox() const { return m_headerBox; }
    QComboBox *sheetList() const { return m_sheetList; }
    QString formKind() const { return m_formKind; }

public slots:
    void on_btnBrowseFile_clicked();

private:
    void clearForm();
    void buildTextForm();
    void buildWorkbookForm();
    void addFileRows(const QString &caption, const QString &browseText);
    // Lists the sheets of a path typed in (Enter, or leaving the field).
    void fileNameEntered();
    // Reads the workbook's sheets into the list; a workbook that cannot be
    // read leaves it empty and disabled, and is told.
    void listSheets(const QString &file);
    void fillSheetList(const QString &file, const QStringList &sheets, bool enabled);
    // Writes Schema.ini with the Format value of the delimiter shown; a
    // failure is told, and the import still reads the file as chosen.
    void writeSchema(const QString &format);
    // Why a chosen file cannot be used, in the reader's words.
    void showUnreadableFile(const QString &fileName, const QString &reason);
    // The preview page reads the first records of the choice before the
    // wizard moves on: false, and the wizard stays here, where the operator
    // cancelled that reading.
    bool readPreview();

    QLabel *m_fileLabel = nullptr;
    QLineEdit *m_fileEdit = nullptr;
    QPushButton *m_browseButton = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_encodingLabel = nullptr;
    QComboBox *m_encodingList = nullptr;
    QLabel *m_delimiterLabel = nullptr;
    QComboBox *m_delimiterList = nullptr;
    QCheckBox *m_headerBox = nullptr;
    QLabel *m_sheetLabel = nullptr;
    QComboBox *m_sheetList = nullptr;
    QString m_sheetsFile; // the workbook the sheet list was read from
    QString m_formKind;
    // The page lives as long as the wizard, and the binding made from the
    // wizard's choice is made before the wizard goes: a workbook that does
    // not answer is waited for and told once in all of it.
    XlsReader::AnswerScope m_answerScope;
};
