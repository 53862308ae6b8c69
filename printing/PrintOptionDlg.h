#pragma once

#include "printing/PrintOptionData.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// "Printer Setting": chooses one of the installed supported printers and
// edits a document's print job on five pages (print options, card in/out,
// print range, image colour, heating energy). Print checks the printer's
// status, stores the wait-for-removal values in the printer, builds the
// configuration block and accepts.
class PrintOptionDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PrintOptionDlg(QWidget *parent);
    ~PrintOptionDlg() override;

    // Loads a job into the dialog (nothing without a job or a printer).
    void setPrintJob(const PrintOptionData *job);
    // Takes the widgets into the dialog's record, then the record into job
    // (a null job only updates the record).
    void getPrintJob(PrintOptionData *job);
    const PrintOptionData &printJob() const { return m_job; }
    bool accepted() const { return m_bAccepted; }

    static void loadSettings(PrintOptionData *job) { loadPrintSettings(job); }
    // Stores the dialog's record.
    void saveSettings() const { savePrintSettings(m_job); }

private slots:
    void on_comboBoxPrinter_currentIndexChanged(int index);
    void on_pushButtonPrinterPreference_clicked() {}
    void on_pushButtonCancel_clicked();
    void on_pushButtonPrint_clicked();
    void on_checkBoxAutoDetectRibbon_clicked();
    void on_checkBoxUseDeviceDefaultCardInOut_clicked();
    void on_comboBoxEjectCard_currentIndexChanged(int index);
    void on_comboBoxRibbonType_currentIndexChanged(const QString &text);
    void on_comboBoxResolution_currentIndexChanged(int index);
    void on_checkBoxWaitForRemoval_clicked();
    void on_btnReset1_clicked();
    void on_btnReset2_clicked();
    void on_btnReset4_clicked();
    void on_btnReset5_clicked();

private:
    void buildForm();
    void retranslateTexts();
    void arrangeLayout();
    void widgetsToRecord();
    void recordToWidgets();
    void queryPrinterCapabilities();
    void fillRibbonTypes();
    void fillCardInOutPositions();
    void buildPrintConfig();
    void setWaitWidgetsVisible(bool visible);
    void setWaitValuesEnabled(bool enabled);
    void updatePrintButton();
    // Refuses a job that cannot run; true when the operator was told.
    bool refuseJob();

    struct Form;
    Form *ui = nullptr;
    bool m_bAccepted = false;
    // The printer answered its capability questions.
    bool m_bPrinterKnown = false;
    // The widgets are being loaded from the record; the operator picked a
    // range of records in this dialog.
    bool m_bLoading = false;
    bool m_bRangeChosen = false;
    PrintOptionData m_job;
};
