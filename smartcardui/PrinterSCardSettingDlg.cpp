/*
 * Lets the operator pick the printer and the card reader port, move or eject the card in that
 * printer, read a card's UID and dump a card of the caller's chip kind. Station moves go through
 * the printer library by printer name, and reader work goes through SCardReader on the shown port.
 * Both are refused while a print run uses the device. Each button acts on press, and only when
 * ActionRights::hold() allows it at that moment. Save stores the port index and the printer name
 * in the SmartCard settings group.
 */
#include "smartcardui/PrinterSCardSettingDlg.h"

#include "core/ActionRights.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "printing/ErrorMsg.h"
#include "printing/PrinterCatalog.h"
#include "printing/PrintRuns.h"
#include "smartcard/SCardReader.h"
#include "smartcardui/DcrfSDKTestWidget.h"

#include "platform/hvxprinter/hvxprinter.h"

#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const unsigned kMoveContactless = 3;
const unsigned kMoveContact = 2;
const unsigned kEject = 1901;
const unsigned kEjectToOutput = 1;
const unsigned kRibbonMissing = 0x10043;

// The printer name as the printer library takes it: at most 255 units and a NUL.
std::u16string printerName(const QString &name)
{
    return name.left(255).toStdU16String();
}

} // namespace

PrinterSCardSettingDlg::PrinterSCardSettingDlg(int cardType, QWidget *parent)
    : QDialog(parent)
    , m_cardType(cardType)
{
    setObjectName(QStringLiteral("PrinterSCardSettingDlg"));
    setMinimumSize(500, 300);
    setModal(true);

    auto makeLabel = [this](const char *name, const char *text) {
        auto *label = new QLabel(tr_(text), this);
        label->setObjectName(QLatin1String(name));
        label->setMinimumSize(50, 30);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    auto makeCombo = [this](const char *name) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->setMinimumSize(200, 30);
        return combo;
    };
    auto makeButton = [this](const char *name, const char *text, int width) {
        auto *button = new QPushButton(tr_(text), this);
        button->setObjectName(QLatin1String(name));
        button->setMinimumSize(width, 40);
        return button;
    };
    QLabel *printerLabel = makeLabel("labelPrinterName", QT_TR_NOOP("Printer name:"));
    m_printerCombo = makeCombo("comboBoxPrinter");
    QLabel *portLabel = makeLabel("labelSCardReaderPort", QT_TR_NOOP("Card reader port:"));
    m_portCombo = makeCombo("comboBoxPort");

    m_groupBox = new QGroupBox(tr_("Test"), this);
    m_groupBox->setObjectName(QStringLiteral("groupBoxTest"));
    m_groupBox->setMinimumSize(300, 60);
    m_moveContactless = makeButton("BtnMoveToContactless", QT_TR_NOOP("Move to contactless"), 150);
    m_moveContact = makeButton("BtnMoveToContact", QT_TR_NOOP("Move to contact"), 150);
    m_eject = makeButton("BtnEject", QT_TR_NOOP("Eject card"), 150);
    m_readUid = makeButton("BtnReadCardUID", QT_TR_NOOP("Read card UID"), 150);
    m_dump = makeButton("BtnDumpM1Data", QT_TR_NOOP("Dump card data"), 150);
    m_save = makeButton("BtnSaveScardSetting", QT_TR_NOOP("Save"), 100);
    // The contact move has no place in the layout and is never shown.
    m_moveContact->hide();

    m_testPanel = new DcrfSDKTestWidget(this);

    auto *top = new QHBoxLayout;
    top->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addWidget(printerLabel);
    top->addWidget(m_printerCombo);
    top->addWidget(portLabel);
    top->addWidget(m_portCombo);
    auto *buttons = new QHBoxLayout(m_groupBox);
    buttons->setSizeConstraint(QLayout::SetFixedSize);
    for (QPushButton *b : {m_moveContactless, m_eject, m_readUid, m_dump})
        buttons->addWidget(b);

    // Without the advanced setting, the dump button and the test panel are hidden, and stretches
    // centre the test group between the selectors and Save.
    const bool advanced = AppSettings::value(QStringLiteral("Application"), QStringLiteral("SCard_Adv"), false).toBool();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    if (!advanced)
        layout->addStretch();
    layout->addWidget(m_groupBox);
    layout->addWidget(m_testPanel);
    if (!advanced)
        layout->addStretch();
    layout->addWidget(m_save, 0, Qt::AlignRight | Qt::AlignBottom);
    m_dump->setVisible(advanced);
    m_testPanel->setVisible(advanced);

    // What the caller's chip kind allows.
    m_moveContactless->setEnabled(cardType & 0xFF00);
    // A kind with bits in 0xFF0000 may move to the contact station, and for such a kind UID
    // reading stays off.
    m_moveContact->setEnabled(cardType & 0xFF0000);
    if (cardType & 0xFF0000)
        m_readUid->setEnabled(false);

    QStringList printers;
    QStringList drivers;
    // Only a positive count fills the list. Each item carries its driver name as data, and with no
    // printer listed the name sent to the library is empty.
    if (enumSupportedPrinters(&printers, &drivers) > 0) {
        for (int i = 0; i < printers.size(); ++i)
            m_printerCombo->addItem(printers.at(i), drivers.value(i));
        m_printerCombo->setCurrentIndex(0);
    }
    // Index 0 is USB and 1 to 9 are COM1 to COM9. The reader and the settings take the index, not
    // the text.
    m_portCombo->addItem(QStringLiteral("USB"));
    for (int n = 1; n <= 9; ++n)
        m_portCombo->addItem(QStringLiteral("COM%1").arg(n));
    m_portCombo->setCurrentIndex(AppSettings::value(QStringLiteral("SmartCard"), QStringLiteral("Port"), 0).toInt());

    // Each button works the station (or keeps its settings) with the right
    // of the write-list dialog's action as it stands when it is pressed.
    const auto acting = [this](void (PrinterSCardSettingDlg::*slot)()) {
        return [this, slot] {
            if (ActionRights::hold())
                (this->*slot)();
        };
    };
    // pressed fires as the button goes down, not on release.
    connect(m_moveContactless, &QPushButton::pressed, this,
            acting(&PrinterSCardSettingDlg::on_MoveCardToContactlessBtn_clicked));
    connect(m_moveContact, &QPushButton::pressed, this, acting(&PrinterSCardSettingDlg::on_MoveCardToContactBtn_clicked));
    connect(m_eject, &QPushButton::pressed, this, acting(&PrinterSCardSettingDlg::on_EjectCardBtn_clicked));
    connect(m_readUid, &QPushButton::pressed, this, acting(&PrinterSCardSettingDlg::on_ReadUIDBtn_clicked));
    connect(m_dump, &QPushButton::pressed, this, acting(&PrinterSCardSettingDlg::on_DumpDataBtn_clicked));
    connect(m_save, &QPushButton::pressed, this, acting(&PrinterSCardSettingDlg::on_SaveBtn_clicked));
}

// Reads one printer value as text and parses it as an int. It returns 0 when the library call
// fails or the text is not a number, and ok tells a real 0 apart. bufferUnits must be at least 1,
// because back() is used.
int PrinterSCardSettingDlg::printerInfo(unsigned id, int bufferUnits, bool *ok) const
{
    std::vector<char16_t> buffer(size_t(bufferUnits), char16_t(0));
    const std::u16string printer = printerName(m_printerCombo->currentText());
    const uint32_t code = HVX_PR_GetPrinterInfoW(printer.c_str(), id, buffer.data());
    // The last unit is forced to NUL, so fromUtf16 stops inside the buffer whatever the library
    // wrote.
    buffer.back() = 0;
    bool number = false;
    const int value = QString::fromUtf16(buffer.data()).toInt(&number);
    if (ok)
        *ok = code == 0 && number;
    return code == 0 && number ? value : 0;
}

void PrinterSCardSettingDlg::sendStationCommand(unsigned command)
{
    // The card in the printer is the print job's while one runs.
    if (PrintRuns::refuseDeviceUse(this))
        return;
    const QString name = m_printerCombo->currentText();
    unsigned sent = command;
    // Eject becomes eject-to-output when the printer reports type 3, or when the shown name is the
    // one printer named here.
    if (command == kEject) {
        bool ok = false;
        const int type = printerInfo(HVX_INFO_TYPE, 256, &ok);
        if ((ok && type == 3) || name == QLatin1String("Halvex T470A"))
            sent = kEjectToOutput;
    }
    const std::u16string printer = printerName(name);
    const uint32_t result = HVX_PR_ExecCommandW(printer.c_str(), sent);
    // Every nonzero result is logged. Only kRibbonMissing gets no error box.
    if (result != 0) {
        if (result != kRibbonMissing)
            ErrorMsg::showError(this, result, name, true);
        // Keyed on the command that was asked for, so an eject sent as kEjectToOutput still logs
        // as an eject.
        const char *prefix = command == kMoveContactless ? "Move card to Contactless:"
                             : command == kMoveContact  ? "Move card to Contact:"
                                                         : "Eject Card:";
        qDebug().noquote() << prefix << QString::number(result);
    }
    // The station code is refreshed after each command, failed or not. A failed read gives 0.
    m_testPanel->setStationCode(printerInfo(HVX_INFO_CARD_READER, 64));
}

void PrinterSCardSettingDlg::on_MoveCardToContactlessBtn_clicked()
{
    sendStationCommand(kMoveContactless);
}

void PrinterSCardSettingDlg::on_MoveCardToContactBtn_clicked()
{
    sendStationCommand(kMoveContact);
}

void PrinterSCardSettingDlg::on_EjectCardBtn_clicked()
{
    sendStationCommand(kEject);
}

void PrinterSCardSettingDlg::on_ReadUIDBtn_clicked()
{
    if (PrintRuns::refuseDeviceUse(this))
        return;
    QString uid;
    // A new reader on the shown port. Result 0 shows the UID; any other result goes through
    // ErrorMsg::readerError.
    const int result = SCardReader().readCardUid(port(), uid);
    if (result == 0) {
        UiPrompt::information(this, tr_("Read card UID"), QStringLiteral(" %1 : %2").arg(tr_("SmartCard UID"), uid));
        return;
    }
    ErrorMsg::showError(this, ErrorMsg::readerError(result), tr_("Read card UID"), true);
}

void PrinterSCardSettingDlg::on_DumpDataBtn_clicked()
{
    if (PrintRuns::refuseDeviceUse(this))
        return;
    QString text;
    int result = 0;
    SCardReader reader;
    // The chip kind the dialog was opened with picks the dump. Any other kind reads nothing, emits
    // an empty text and shows no error.
    switch (m_cardType) {
    case 0x100: result = reader.dumpM1Card(port(), text); break;
    case 0x200: result = reader.dumpNtagCard(port(), text); break;
    case 0x10000:
    case 0x20000: result = reader.dump4442Card(port(), text); break;
    default: break;
    }
    // The caller gets what was read, also before a failure is shown.
    emit updateSCardData(text);
    if (result != 0)
        ErrorMsg::showError(this, ErrorMsg::readerError(result), tr_("Dump card data"), true);
}

int PrinterSCardSettingDlg::port() const
{
    // With no item selected, the stored port is used as it is.
    const int shown = m_portCombo->currentIndex();
    return shown >= 0 ? shown : AppSettings::value(QStringLiteral("SmartCard"), QStringLiteral("Port"), 0).toInt();
}

void PrinterSCardSettingDlg::on_SaveBtn_clicked()
{
    AppSettings::setValue(QStringLiteral("SmartCard"), QStringLiteral("Port"), port());
    AppSettings::setValue(QStringLiteral("SmartCard"), QStringLiteral("Printer"), m_printerCombo->currentText());
    // Saving leaves the reader alone: a job printing now keeps the port it
    // began with.
    PrintRuns::noteSettingsSaved(this);
}
