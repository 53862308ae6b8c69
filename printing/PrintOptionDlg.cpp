/*
 * Lets the operator edit a print job, a PrintOptionData held as m_job, across five tabs before
 * printing it. The constructor builds the widgets, lists the supported printers with their driver
 * names as item data, hides the controls not offered, then sets texts and layout. setPrintJob
 * copies a record in and selects its printer, which queries the printer and refills the ribbon,
 * panel and card-position lists; only then does it write the record into the widgets, and
 * widgetsToRecord reads them back. Print checks the job and the printer's status, writes the wait
 * setting, builds the configuration block and accepts, and getPrintJob hands m_job out.
 * m_bPrinterKnown gates Print, and m_bLoading with m_bRangeChosen tells the operator's range
 * choice apart from the dialog's own.
 */
#include "printing/PrintOptionDlg.h"

#include "core/ActionRights.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "platform/hvxprinter/hvxprinter.h"
#include "printing/ErrorMsg.h"
#include "printing/PrinterCatalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// The wait time goes to the printer in the low 16 bits of its value.
constexpr int kMaxWaitTime = 0xFFFF;

} // namespace

// Pointers to every widget of the dialog. Each widget is parented into the dialog's tree, so Qt
// deletes the widgets; the destructor deletes only this struct.
struct PrintOptionDlg::Form
{
    QLabel *labelPrinterNameTag;
    QComboBox *comboBoxPrinter;
    QPushButton *pushButtonPrint;
    QPushButton *pushButtonCancel;
    QPushButton *pushButtonPrinterPreference;
    QPushButton *pushButtonSave;
    QTabWidget *tabWidget;
    QGroupBox *groupBoxCardOp;
    QCheckBox *checkBoxDoPrint;
    QCheckBox *checkBoxDoMagEncoding;
    QCheckBox *checkBoxDoContactEncoding;
    QCheckBox *checkBoxDoContactlessEncoding;

    QWidget *pageOption;
    QGroupBox *groupBoxRibbonType;
    QCheckBox *checkBoxAutoDetectRibbon;
    QComboBox *comboBoxRibbonType;
    QCheckBox *checkBoxEraseFirst;
    QGroupBox *groupBoxFrontSide;
    QComboBox *comboBoxPrintPanelFront;
    QCheckBox *checkBoxRotate180front;
    QCheckBox *checkBoxMirrorFront;
    QGroupBox *groupBoxBackSide;
    QComboBox *comboBoxPrintPanelBack;
    QCheckBox *checkBoxRotate180back;
    QCheckBox *checkBoxMirrorBack;
    QGroupBox *groupBoxCopies;
    QSpinBox *spinBoxCopies;
    QGroupBox *groupBoxResolution;
    QComboBox *comboBoxResolution;
    QCheckBox *checkBoxResolution1200;
    QPushButton *btnReset1;

    QWidget *pageCardInOut;
    QCheckBox *checkBoxUseDeviceDefaultCardInOut;
    QGroupBox *groupBox_2;
    QComboBox *comboBoxFeedCard;
    QGroupBox *groupBox_3;
    QComboBox *comboBoxEjectCard;
    QCheckBox *checkBoxWaitForRemoval;
    QLabel *labelWaitPos;
    QSpinBox *spinBoxWaitPos;
    QLabel *labelPosUnit;
    QLabel *labelWaitTime;
    QSpinBox *spinBoxWaitTime;
    QLabel *labelTimeUnit;
    QGroupBox *groupBoxRejectCard;
    QComboBox *comboBoxRejectCard;
    QPushButton *btnReset2;

    QWidget *pageRange;
    QGroupBox *groupBoxPrintRange;
    QRadioButton *radioButtonSingle;
    QRadioButton *radioButtonMultiple;
    QSpinBox *spinBoxMultiple;
    QGroupBox *groupBoxDatabase;
    QRadioButton *radioButtonDbPrintCurrent;
    QRadioButton *radioButtonDbPrintAll;
    QRadioButton *radioButtonDbPrintSelected;
    QRadioButton *radioButtonDbPrintRange;
    QSpinBox *spinBoxDbRangeMin;
    QLabel *label;
    QSpinBox *spinBoxDbRangeMax;
    QCheckBox *checkBoxDbKeepPosition;
    QLabel *labelDbPrintFallback;

    QWidget *pageColor;
    // Eight labels for seven spin boxes: the eighth label sits beside the gamma box.
    std::array<QLabel *, 8> labelColor;
    std::array<QSpinBox *, 7> spinBoxColor;
    QDoubleSpinBox *doubleSpinBoxGamma;
    QCheckBox *checkBoxGrayMode;
    QPushButton *btnReset4;

    QWidget *pageEnergy;
    QGroupBox *groupBoxEnergyFront;
    QGroupBox *groupBoxEnergyBack;
    QGroupBox *groupBoxRewrite;
    // Eight row labels for ten spin boxes. Spin boxes 8 and 9 (Energy9 and Energy10) sit in the
    // rewrite group with their own Write and Erase labels.
    std::array<QLabel *, 8> labelEnergy;
    QLabel *labelEnergyErase;
    QLabel *labelEnergyWrite;
    std::array<QSpinBox *, 10> spinBoxEnergy;
    QPushButton *btnReset5;
};

namespace {

template <typename W>
W *make(QWidget *parent, const QString &name)
{
    // Giving the widget a parent hands its deletion to Qt. The object name identifies it, and
    // arrangeLayout renames the tab widget.
    auto *w = new W(parent);
    w->setObjectName(name);
    return w;
}

QSpinBox *spinBox(QWidget *parent, const QString &name, int min, int max, int value = 0)
{
    auto *box = make<QSpinBox>(parent, name);
    // The range is set before the value, so an initial value outside the range is clamped into it.
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

} // namespace

PrintOptionDlg::PrintOptionDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Form)
{
    // The widgets must exist before the font loop and the combo box fill below.
    buildForm();

    // Each direct child takes the UI font's family.
    const QString family = AppSettings::uiFontFamily();
    // Only direct children are changed here; Qt passes a widget's font on to its own children that
    // set none.
    for (QObject *child : children()) {
        if (auto *w = qobject_cast<QWidget *>(child)) {
            QFont f = w->font();
            f.setFamily(family);
            w->setFont(f);
        }
    }

    m_bAccepted = false;
    QStringList names;
    QStringList drivers;
    // The two lists run in parallel: each printer's driver name becomes its item data, which later
    // decides whether a printer counts as usable.
    enumSupportedPrinters(&names, &drivers);
    for (int i = 0; i < names.size(); ++i)
        ui->comboBoxPrinter->addItem(names[i], drivers[i]);
    if (ui->comboBoxPrinter->count() > 0)
        ui->comboBoxPrinter->setCurrentIndex(0);

    // Hidden from the start. queryPrinterCapabilities shows the erase box and rewrite group for a
    // rewritable printer, the resolution handler shows the 1200 box, and recordToWidgets shows the
    // fallback note when it applies.
    ui->groupBoxRejectCard->hide();
    ui->checkBoxDoContactEncoding->hide();
    ui->checkBoxDoContactlessEncoding->hide();
    ui->checkBoxDbKeepPosition->hide();
    ui->pushButtonSave->hide();
    ui->pushButtonPrinterPreference->hide();
    ui->checkBoxEraseFirst->hide();
    ui->groupBoxRewrite->hide();
    ui->groupBoxCardOp->hide();
    ui->checkBoxResolution1200->hide();
    ui->labelDbPrintFallback->hide();
    // A range the operator picks here is their choice from now on.
    for (QRadioButton *mode : {ui->radioButtonDbPrintCurrent, ui->radioButtonDbPrintAll,
                               ui->radioButtonDbPrintSelected, ui->radioButtonDbPrintRange}) {
        connect(mode, &QRadioButton::toggled, this, [this](bool on) {
            // m_bLoading is true while recordToWidgets sets these buttons, so only a toggle by the
            // operator marks the range as chosen. widgetsToRecord reads the mark.
            if (on && !m_bLoading)
                m_bRangeChosen = true;
        });
    }

    // Texts come first so the layout measures translated captions. Print starts disabled until a
    // printer's capabilities are read.
    retranslateTexts();
    arrangeLayout();
    updatePrintButton();
}

PrintOptionDlg::~PrintOptionDlg()
{
    // Only the struct is freed; the widgets it points to belong to the dialog.
    delete ui;
}

// Creates each widget under its parent with its starting value, puts the five pages into the tab
// widget and connects the handlers. Texts and positions come later, from retranslateTexts and
// arrangeLayout.
void PrintOptionDlg::buildForm()
{
    setModal(true);
    resize(584, 536);
    Form &f = *ui;

    f.labelPrinterNameTag = make<QLabel>(this, QStringLiteral("labelPrinterNameTag"));
    f.comboBoxPrinter = make<QComboBox>(this, QStringLiteral("comboBoxPrinter"));
    f.pushButtonPrint = make<QPushButton>(this, QStringLiteral("pushButtonPrint"));
    f.pushButtonCancel = make<QPushButton>(this, QStringLiteral("pushButtonCancel"));
    f.pushButtonPrinterPreference = make<QPushButton>(this, QStringLiteral("pushButtonPrinterPreference"));
    f.pushButtonSave = make<QPushButton>(this, QStringLiteral("pushButtonSave"));
    f.tabWidget = make<QTabWidget>(this, QStringLiteral("tabWidget"));
    f.groupBoxCardOp = make<QGroupBox>(this, QStringLiteral("groupBoxCardOp"));
    f.checkBoxDoPrint = make<QCheckBox>(f.groupBoxCardOp, QStringLiteral("checkBoxDoPrint"));
    f.checkBoxDoPrint->setChecked(true);
    f.checkBoxDoMagEncoding = make<QCheckBox>(f.groupBoxCardOp, QStringLiteral("checkBoxDoMagEncoding"));
    f.checkBoxDoContactEncoding = make<QCheckBox>(f.groupBoxCardOp, QStringLiteral("checkBoxDoContactEncoding"));
    f.checkBoxDoContactlessEncoding =
        make<QCheckBox>(f.groupBoxCardOp, QStringLiteral("checkBoxDoContactlessEncoding"));

    // Print options.
    f.pageOption = make<QWidget>(f.tabWidget, QStringLiteral("tabPrintOption"));
    QWidget *p = f.pageOption;
    f.groupBoxRibbonType = make<QGroupBox>(p, QStringLiteral("groupBoxRibbonType"));
    f.checkBoxAutoDetectRibbon = make<QCheckBox>(f.groupBoxRibbonType, QStringLiteral("checkBoxAutoDetectRibbon"));
    f.comboBoxRibbonType = make<QComboBox>(f.groupBoxRibbonType, QStringLiteral("comboBoxRibbonType"));
    f.comboBoxRibbonType->setMaxVisibleItems(20);
    f.checkBoxEraseFirst = make<QCheckBox>(p, QStringLiteral("checkBoxEraseFirst"));
    f.groupBoxFrontSide = make<QGroupBox>(p, QStringLiteral("groupBoxFrontSide"));
    // Checkable group boxes carry the PrintFrontSide and PrintBackSide flags, and Qt disables a
    // box's contents while it is unchecked.
    f.groupBoxFrontSide->setCheckable(true);
    f.groupBoxFrontSide->setChecked(true);
    f.comboBoxPrintPanelFront = make<QComboBox>(f.groupBoxFrontSide, QStringLiteral("comboBoxPrintPanelFront"));
    f.checkBoxRotate180front = make<QCheckBox>(f.groupBoxFrontSide, QStringLiteral("checkBoxRotate180front"));
    f.checkBoxMirrorFront = make<QCheckBox>(f.groupBoxFrontSide, QStringLiteral("checkBoxMirrorFront"));
    f.groupBoxBackSide = make<QGroupBox>(p, QStringLiteral("groupBoxBackSide"));
    f.groupBoxBackSide->setCheckable(true);
    f.groupBoxBackSide->setChecked(false);
    f.comboBoxPrintPanelBack = make<QComboBox>(f.groupBoxBackSide, QStringLiteral("comboBoxPrintPanelBack"));
    f.checkBoxRotate180back = make<QCheckBox>(f.groupBoxBackSide, QStringLiteral("checkBoxRotate180back"));
    f.checkBoxMirrorBack = make<QCheckBox>(f.groupBoxBackSide, QStringLiteral("checkBoxMirrorBack"));
    f.groupBoxCopies = make<QGroupBox>(p, QStringLiteral("groupBoxCopies"));
    // Copies run from 1 to 999 and start at 1.
    f.spinBoxCopies = spinBox(f.groupBoxCopies, QStringLiteral("spinBoxCopies"), 1, 999, 1);
    f.groupBoxResolution = make<QGroupBox>(p, QStringLiteral("groupBoxResolution"));
    f.comboBoxResolution = make<QComboBox>(f.groupBoxResolution, QStringLiteral("comboBoxResolution"));
    f.checkBoxResolution1200 = make<QCheckBox>(f.groupBoxResolution, QStringLiteral("checkBoxResolution1200"));
    // This caption is not translated, unlike the texts set in retranslateTexts.
    f.checkBoxResolution1200->setText(QStringLiteral("300 x 1200 DPI"));
    f.btnReset1 = make<QPushButton>(p, QStringLiteral("btnReset1"));

    // Card in/out.
    f.pageCardInOut = make<QWidget>(f.tabWidget, QStringLiteral("tabCardInOut"));
    p = f.pageCardInOut;
    f.checkBoxUseDeviceDefaultCardInOut = make<QCheckBox>(p, QStringLiteral("checkBoxUseDeviceDefaultCardInOut"));
    f.groupBox_2 = make<QGroupBox>(p, QStringLiteral("groupBox_2"));
    f.comboBoxFeedCard = make<QComboBox>(f.groupBox_2, QStringLiteral("comboBoxFeedCard"));
    f.groupBox_3 = make<QGroupBox>(p, QStringLiteral("groupBox_3"));
    f.comboBoxEjectCard = make<QComboBox>(f.groupBox_3, QStringLiteral("comboBoxEjectCard"));
    f.checkBoxWaitForRemoval = make<QCheckBox>(f.groupBox_3, QStringLiteral("checkBoxWaitForRemoval"));
    f.labelWaitPos = make<QLabel>(f.groupBox_3, QStringLiteral("labelWaitPos"));
    // The wait position runs from 0 to 80 mm.
    f.spinBoxWaitPos = spinBox(f.groupBox_3, QStringLiteral("spinBoxWaitPos"), 0, 80);
    f.labelPosUnit = make<QLabel>(f.groupBox_3, QStringLiteral("labelPosUnit"));
    f.labelWaitTime = make<QLabel>(f.groupBox_3, QStringLiteral("labelWaitTime"));
    // The wait time is counted in 500 ms steps, so the limit of 0xFFFF steps is about 32768
    // seconds.
    f.spinBoxWaitTime = spinBox(f.groupBox_3, QStringLiteral("spinBoxWaitTime"), 0, kMaxWaitTime);
    f.labelTimeUnit = make<QLabel>(f.groupBox_3, QStringLiteral("labelTimeUnit"));
    f.groupBoxRejectCard = make<QGroupBox>(p, QStringLiteral("groupBoxRejectCard"));
    f.comboBoxRejectCard = make<QComboBox>(f.groupBoxRejectCard, QStringLiteral("comboBoxRejectCard"));
    f.btnReset2 = make<QPushButton>(p, QStringLiteral("btnReset2"));

    // Print range.
    f.pageRange = make<QWidget>(f.tabWidget, QStringLiteral("tabPrintRange"));
    p = f.pageRange;
    f.groupBoxPrintRange = make<QGroupBox>(p, QStringLiteral("groupBoxPrintRange"));
    f.radioButtonSingle = make<QRadioButton>(f.groupBoxPrintRange, QStringLiteral("radioButtonSingle"));
    f.radioButtonMultiple = make<QRadioButton>(f.groupBoxPrintRange, QStringLiteral("radioButtonMultiple"));
    // Multiple always means at least two cards, up to 1000.
    f.spinBoxMultiple = spinBox(f.groupBoxPrintRange, QStringLiteral("spinBoxMultiple"), 2, 1000, 2);
    f.groupBoxDatabase = make<QGroupBox>(p, QStringLiteral("groupBoxDatabase"));
    // Stays disabled until recordToWidgets finds a job that uses the database.
    f.groupBoxDatabase->setEnabled(false);
    f.radioButtonDbPrintCurrent = make<QRadioButton>(f.groupBoxDatabase, QStringLiteral("radioButtonDbPrintCurrent"));
    f.radioButtonDbPrintAll = make<QRadioButton>(f.groupBoxDatabase, QStringLiteral("radioButtonDbPrintAll"));
    f.radioButtonDbPrintSelected =
        make<QRadioButton>(f.groupBoxDatabase, QStringLiteral("radioButtonDbPrintSelected"));
    f.radioButtonDbPrintRange = make<QRadioButton>(f.groupBoxDatabase, QStringLiteral("radioButtonDbPrintRange"));
    // The range boxes count rows from 1, while the record counts them from 0. recordToWidgets
    // lowers both maxima to the job's last row.
    f.spinBoxDbRangeMin = spinBox(f.groupBoxDatabase, QStringLiteral("spinBoxDbRangeMin"), 1, 1000000, 1);
    f.label = make<QLabel>(f.groupBoxDatabase, QStringLiteral("label"));
    // The end box cannot go below 2, so a range end taken from it is always row 1 or later.
    f.spinBoxDbRangeMax = spinBox(f.groupBoxDatabase, QStringLiteral("spinBoxDbRangeMax"), 2, 1000000, 2);
    f.checkBoxDbKeepPosition = make<QCheckBox>(f.groupBoxDatabase, QStringLiteral("checkBoxDbKeepPosition"));
    f.labelDbPrintFallback = make<QLabel>(f.groupBoxDatabase, QStringLiteral("labelDbPrintFallback"));
    f.labelDbPrintFallback->setWordWrap(true);

    // Image colour.
    f.pageColor = make<QWidget>(f.tabWidget, QStringLiteral("tabImageColor"));
    p = f.pageColor;
    for (int i = 0; i < 8; ++i) {
        f.labelColor[size_t(i)] = make<QLabel>(p, QStringLiteral("labelColor%1").arg(i + 1));
        f.labelColor[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int i = 0; i < 7; ++i) {
        // Sharpness (index 2) runs from 0 to 100 with 50 as its neutral value. The other six run
        // from -100 to 100 around 0, the same values btnReset4 restores.
        const bool sharpness = i == 2;
        f.spinBoxColor[size_t(i)] = spinBox(p, QStringLiteral("spinBoxColor%1").arg(i + 1), sharpness ? 0 : -100,
                                            100, sharpness ? 50 : 0);
    }
    f.doubleSpinBoxGamma = make<QDoubleSpinBox>(p, QStringLiteral("doubleSpinBoxGamma"));
    // 0.10 to 9.99 in steps of 0.01. Multiplied by 100 in the configuration block, this gives 10
    // to 999.
    f.doubleSpinBoxGamma->setRange(0.10, 9.99);
    f.doubleSpinBoxGamma->setSingleStep(0.01);
    f.doubleSpinBoxGamma->setDecimals(2);
    f.doubleSpinBoxGamma->setValue(1.0);
    f.checkBoxGrayMode = make<QCheckBox>(p, QStringLiteral("checkBoxGrayMode"));
    f.btnReset4 = make<QPushButton>(p, QStringLiteral("btnReset4"));

    // Heating energy.
    f.pageEnergy = make<QWidget>(f.tabWidget, QStringLiteral("tabHeatingEnergy"));
    p = f.pageEnergy;
    f.groupBoxEnergyFront = make<QGroupBox>(p, QStringLiteral("groupBoxEnergyFront"));
    f.groupBoxEnergyBack = make<QGroupBox>(p, QStringLiteral("groupBoxEnergyBack"));
    f.groupBoxRewrite = make<QGroupBox>(p, QStringLiteral("groupBoxRewrite"));
    // These row captions are set once and not translated.
    static const char *const rows[] = {"YMC:", "K:", "O:", "Resin K:"};
    for (int i = 0; i < 8; ++i) {
        // Labels 0-3 go to the front group and 4-7 to the back group. Both use the same four
        // captions through i % 4.
        QGroupBox *group = i < 4 ? f.groupBoxEnergyFront : f.groupBoxEnergyBack;
        const QString name = i == 0 ? QStringLiteral("labelEnergyFront") : QStringLiteral("labelEnergyFront_%1").arg(i + 1);
        f.labelEnergy[size_t(i)] = make<QLabel>(group, name);
        f.labelEnergy[size_t(i)]->setText(QLatin1String(rows[i % 4]));
        f.labelEnergy[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int i = 0; i < 10; ++i) {
        // Boxes 0-3 are front, 4-7 back and 8-9 rewrite. The -127 to 127 range fits the single
        // signed byte each energy takes in the configuration block.
        QGroupBox *group = i < 4 ? f.groupBoxEnergyFront : i < 8 ? f.groupBoxEnergyBack : f.groupBoxRewrite;
        f.spinBoxEnergy[size_t(i)] = spinBox(group, QStringLiteral("spinBoxEnergy%1").arg(i + 1), -127, 127);
    }
    f.labelEnergyErase = make<QLabel>(f.groupBoxRewrite, QStringLiteral("labelEnergyErase"));
    f.labelEnergyWrite = make<QLabel>(f.groupBoxRewrite, QStringLiteral("labelEnergyWrite"));
    f.btnReset5 = make<QPushButton>(p, QStringLiteral("btnReset5"));

    // The order of the pages fixes the tab indexes 0-4 that retranslateTexts captions.
    for (QWidget *page : {f.pageOption, f.pageCardInOut, f.pageRange, f.pageColor, f.pageEnergy})
        f.tabWidget->addTab(page, QString());
    f.tabWidget->setCurrentIndex(0);

    connect(f.comboBoxPrinter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintOptionDlg::on_comboBoxPrinter_currentIndexChanged);
    connect(f.pushButtonPrinterPreference, &QPushButton::clicked, this,
            &PrintOptionDlg::on_pushButtonPrinterPreference_clicked);
    connect(f.pushButtonCancel, &QPushButton::clicked, this, &PrintOptionDlg::on_pushButtonCancel_clicked);
    connect(f.pushButtonPrint, &QPushButton::clicked, this, &PrintOptionDlg::on_pushButtonPrint_clicked);
    connect(f.checkBoxAutoDetectRibbon, &QCheckBox::clicked, this, &PrintOptionDlg::on_checkBoxAutoDetectRibbon_clicked);
    connect(f.checkBoxUseDeviceDefaultCardInOut, &QCheckBox::clicked, this,
            &PrintOptionDlg::on_checkBoxUseDeviceDefaultCardInOut_clicked);
    connect(f.comboBoxEjectCard, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintOptionDlg::on_comboBoxEjectCard_currentIndexChanged);
    // This handler receives the ribbon's text, not its index, because it compares ribbon names.
    connect(f.comboBoxRibbonType, &QComboBox::currentTextChanged, this,
            &PrintOptionDlg::on_comboBoxRibbonType_currentIndexChanged);
    connect(f.comboBoxResolution, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintOptionDlg::on_comboBoxResolution_currentIndexChanged);
    connect(f.checkBoxWaitForRemoval, &QCheckBox::clicked, this, &PrintOptionDlg::on_checkBoxWaitForRemoval_clicked);
    connect(f.btnReset1, &QPushButton::clicked, this, &PrintOptionDlg::on_btnReset1_clicked);
    connect(f.btnReset2, &QPushButton::clicked, this, &PrintOptionDlg::on_btnReset2_clicked);
    connect(f.btnReset4, &QPushButton::clicked, this, &PrintOptionDlg::on_btnReset4_clicked);
    connect(f.btnReset5, &QPushButton::clicked, this, &PrintOptionDlg::on_btnReset5_clicked);
}

// Sets every visible caption through tr_. The resolution entries are refilled, and the other lists
// are filled from the printer catalog elsewhere.
void PrintOptionDlg::retranslateTexts()
{
    Form &f = *ui;
    setWindowTitle(tr_("Printer Setting"));
    f.labelPrinterNameTag->setText(tr_("Printer name:"));
    f.pushButtonPrint->setText(tr_("Print"));
    f.pushButtonCancel->setText(tr_("Cancel"));
    f.pushButtonPrinterPreference->setText(tr_("Printer preference"));
    f.pushButtonSave->setText(tr_("Save"));
    f.groupBoxCardOp->setTitle(tr_("Card making operations"));
    f.checkBoxDoPrint->setText(tr_("Print"));
    f.checkBoxDoMagEncoding->setText(tr_("Magnetic encoding"));
    f.checkBoxDoContactEncoding->setText(tr_("Contact encoding"));
    f.checkBoxDoContactlessEncoding->setText(tr_("Contactless encoding"));

    f.tabWidget->setTabText(0, tr_("Print Option"));
    f.tabWidget->setTabText(1, tr_("Card In/out"));
    f.tabWidget->setTabText(2, tr_("Print range"));
    f.tabWidget->setTabText(3, tr_("Image Color"));
    f.tabWidget->setTabText(4, tr_("Heating Energy"));

    f.groupBoxRibbonType->setTitle(tr_("Ribbon Type:"));
    f.checkBoxAutoDetectRibbon->setText(tr_("Automatically detect the installed ribbon for every print job."));
    f.checkBoxEraseFirst->setText(tr_("Erase first"));
    f.groupBoxFrontSide->setTitle(tr_("Print front side"));
    f.checkBoxRotate180front->setText(tr_("Rotate 180"));
    f.checkBoxMirrorFront->setText(tr_("Mirror"));
    f.groupBoxBackSide->setTitle(tr_("Print back side"));
    f.checkBoxRotate180back->setText(tr_("Rotate 180"));
    f.checkBoxMirrorBack->setText(tr_("Mirror"));
    f.groupBoxCopies->setTitle(tr_("Copies:"));
    f.groupBoxResolution->setTitle(tr_("Resolution:"));
    {
        // The blocker keeps clearing and refilling from calling the resolution handler, which
        // would otherwise switch the 1200 box.
        const QSignalBlocker blocker(f.comboBoxResolution);
        f.comboBoxResolution->clear();
        f.comboBoxResolution->addItems({QStringLiteral("300 x 300 DPI"), QStringLiteral("300 x 600 DPI")});
    }
    for (QPushButton *reset : {f.btnReset1, f.btnReset2, f.btnReset4, f.btnReset5})
        reset->setText(tr_("Reset"));

    f.checkBoxUseDeviceDefaultCardInOut->setText(tr_("Use the incoming and outgoing card presets in the device"));
    f.groupBox_2->setTitle(tr_("Feed card:"));
    f.groupBox_3->setTitle(tr_("Eject card:"));
    f.checkBoxWaitForRemoval->setText(tr_("Wait for removal"));
    f.labelWaitPos->setText(tr_("Waiting card position:"));
    f.labelPosUnit->setText(tr_("mm"));
    f.labelWaitTime->setText(tr_("Waiting card time:"));
    f.labelTimeUnit->setText(tr_("x 500ms"));
    f.groupBoxRejectCard->setTitle(tr_("Reject card:"));

    f.groupBoxPrintRange->setTitle(tr_("Print range"));
    f.radioButtonSingle->setText(tr_("Single"));
    f.radioButtonMultiple->setText(tr_("Multiple"));
    f.groupBoxDatabase->setTitle(tr_("Database"));
    f.radioButtonDbPrintCurrent->setText(tr_("Print current"));
    f.radioButtonDbPrintAll->setText(tr_("Print all"));
    f.radioButtonDbPrintSelected->setText(tr_("Print selected"));
    f.radioButtonDbPrintRange->setText(tr_("Print from"));
    f.label->setText(tr_("to"));
    f.checkBoxDbKeepPosition->setText(tr_("Keep database position"));
    f.labelDbPrintFallback->setText(tr_("No record the table shows is ticked: this print takes Print current. "
                                        "Print selected stays your choice for the next print."));

    // QT_TR_NOOP only marks these names; the translation happens in the loop below.
    static const char *const colours[] = {QT_TR_NOOP("Brightness"),      QT_TR_NOOP("Contrast"),     QT_TR_NOOP("Sharpness"),  QT_TR_NOOP("Yellow Balance"),
                                          QT_TR_NOOP("Magenta Balance"), QT_TR_NOOP("Cyan Balance"), QT_TR_NOOP("Saturation"), QT_TR_NOOP("Gamma")};
    for (int i = 0; i < 8; ++i)
        f.labelColor[size_t(i)]->setText(tr_(colours[i]));
    f.checkBoxGrayMode->setText(tr_("Print color pixels by gray mode"));

    f.groupBoxEnergyFront->setTitle(tr_("Front side"));
    f.groupBoxEnergyBack->setTitle(tr_("Back side"));
    f.groupBoxRewrite->setTitle(tr_("Rewrite"));
    f.labelEnergyErase->setText(tr_("Erase"));
    f.labelEnergyWrite->setText(tr_("Write"));
}

// The dialog and the first three pages use layouts. The colour and energy pages use fixed pixel
// positions.
void PrintOptionDlg::arrangeLayout()
{
    Form &f = *ui;
    // Renamed after buildForm, so a lookup by these object names finds the tab widget and its bar
    // only under the new names.
    f.tabWidget->setObjectName(QStringLiteral("PrinterOptionTab"));
    f.tabWidget->tabBar()->setObjectName(QStringLiteral("PrinterOptionTabBar"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(f.labelPrinterNameTag, 0, 0, 1, 2);
    grid->setRowMinimumHeight(0, 20);
    f.comboBoxPrinter->setMinimumSize(250, 30);
    grid->addWidget(f.comboBoxPrinter, 1, 0, 1, 2);
    grid->setRowMinimumHeight(1, 30);
    grid->setRowMinimumHeight(2, 10);
    // Every tab's caption shows at once, in any language: the dialog is as
    // wide as its tabs (at least 500), none is pushed behind scroll buttons.
    f.tabWidget->setMinimumHeight(400);
    f.tabWidget->setUsesScrollButtons(false);
    f.tabWidget->tabBar()->setElideMode(Qt::ElideNone);
    // The tabs span rows 3-8 and columns 0-3. Print sits under column 0 and Cancel under column 3.
    grid->addWidget(f.tabWidget, 3, 0, 6, 4);
    grid->setRowMinimumHeight(9, 10);
    f.pushButtonPrint->setMinimumHeight(50);
    f.pushButtonCancel->setMinimumHeight(50);
    grid->addWidget(f.pushButtonPrint, 10, 0);
    grid->addWidget(f.pushButtonCancel, 10, 3);
    grid->setRowMinimumHeight(10, 30);

    for (QPushButton *reset : {f.btnReset1, f.btnReset2, f.btnReset4, f.btnReset5})
        reset->setMinimumSize(120, 40);

    // Print options.
    auto *ribbon = new QVBoxLayout(f.groupBoxRibbonType);
    ribbon->addWidget(f.checkBoxAutoDetectRibbon);
    ribbon->addWidget(f.comboBoxRibbonType);
    f.groupBoxRibbonType->setMinimumSize(450, 50);
    // Both sides share one layout routine, and front picks which side's three widgets go in.
    for (QGroupBox *side : {f.groupBoxFrontSide, f.groupBoxBackSide}) {
        auto *box = new QVBoxLayout(side);
        const bool front = side == f.groupBoxFrontSide;
        box->addWidget(front ? f.comboBoxPrintPanelFront : f.comboBoxPrintPanelBack);
        box->addWidget(front ? f.checkBoxRotate180front : f.checkBoxRotate180back);
        box->addWidget(front ? f.checkBoxMirrorFront : f.checkBoxMirrorBack);
    }
    (new QVBoxLayout(f.groupBoxCopies))->addWidget(f.spinBoxCopies);
    auto *resolution = new QVBoxLayout(f.groupBoxResolution);
    resolution->addWidget(f.comboBoxResolution);
    resolution->addWidget(f.checkBoxResolution1200);
    auto *option = new QGridLayout(f.pageOption);
    option->addWidget(f.groupBoxRibbonType, 0, 0, 1, 3);
    option->addWidget(f.checkBoxEraseFirst, 1, 0, 1, 3);
    option->addWidget(f.groupBoxFrontSide, 2, 0, 2, 1);
    option->addWidget(f.groupBoxBackSide, 2, 1, 2, 1);
    option->addWidget(f.groupBoxCopies, 2, 2);
    option->addWidget(f.groupBoxResolution, 3, 2);
    option->addWidget(f.btnReset1, 4, 0, 1, 3, Qt::AlignHCenter);

    // Card in/out.
    (new QVBoxLayout(f.groupBox_2))->addWidget(f.comboBoxFeedCard);
    auto *eject = new QGridLayout(f.groupBox_3);
    eject->addWidget(f.comboBoxEjectCard, 0, 0, 1, 3);
    eject->addWidget(f.checkBoxWaitForRemoval, 1, 0, 1, 3);
    f.labelWaitPos->setMinimumSize(200, 25);
    f.labelWaitTime->setMinimumSize(200, 25);
    f.spinBoxWaitPos->setMinimumSize(60, 25);
    f.spinBoxWaitTime->setMinimumSize(60, 25);
    eject->addWidget(f.labelWaitPos, 2, 0);
    eject->addWidget(f.spinBoxWaitPos, 2, 1);
    eject->addWidget(f.labelPosUnit, 2, 2);
    eject->addWidget(f.labelWaitTime, 3, 0);
    eject->addWidget(f.spinBoxWaitTime, 3, 1);
    eject->addWidget(f.labelTimeUnit, 3, 2);
    (new QVBoxLayout(f.groupBoxRejectCard))->addWidget(f.comboBoxRejectCard);
    auto *inOut = new QVBoxLayout(f.pageCardInOut);
    inOut->addWidget(f.checkBoxUseDeviceDefaultCardInOut);
    for (QGroupBox *g : {f.groupBox_2, f.groupBox_3, f.groupBoxRejectCard}) {
        g->setMinimumSize(400, 40);
        inOut->addWidget(g);
    }
    inOut->addStretch();
    inOut->addWidget(f.btnReset2, 0, Qt::AlignHCenter);

    // Print range.
    auto *counter = new QGridLayout(f.groupBoxPrintRange);
    counter->addWidget(f.radioButtonSingle, 0, 0);
    counter->addWidget(f.radioButtonMultiple, 1, 0);
    counter->addWidget(f.spinBoxMultiple, 1, 1);
    auto *db = new QGridLayout(f.groupBoxDatabase);
    db->addWidget(f.radioButtonDbPrintCurrent, 0, 0, 1, 4);
    db->addWidget(f.radioButtonDbPrintAll, 1, 0, 1, 4);
    db->addWidget(f.radioButtonDbPrintSelected, 2, 0, 1, 4);
    db->addWidget(f.radioButtonDbPrintRange, 3, 0);
    db->addWidget(f.spinBoxDbRangeMin, 3, 1);
    db->addWidget(f.label, 3, 2);
    db->addWidget(f.spinBoxDbRangeMax, 3, 3);
    db->addWidget(f.checkBoxDbKeepPosition, 4, 0, 1, 4);
    db->addWidget(f.labelDbPrintFallback, 5, 0, 1, 4);
    auto *range = new QHBoxLayout(f.pageRange);
    range->addWidget(f.groupBoxPrintRange);
    range->addWidget(f.groupBoxDatabase);

    // Image colour and heating energy keep fixed positions.
    for (int i = 0; i < 8; ++i) {
        const int y = 30 + 30 * i;
        f.labelColor[size_t(i)]->setGeometry(50, y, 141, 21);
        // The first seven rows hold the colour spin boxes and the eighth holds the gamma box.
        QWidget *value = i < 7 ? static_cast<QWidget *>(f.spinBoxColor[size_t(i)]) : f.doubleSpinBoxGamma;
        value->setGeometry(200, y, 81, 22);
    }
    f.checkBoxGrayMode->setGeometry(110, 280, 371, 16);
    f.btnReset4->setGeometry(180, 310, 120, 40);
    f.groupBoxEnergyFront->setGeometry(20, 20, 201, 171);
    f.groupBoxEnergyBack->setGeometry(250, 20, 201, 171);
    for (int i = 0; i < 8; ++i) {
        // Back-side rows restart at y = 30 inside their own group: i = 5 gives 30 + 30 × 1 = 60.
        const int y = 30 + 30 * (i % 4);
        f.labelEnergy[size_t(i)]->setGeometry(20, y, 81, 21);
        f.spinBoxEnergy[size_t(i)]->setGeometry(110, y, 71, 22);
    }
    f.groupBoxRewrite->setGeometry(20, 200, 431, 71);
    f.labelEnergyErase->setGeometry(20, 30, 81, 21);
    // Energy10 (index 9) sits beside Erase, and Energy9 (index 8) sits beside Write.
    f.spinBoxEnergy[9]->setGeometry(110, 30, 71, 22);
    f.labelEnergyWrite->setGeometry(250, 30, 81, 21);
    f.spinBoxEnergy[8]->setGeometry(340, 30, 71, 22);
    // Shares btnReset4's position, which is possible because the two buttons are on different
    // pages.
    f.btnReset5->setGeometry(180, 310, 120, 40);
}

// ---------------------------------------------------------------------------
// Loading and taking the job

void PrintOptionDlg::setPrintJob(const PrintOptionData *job)
{
    // With no job or no printers listed, nothing changes: m_job and the widgets keep what they
    // had.
    if (!job || ui->comboBoxPrinter->count() == 0)
        return;
    m_job = *job;
    int index = -1;
    // A job without a printer takes the first listed printer and its driver.
    if (m_job.printerName().isEmpty()) {
        index = 0;
        m_job.setPrinterName(ui->comboBoxPrinter->itemText(0));
        m_job.setDriverName(ui->comboBoxPrinter->itemData(0).toString());
    } else {
        // An exact, case-sensitive search. A name not in the list gives -1, which leaves no
        // printer selected.
        index = ui->comboBoxPrinter->findText(m_job.printerName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    {
        // The blocker stops the index change from running the handler by signal, and the handler
        // is then called once below. That also covers an index that did not change and so would
        // emit nothing.
        const QSignalBlocker blocker(ui->comboBoxPrinter);
        ui->comboBoxPrinter->setCurrentIndex(index);
    }
    // For a printer with a driver, this resets the capability fields and the wait position and
    // time in m_job from the printer, and rebuilds the lists. A -1 index gives an empty driver, so
    // the printer stays unknown and Print stays off.
    on_comboBoxPrinter_currentIndexChanged(index);
    // Runs after the lists are rebuilt, so the job's stored indexes select entries in the current
    // printer's lists.
    recordToWidgets();
}

void PrintOptionDlg::getPrintJob(PrintOptionData *job)
{
    // The record is refreshed from the widgets even when job is null, so m_job always reflects
    // what the dialog shows.
    widgetsToRecord();
    if (job)
        *job = m_job;
}

void PrintOptionDlg::recordToWidgets()
{
    Form &f = *ui;
    const PrintOptionData &j = m_job;
    // The rollback puts m_bLoading back to its old value however the function exits, so the radio
    // toggles below never count as the operator's choice.
    const QScopedValueRollback<bool> loading(m_bLoading, true);
    // Starts each load with no range chosen.
    m_bRangeChosen = false;
    f.spinBoxCopies->setValue(j.Copies);
    f.comboBoxResolution->setCurrentIndex(j.Resolution);
    f.checkBoxResolution1200->setVisible(j.Resolution != 0);
    f.checkBoxAutoDetectRibbon->setChecked(j.AutoDetectRibbon);
    f.comboBoxRibbonType->setCurrentIndex(j.RibbonType);
    f.comboBoxRibbonType->setEnabled(!j.AutoDetectRibbon);
    f.checkBoxEraseFirst->setChecked(j.EraseFirst);
    f.groupBoxFrontSide->setChecked(j.PrintFrontSide);
    f.checkBoxRotate180front->setChecked(j.FrontRotate180);
    f.checkBoxMirrorFront->setChecked(j.FrontMirror);
    f.comboBoxPrintPanelFront->setCurrentIndex(j.PrintPanelFront);
    f.groupBoxBackSide->setChecked(j.PrintBackSide);
    f.checkBoxRotate180back->setChecked(j.BackRotate180);
    f.checkBoxMirrorBack->setChecked(j.BackMirror);
    f.comboBoxPrintPanelBack->setCurrentIndex(j.PrintPanelBack);

    f.checkBoxUseDeviceDefaultCardInOut->setChecked(j.CardInOutByDev);
    f.comboBoxFeedCard->setCurrentIndex(j.FeedCard);
    f.comboBoxEjectCard->setCurrentIndex(j.EjectCard);
    f.comboBoxRejectCard->setCurrentIndex(j.RejectCard);
    f.checkBoxWaitForRemoval->setChecked(j.WaitForRemoval);
    f.spinBoxWaitPos->setValue(j.WaitPos);
    f.spinBoxWaitTime->setValue(j.WaitTime);
    // The feed, eject, reject and wait controls are editable only when the job does not use the
    // device's presets.
    const bool own = !j.CardInOutByDev;
    for (QWidget *w : {static_cast<QWidget *>(f.comboBoxFeedCard), static_cast<QWidget *>(f.comboBoxEjectCard),
                       static_cast<QWidget *>(f.comboBoxRejectCard), static_cast<QWidget *>(f.checkBoxWaitForRemoval)})
        w->setEnabled(own);
    f.spinBoxWaitPos->setEnabled(own);
    f.spinBoxWaitTime->setEnabled(own);

    if (j.UseDatabase) {
        f.groupBoxPrintRange->setEnabled(false);
        f.groupBoxPrintRange->hide();
        f.groupBoxDatabase->setEnabled(true);
        f.groupBoxDatabase->show();
        for (QRadioButton *r : {f.radioButtonDbPrintCurrent, f.radioButtonDbPrintAll, f.radioButtonDbPrintSelected,
                                f.radioButtonDbPrintRange}) {
            // An auto-exclusive radio button that is checked cannot be unchecked by
            // setChecked(false). Exclusivity is lifted to clear all four buttons, then restored.
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
        // Maxima are set before the values so that a value is not clamped by an older, smaller
        // maximum. For DbRangeMin 0 and DbRangeMax 9, both boxes cap at 10 and show 1 and 10.
        f.spinBoxDbRangeMin->setMaximum(j.DbRangeMax + 1);
        f.spinBoxDbRangeMax->setMaximum(j.DbRangeMax + 1);
        f.spinBoxDbRangeMin->setValue(j.DbRangeMin + 1);
        f.spinBoxDbRangeMax->setValue(j.DbRangeMax + 1);
        QRadioButton *const modes[] = {f.radioButtonDbPrintCurrent, f.radioButtonDbPrintAll,
                                       f.radioButtonDbPrintSelected, f.radioButtonDbPrintRange};
        // Print selected with nothing ticked: this dialog takes Print
        // current and says so; the choice stays Print selected.
        const int shown = j.printedRange();
        // A stored mode outside 0-3 leaves no database button checked.
        if (shown >= 0 && shown <= 3)
            modes[shown]->setChecked(true);
        f.checkBoxDbKeepPosition->setChecked(j.KeepDbPosition);
        // Print selected cannot be picked while no row is ticked.
        f.radioButtonDbPrintSelected->setEnabled(!j.NoCheckedRows);
        // The note shows only when printedRange differs from the choice: mode 2 with no ticked
        // rows, shown as Print current.
        f.labelDbPrintFallback->setVisible(shown != j.DbPrintMode);
    } else {
        f.groupBoxPrintRange->setEnabled(true);
        f.groupBoxPrintRange->show();
        f.groupBoxDatabase->setEnabled(false);
        f.groupBoxDatabase->hide();
        // Any CounterMode other than 0 shows as Multiple.
        f.spinBoxMultiple->setValue(j.CounterCounts);
        (j.CounterMode == 0 ? f.radioButtonSingle : f.radioButtonMultiple)->setChecked(true);
    }

    const int colours[] = {j.Brightness, j.Contrast, j.Sharpness, j.Yellow, j.Magenta, j.Cyan, j.Saturation};
    for (int i = 0; i < 7; ++i)
        f.spinBoxColor[size_t(i)]->setValue(colours[i]);
    // The gamma box clamps to 0.10-9.99, so a cleared record's 0.0 shows as 0.10 and is read back
    // as 0.10.
    f.doubleSpinBoxGamma->setValue(j.Gamma);
    f.checkBoxGrayMode->setChecked(j.GrayMode);
    for (int n = 1; n <= 10; ++n)
        f.spinBoxEnergy[size_t(n - 1)]->setValue(j.energy(n));
    f.checkBoxDoPrint->setChecked(j.DoPrint);
    f.checkBoxDoMagEncoding->setChecked(j.DoMagEncoding);
    f.checkBoxDoContactEncoding->setChecked(j.DoContactEncoding);
    f.checkBoxDoContactlessEncoding->setChecked(j.DoContactlessEncoding);
}

void PrintOptionDlg::widgetsToRecord()
{
    Form &f = *ui;
    PrintOptionData &j = m_job;
    // With no printer selected, both names are read back empty.
    j.setPrinterName(f.comboBoxPrinter->currentText());
    j.setDriverName(f.comboBoxPrinter->currentData().toString());
    j.Copies = f.spinBoxCopies->value();
    j.Resolution = f.comboBoxResolution->currentIndex();
    j.AutoDetectRibbon = f.checkBoxAutoDetectRibbon->isChecked();
    j.RibbonType = f.comboBoxRibbonType->currentIndex();
    j.EraseFirst = f.checkBoxEraseFirst->isChecked();
    j.PrintFrontSide = f.groupBoxFrontSide->isChecked();
    j.FrontRotate180 = f.checkBoxRotate180front->isChecked();
    j.FrontMirror = f.checkBoxMirrorFront->isChecked();
    j.PrintPanelFront = f.comboBoxPrintPanelFront->currentIndex();
    j.PrintBackSide = f.groupBoxBackSide->isChecked();
    j.BackRotate180 = f.checkBoxRotate180back->isChecked();
    j.BackMirror = f.checkBoxMirrorBack->isChecked();
    j.PrintPanelBack = f.comboBoxPrintPanelBack->currentIndex();
    j.CardInOutByDev = f.checkBoxUseDeviceDefaultCardInOut->isChecked();
    j.FeedCard = f.comboBoxFeedCard->currentIndex();
    j.EjectCard = f.comboBoxEjectCard->currentIndex();
    j.RejectCard = f.comboBoxRejectCard->currentIndex();
    // The wait applies only at an exit that offers it, whatever the box
    // kept from an earlier choice.
    j.WaitForRemoval =
        f.checkBoxWaitForRemoval->isChecked() && PrinterCatalog::waitOffered(j.PrinterType, j.EjectCard);
    j.WaitPos = f.spinBoxWaitPos->value();
    j.WaitTime = f.spinBoxWaitTime->value();

    if (j.UseDatabase) {
        QRadioButton *const modes[] = {f.radioButtonDbPrintCurrent, f.radioButtonDbPrintAll,
                                       f.radioButtonDbPrintSelected, f.radioButtonDbPrintRange};
        // The range the dialog fell back to is no choice of the operator's:
        // the one they made before stays, unless they pick one here.
        if (j.printedRange() == j.DbPrintMode || m_bRangeChosen) {
            for (int mode = 0; mode < 4; ++mode) {
                if (modes[mode]->isChecked())
                    j.DbPrintMode = mode;
            }
        }
        // Converted back to rows counted from 0: a box showing 5 stores row 4.
        j.DbRangeMin = f.spinBoxDbRangeMin->value() - 1;
        j.DbRangeMax = f.spinBoxDbRangeMax->value() - 1;
        j.KeepDbPosition = f.checkBoxDbKeepPosition->isChecked();
    } else {
        // With neither counter button checked, CounterMode keeps its previous value.
        if (f.radioButtonSingle->isChecked())
            j.CounterMode = 0;
        else if (f.radioButtonMultiple->isChecked())
            j.CounterMode = 1;
        j.CounterCounts = f.spinBoxMultiple->value();
    }

    int *const colours[] = {&j.Brightness, &j.Contrast, &j.Sharpness, &j.Yellow,
                            &j.Magenta,    &j.Cyan,     &j.Saturation};
    for (int i = 0; i < 7; ++i)
        *colours[i] = f.spinBoxColor[size_t(i)]->value();
    j.Gamma = f.doubleSpinBoxGamma->value();
    j.GrayMode = f.checkBoxGrayMode->isChecked();
    for (int n = 1; n <= 10; ++n)
        j.energy(n) = f.spinBoxEnergy[size_t(n - 1)]->value();
    j.DoPrint = f.checkBoxDoPrint->isChecked();
    j.DoMagEncoding = f.checkBoxDoMagEncoding->isChecked();
    j.DoContactEncoding = f.checkBoxDoContactEncoding->isChecked();
    j.DoContactlessEncoding = f.checkBoxDoContactlessEncoding->isChecked();
}

// ---------------------------------------------------------------------------
// The printer

void PrintOptionDlg::on_comboBoxPrinter_currentIndexChanged(int index)
{
    // For index -1, Qt returns an empty text and an invalid item data, so the driver is empty.
    const QString name = ui->comboBoxPrinter->itemText(index);
    const QString driver = ui->comboBoxPrinter->itemData(index).toString();
    // Print stays disabled until queryPrinterCapabilities succeeds for this printer.
    m_bPrinterKnown = false;
    // Without a driver, the record keeps its old names and the lists are not rebuilt.
    if (!driver.isEmpty()) {
        m_job.setPrinterName(name);
        m_job.setDriverName(driver);
        queryPrinterCapabilities();
        fillRibbonTypes();
        fillCardInOutPositions();
        // Back to the first tab, since the pages may now show other controls.
        ui->tabWidget->setCurrentIndex(0);
    }
    // Runs in every case, so a selection without a driver leaves Print disabled.
    updatePrintButton();
}

// Reads the printer's capabilities into m_job, resets the option widgets for that printer and
// loads its wait setting. fillRibbonTypes and fillCardInOutPositions then depend on the
// PrinterCaps and PrinterType set here.
void PrintOptionDlg::queryPrinterCapabilities()
{
    Form &f = *ui;
    // The printer calls take a UTF-16 name.
    const std::u16string printer = m_job.printerName().toStdU16String();
    char16_t buffer[256] = {};
    uint32_t failure = 0;
    // Each query answers with a number as text. ask clears the buffer first, so no text is left
    // over from a longer earlier answer. A failed query counts as 0 and keeps only the first
    // failure code for the message. A non-numeric answer also becomes 0.
    auto ask = [&](uint32_t id) {
        std::fill(std::begin(buffer), std::end(buffer), char16_t(0));
        const uint32_t code = HVX_PR_GetPrinterInfoW(printer.c_str(), id, buffer);
        if (code != 0) {
            if (!failure)
                failure = code;
            return 0;
        }
        return PrintOptionData::nameText(buffer).toInt();
    };
    m_job.PrinterCaps = ask(HVX_INFO_CAPABILITIES);
    m_job.PrinterType = ask(HVX_INFO_TYPE);
    m_job.ResolutionChoice = ask(HVX_INFO_RESOLUTION);
    // Known only when all three queries succeeded.
    m_bPrinterKnown = failure == 0;
    if (failure) {
        // Printing with guessed capabilities would send the wrong sides and
        // positions: the operator is told and Print stays off.
        ErrorMsg::showError(this, failure, m_job.printerName(), true);
    }

    // A new printer starts at 300 x 300 with the back side off and ribbon auto-detect on.
    f.comboBoxResolution->setCurrentIndex(0);
    // Resolution is offered only when the printer reports choice 1.
    f.groupBoxResolution->setVisible(m_job.ResolutionChoice == 1);
    f.groupBoxBackSide->setChecked(false);
    f.groupBoxBackSide->setVisible(true);
    // Caps bit 0 means both sides in one call, and bit 1 means rewritable.
    const bool oneCall = m_job.PrinterCaps & 1;
    f.checkBoxAutoDetectRibbon->setChecked(true);
    const bool rewritable = m_job.PrinterCaps & 2;
    f.groupBoxRibbonType->setVisible(!rewritable);
    f.groupBoxEnergyFront->setVisible(!rewritable);
    // Back energies appear only for a printer that is not rewritable and prints both sides in one
    // call.
    f.groupBoxEnergyBack->setVisible(!rewritable && oneCall);
    f.checkBoxEraseFirst->setVisible(rewritable);
    f.groupBoxRewrite->setVisible(rewritable);

    uint32_t wait = 0;
    // A failed read leaves position and time at 0.
    if (HVX_PR_GetPrinterConfigW(printer.c_str(), HVX_CONFIG_WAIT_BACK, &wait) != 0)
        wait = 0;
    // Position is the high 16 bits and time the low 16. Example: 0x0014000A is 20 mm and 10 × 500
    // ms, which is 5 s.
    m_job.WaitPos = int(wait >> 16);
    m_job.WaitTime = int(wait & 0xFFFF);
    f.spinBoxWaitPos->setValue(m_job.WaitPos);
    f.spinBoxWaitTime->setValue(m_job.WaitTime);
}

// Refills the ribbon list from the catalog for the printer's caps, resets the panel lists to that
// caps' defaults and turns auto-detect back on.
void PrintOptionDlg::fillRibbonTypes()
{
    Form &f = *ui;
    f.comboBoxRibbonType->clear();
    for (const PrinterCatalog::Entry &e : PrinterCatalog::ribbonTypes(m_job.PrinterCaps))
        f.comboBoxRibbonType->addItem(tr_(e.text));
    f.checkBoxAutoDetectRibbon->setChecked(true);
    f.comboBoxRibbonType->setEnabled(false);
    const QStringList panels = PrinterCatalog::defaultPanels(m_job.PrinterCaps);
    for (QComboBox *list : {f.comboBoxPrintPanelFront, f.comboBoxPrintPanelBack}) {
        list->clear();
        list->addItems(panels);
        // Enabled from the record's AutoDetectRibbon flag, not from the check box set above.
        list->setEnabled(!m_job.AutoDetectRibbon);
    }
}

// Runs on each text change of the ribbon list, including the ones caused by refilling and resets.
// It rebuilds both panel lists for the new ribbon.
void PrintOptionDlg::on_comboBoxRibbonType_currentIndexChanged(const QString &text)
{
    Form &f = *ui;
    const QStringList panels = PrinterCatalog::panelsForRibbon(text);
    for (QComboBox *list : {f.comboBoxPrintPanelFront, f.comboBoxPrintPanelBack}) {
        list->clear();
        list->addItems(panels);
        // A ribbon with no panel list hides both lists.
        list->setVisible(!panels.isEmpty());
        if (!panels.isEmpty())
            list->setCurrentIndex(0);
    }
    // Only for a printer that prints both sides in one call. Two ribbon names turn the back side
    // on, with back panel entry 2 or 3. Any other ribbon turns it off with entry 0. Names are
    // compared through tr_, the same way the list's entries were added.
    if (m_job.PrinterCaps & 1) {
        if (text == tr_("YMCKOK")) {
            f.groupBoxBackSide->setChecked(true);
            f.comboBoxPrintPanelBack->setCurrentIndex(2);
        } else if (text == tr_("1/2 ymcKOKO")) {
            f.groupBoxBackSide->setChecked(true);
            f.comboBoxPrintPanelBack->setCurrentIndex(3);
        } else {
            f.groupBoxBackSide->setChecked(false);
            f.comboBoxPrintPanelBack->setCurrentIndex(0);
        }
    }
}

// Fills the feed, eject and reject lists for the printer type, then starts with the device's
// presets in use and no wait.
void PrintOptionDlg::fillCardInOutPositions()
{
    Form &f = *ui;
    const PrinterCatalog::CardPositions positions = PrinterCatalog::cardPositions(m_job.PrinterType);
    f.comboBoxFeedCard->clear();
    for (const PrinterCatalog::Entry &e : positions.feed)
        f.comboBoxFeedCard->addItem(tr_(e.text));
    f.comboBoxEjectCard->clear();
    for (const PrinterCatalog::Entry &e : positions.eject)
        f.comboBoxEjectCard->addItem(tr_(e.text));
    f.comboBoxRejectCard->clear();
    // Reject texts are translated through AppTranslation, while the other two lists use tr_.
    for (const QString &text : positions.reject)
        f.comboBoxRejectCard->addItem(AppTranslation::translate(text));

    f.checkBoxUseDeviceDefaultCardInOut->setChecked(true);
    f.comboBoxFeedCard->setEnabled(false);
    f.comboBoxEjectCard->setEnabled(false);
    f.comboBoxRejectCard->setEnabled(false);
    f.checkBoxWaitForRemoval->setEnabled(false);
    f.checkBoxWaitForRemoval->setChecked(false);
    // The wait values start disabled to match the unticked wait box.
    setWaitValuesEnabled(false);
}

// Visibility follows whether the chosen exit offers a wait at all. setWaitValuesEnabled below
// follows whether the wait is ticked.
void PrintOptionDlg::setWaitWidgetsVisible(bool visible)
{
    Form &f = *ui;
    for (QWidget *w : {static_cast<QWidget *>(f.checkBoxWaitForRemoval), static_cast<QWidget *>(f.labelWaitPos),
                       static_cast<QWidget *>(f.spinBoxWaitPos), static_cast<QWidget *>(f.labelPosUnit),
                       static_cast<QWidget *>(f.labelWaitTime), static_cast<QWidget *>(f.spinBoxWaitTime),
                       static_cast<QWidget *>(f.labelTimeUnit)})
        w->setVisible(visible);
}

void PrintOptionDlg::setWaitValuesEnabled(bool enabled)
{
    Form &f = *ui;
    for (QWidget *w : {static_cast<QWidget *>(f.labelWaitPos), static_cast<QWidget *>(f.spinBoxWaitPos),
                       static_cast<QWidget *>(f.labelPosUnit), static_cast<QWidget *>(f.labelWaitTime),
                       static_cast<QWidget *>(f.spinBoxWaitTime), static_cast<QWidget *>(f.labelTimeUnit)})
        w->setEnabled(enabled);
}

void PrintOptionDlg::on_comboBoxEjectCard_currentIndexChanged(int index)
{
    Form &f = *ui;
    // Whether a wait is offered depends on both the printer type and the chosen exit.
    const bool offered = PrinterCatalog::waitOffered(m_job.PrinterType, index);
    setWaitWidgetsVisible(offered);
    if (offered) {
        uint32_t wait = 0;
        // An id of 0 means there is no stored wait to read, and the boxes show 0 and 0.
        if (const int id = PrinterCatalog::waitConfigId(m_job.PrinterType, index)) {
            const std::u16string printer = m_job.printerName().toStdU16String();
            if (HVX_PR_GetPrinterConfigW(printer.c_str(), uint32_t(id), &wait) != 0)
                wait = 0;
        }
        // The same split as in queryPrinterCapabilities: position from the high 16 bits, time from
        // the low 16.
        f.spinBoxWaitPos->setValue(int(wait >> 16));
        f.spinBoxWaitTime->setValue(int(wait & 0xFFFF));
    } else {
        // Not offered here: no wait is asked for at this exit.
        f.checkBoxWaitForRemoval->setChecked(false);
    }
    // The values are editable only while the wait box is ticked.
    setWaitValuesEnabled(f.checkBoxWaitForRemoval->isChecked());
}

// ---------------------------------------------------------------------------
// Buttons

void PrintOptionDlg::updatePrintButton()
{
    // Print needs all three: capabilities read without error, a selected printer, and a driver for
    // it.
    ui->pushButtonPrint->setEnabled(m_bPrinterKnown && ui->comboBoxPrinter->currentIndex() >= 0
                                    && !ui->comboBoxPrinter->currentData().toString().isEmpty());
}

// Returns true after warning the operator when the job cannot be printed as set, and the dialog
// then stays open.
bool PrintOptionDlg::refuseJob()
{
    const QString title = tr_("Printer Setting");
    // Checked only for Print from. Boxes showing 8 and 5 give rows 7 and 4, and the job is
    // refused.
    if (m_job.UseDatabase && m_job.DbPrintMode == 3 && m_job.DbRangeMin > m_job.DbRangeMax) {
        UiPrompt::warning(this, title, tr_("The first record of the range comes after its last record."));
        return true;
    }
    // Refused when neither side prints and none of the three encodings is asked for.
    if (!m_job.PrintFrontSide && !m_job.PrintBackSide && !m_job.DoMagEncoding && !m_job.DoContactEncoding
        && !m_job.DoContactlessEncoding) {
        UiPrompt::warning(this, title, tr_("No side is printed and nothing is encoded."));
        return true;
    }
    return false;
}

void PrintOptionDlg::on_pushButtonPrint_clicked()
{
    // Print acts (it sets the printer up) with the right as it stands when
    // it is pressed: refused, the dialog closes with nothing done.
    if (!ActionRights::hold()) {
        m_bAccepted = false;
        reject();
        return;
    }
    // The record is taken before the checks, so they see what the widgets show. m_job keeps these
    // values even when the print is refused.
    widgetsToRecord();
    // An unknown printer returns silently, since Print is normally disabled in that state.
    if (!m_bPrinterKnown || refuseJob())
        return;
    const std::u16string printer = m_job.printerName().toStdU16String();
    uint32_t status = 0;
    const uint32_t result = HVX_PR_GetPrinterStatusW(printer.c_str(), &status);
    // A status call that fails is no answer "ready".
    const uint32_t code = status != 0 ? status : result;
    if (code != 0) {
        ErrorMsg::showError(this, code, m_job.printerName(), true);
        return;
    }
    if (m_job.WaitForRemoval) {
        if (const int id = PrinterCatalog::waitConfigId(m_job.PrinterType, m_job.EjectCard)) {
            // Packs position into the high 16 bits and time into the low 16: 20 mm and 10 steps
            // give 0x0014000A.
            const uint32_t value = uint32_t(m_job.WaitPos & 0xFFFF) << 16 | uint32_t(m_job.WaitTime & 0xFFFF);
            HVX_PR_SetPrinterConfigW(printer.c_str(), uint32_t(id), value);
        }
    }
    // Built last, from the final record, so the block matches what getPrintJob returns.
    buildPrintConfig();
    m_bAccepted = true;
    accept();
}

void PrintOptionDlg::buildPrintConfig()
{
    // The :: selects the free function that takes a job, not this member.
    m_job.PrintConfig = ::buildPrintConfig(m_job);
}

void PrintOptionDlg::on_pushButtonCancel_clicked()
{
    m_bAccepted = false;
    reject();
}

void PrintOptionDlg::on_checkBoxAutoDetectRibbon_clicked()
{
    // The ribbon and panel lists are editable only when auto-detect is off.
    const bool manual = !ui->checkBoxAutoDetectRibbon->isChecked();
    ui->comboBoxRibbonType->setEnabled(manual);
    ui->comboBoxPrintPanelFront->setEnabled(manual);
    ui->comboBoxPrintPanelBack->setEnabled(manual);
}

void PrintOptionDlg::on_checkBoxUseDeviceDefaultCardInOut_clicked()
{
    Form &f = *ui;
    // The same enabling rule as recordToWidgets, except that the wait values also need the wait
    // box ticked.
    const bool own = !f.checkBoxUseDeviceDefaultCardInOut->isChecked();
    f.comboBoxFeedCard->setEnabled(own);
    f.comboBoxEjectCard->setEnabled(own);
    f.comboBoxRejectCard->setEnabled(own);
    f.checkBoxWaitForRemoval->setEnabled(own);
    setWaitValuesEnabled(own && f.checkBoxWaitForRemoval->isChecked());
}

void PrintOptionDlg::on_checkBoxWaitForRemoval_clicked()
{
    setWaitValuesEnabled(ui->checkBoxWaitForRemoval->isChecked());
}

void PrintOptionDlg::on_comboBoxResolution_currentIndexChanged(int index)
{
    ui->checkBoxResolution1200->setVisible(index != 0);
}

void PrintOptionDlg::on_btnReset1_clicked()
{
    Form &f = *ui;
    // The panel choices stay, also when the ribbon's lists are rebuilt.
    const int frontPanel = f.comboBoxPrintPanelFront->currentIndex();
    const int backPanel = f.comboBoxPrintPanelBack->currentIndex();
    f.comboBoxRibbonType->setCurrentIndex(0);
    if (frontPanel < f.comboBoxPrintPanelFront->count())
        f.comboBoxPrintPanelFront->setCurrentIndex(frontPanel);
    if (backPanel < f.comboBoxPrintPanelBack->count())
        f.comboBoxPrintPanelBack->setCurrentIndex(backPanel);
    f.spinBoxCopies->setValue(1);
    f.groupBoxFrontSide->setChecked(true);
    f.groupBoxBackSide->setChecked(false);
    f.checkBoxMirrorFront->setChecked(false);
    f.checkBoxMirrorBack->setChecked(false);
    f.checkBoxRotate180front->setChecked(false);
    f.checkBoxRotate180back->setChecked(false);
    f.comboBoxResolution->setCurrentIndex(0);
    // setChecked does not emit clicked, so the handler is called directly to update the lists'
    // enabled state.
    f.checkBoxAutoDetectRibbon->setChecked(true);
    on_checkBoxAutoDetectRibbon_clicked();
}

void PrintOptionDlg::on_btnReset2_clicked()
{
    Form &f = *ui;
    f.comboBoxFeedCard->setCurrentIndex(0);
    f.comboBoxEjectCard->setCurrentIndex(0);
    f.checkBoxWaitForRemoval->setChecked(false);
    f.spinBoxWaitPos->setValue(0);
    f.spinBoxWaitTime->setValue(0);
    f.comboBoxRejectCard->setCurrentIndex(0);
    // As above, the handler is called directly so the card controls are disabled to match the
    // ticked presets box.
    f.checkBoxUseDeviceDefaultCardInOut->setChecked(true);
    on_checkBoxUseDeviceDefaultCardInOut_clicked();
}

void PrintOptionDlg::on_btnReset4_clicked()
{
    Form &f = *ui;
    for (int i = 0; i < 7; ++i)
        f.spinBoxColor[size_t(i)]->setValue(i == 2 ? 50 : 0);
    f.doubleSpinBoxGamma->setValue(1.0);
    f.checkBoxGrayMode->setChecked(false);
}

void PrintOptionDlg::on_btnReset5_clicked()
{
    // Resets all ten energies, the rewrite pair included.
    for (QSpinBox *box : ui->spinBoxEnergy)
        box->setValue(0);
}
