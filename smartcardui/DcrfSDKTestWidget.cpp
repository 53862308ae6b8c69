/*
 * A test panel that drives a contact or contactless card reader through the dcrf32 library, one
 * button per library call. Each call is logged to a read-only text box with its return value. The
 * first button column opens, resets, closes and configures the device and detects the card; the
 * second authenticates, reads, writes and handles PINs. The handle from Init (m_hDev, 0 when none
 * is open) is shared by every call, so Init must come first. The card-type combo sets m_cardType,
 * which chooses between the 4442/4428 functions and the block-address functions.
 */
#include "smartcardui/DcrfSDKTestWidget.h"

#include "core/ActionRights.h"
#include "core/AppTranslation.h"
#include "printing/PrintRuns.h"

#include "platform/dcrf32/dcrf32.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Reads up to the first NUL as Latin-1; every caller clears its buffer and forces a terminator
// before calling this.
QString text(const char *buffer)
{
    return QString::fromLatin1(buffer);
}

// The name the panel shows for a card-type answer, and how it switches the
// combos: card type (-1: unchanged) and whether to show type B.
struct CheckAnswer
{
    QString name;
    int cardType = -1;
    bool typeB = false;
};

// Results below zero mean no card, and unlisted codes give "Card No define" and leave both combos
// alone. Code 21 depends on the station code: with 9 it names 24C01 and switches nothing,
// otherwise it selects Ntag/UL. Entries built from a name only keep cardType -1 and typeB false.
CheckAnswer checkAnswer(int result, int stationCode)
{
    if (result < 0)
        return {QStringLiteral("No Card")};
    switch (result) {
    case 8: return {QStringLiteral("4442"), DcrfSDKTestWidget::SLE4442};
    case 9: return {QStringLiteral("4428"), DcrfSDKTestWidget::SLE4428};
    case 17: return {QStringLiteral("Type A CPU Card")};
    case 19: return {QStringLiteral("Type A Mifare S50"), DcrfSDKTestWidget::M1};
    case 20: return {QStringLiteral("Type A Mifare S70"), DcrfSDKTestWidget::M1};
    case 21:
        if (stationCode == 9)
            return {QStringLiteral("24C01")};
        return {QStringLiteral("Type A Mifare Ultralight"), DcrfSDKTestWidget::NtagUL};
    case 22: return {QStringLiteral("24C02")};
    case 23: return {QStringLiteral("24C04")};
    case 24: return {QStringLiteral("24C08")};
    case 25: return {QStringLiteral("24C16")};
    case 26: return {QStringLiteral("24C64")};
    case 30: return {QStringLiteral("T=0 CPU Card")};
    case 31: return {QStringLiteral("T=1 CPU Card")};
    case 33: return {QStringLiteral("Type B CPU Card"), -1, true};
    case 34: return {QStringLiteral("Type B 存储卡"), -1, true};
    default: return {QStringLiteral("Card No define")};
    }
}

} // namespace

DcrfSDKTestWidget::DcrfSDKTestWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DcrfSDKTestWidget"));

    m_cardTypeCombo = new QComboBox(this);
    m_cardTypeCombo->setObjectName(QStringLiteral("comboBoxCardType"));
    // The item order sets the indexes that m_cardType holds, and checkAnswer selects items by the
    // same enum values, so the two must stay in step.
    m_cardTypeCombo->addItems({tr_("M1"), tr_("Ntag/UL"), tr_("4442"), tr_("4428")});
    m_cardModeCombo = new QComboBox(this);
    m_cardModeCombo->setObjectName(QStringLiteral("comboBoxCardMode"));
    m_cardModeCombo->addItems({QStringLiteral("Card Type A"), QStringLiteral("Card Type B")});
    // m_cardType follows the combo only through this signal.
    connect(m_cardTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { m_cardType = index; });

    struct ButtonSpec
    {
        const char *name;
        const char *text;
        void (DcrfSDKTestWidget::*slot)();
        // Calls the reader library (Exit judges that itself: with nothing
        // open it calls nothing).
        bool callsReader = true;
    };
    const ButtonSpec first[] = {
        {"Btn_Init", QT_TR_NOOP("Init"), &DcrfSDKTestWidget::on_Btn_Init_clicked},
        {"Btn_Reset", QT_TR_NOOP("Reset"), &DcrfSDKTestWidget::on_Btn_Reset_clicked},
        {"Btn_Exit", QT_TR_NOOP("Exit"), &DcrfSDKTestWidget::on_Btn_Exit_clicked, false},
        {"Btn_ConfigCard", QT_TR_NOOP("Config Card"), &DcrfSDKTestWidget::on_Btn_ConfigCard_clicked},
        {"Btn_Card_n", QT_TR_NOOP("Card n"), &DcrfSDKTestWidget::on_Btn_Card_n_clicked},
        {"Btn_CheckCard", QT_TR_NOOP("Check IC Card"), &DcrfSDKTestWidget::on_Btn_CheckCard_clicked},
        {"Btn_ClearText", QT_TR_NOOP("Clear Text"), &DcrfSDKTestWidget::on_Btn_ClearText_clicked, false},
    };
    const ButtonSpec second[] = {
        {"Btn_Authentication_pass", QT_TR_NOOP("authentication pass"), &DcrfSDKTestWidget::on_Btn_Authentication_pass_clicked},
        {"Btn_Read", QT_TR_NOOP("Read"), &DcrfSDKTestWidget::on_Btn_Read_clicked},
        {"Btn_Write", QT_TR_NOOP("Write"), &DcrfSDKTestWidget::on_Btn_Write_clicked},
        {"Btn_Changepin", QT_TR_NOOP("Change Pin"), &DcrfSDKTestWidget::on_Btn_Changepin_clicked},
        {"Btn_Verifypin", QT_TR_NOOP("Verify Pin"), &DcrfSDKTestWidget::on_Btn_Verifypin_clicked},
        {"Btn_Readpincount", QT_TR_NOOP("Read Pin count"), &DcrfSDKTestWidget::on_Btn_Readpincount_clicked},
        {"Btn_Readpin", QT_TR_NOOP("Read Pin"), &DcrfSDKTestWidget::on_Btn_Readpin_clicked},
    };
    // Builds one vertical column of buttons from a spec table; count is taken from the table's
    // size.
    auto buttonColumn = [this](const ButtonSpec *specs, int count) {
        auto *column = new QVBoxLayout;
        for (int i = 0; i < count; ++i) {
            auto *button = new DcrfButton(tr_(specs[i].text), this);
            button->setObjectName(QLatin1String(specs[i].name));
            button->setFixedHeight(30);
            button->setMinimumWidth(40);
            // Each works the card with the right of the action under way
            // as it stands when it is pressed; the reader is the print
            // job's while one runs.
            const auto slot = specs[i].slot;
            const bool callsReader = specs[i].callsReader;
            // The connection is to pressed, so the action fires on mouse-down.
            connect(button, &QPushButton::pressed, this, [this, slot, callsReader] {
                // The rights are checked first. The print-job refusal is asked only for buttons
                // that call the reader, so Clear Text works while a job runs, and Exit makes that
                // check itself.
                if (ActionRights::hold() && !(callsReader && PrintRuns::refuseDeviceUse(this)))
                    (this->*slot)();
            });
            column->addWidget(button);
        }
        return column;
    };

    auto *labels = new QVBoxLayout;
    for (const char *caption : {QT_TR_NOOP("Sector"), QT_TR_NOOP("Start Addr"), QT_TR_NOOP("End Addr"), QT_TR_NOOP("Data"), QT_TR_NOOP("Password"), QT_TR_NOOP("Offset"), QT_TR_NOOP("Length")})
        labels->addWidget(new QLabel(tr_(caption), this));

    // Helper for the spin boxes: the minimum and start value default to 0.
    auto spin = [this](const char *name, int maximum, int minimum = 0, int value = 0) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(minimum, maximum);
        box->setValue(value);
        return box;
    };
    m_sector = spin("spinBoxSector", 40);
    m_startAddr = spin("spinBoxStartAddr", 255);
    m_endAddr = spin("spinBoxEndAddr", 255);
    m_data = new QLineEdit(this);
    m_data->setObjectName(QStringLiteral("lineEditData"));
    m_data->setMaxLength(32);
    // The 32-character H mask admits only hex digits, and the text starts as 32 zeros.
    m_data->setInputMask(QString(32, QLatin1Char('H')));
    m_data->setText(QString(32, QLatin1Char('0')));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("lineEditPassword"));
    // 12 hex digits is the longest key, the M1 one; shorter card types use only a prefix of it
    // (see password()).
    m_password->setInputMask(QString(12, QLatin1Char('H')));
    m_password->setText(QStringLiteral("FFFFFFFFFFFF"));
    m_offset = spin("spinBoxOffset", 1024);
    // The length runs from 1 to 1024 and starts at 16.
    m_length = spin("spinBoxLength", 1024, 1, 16);
    auto *inputs = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{m_sector, m_startAddr, m_endAddr, m_data, m_password,
                                                       m_offset, m_length})
        inputs->addWidget(w);

    m_log = new QTextEdit(this);
    m_log->setObjectName(QStringLiteral("textEditLog"));
    m_log->setReadOnly(true);
    // A fixed-width font keeps the columns of hexDump lined up.
    m_log->setFont(QFont(QStringLiteral("Consolas"), 12));

    auto *combos = new QHBoxLayout;
    combos->addWidget(m_cardTypeCombo);
    combos->addWidget(m_cardModeCombo);
    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(5, 5, 5, 5);
    columns->setSpacing(5);
    columns->addLayout(buttonColumn(first, int(std::size(first))));
    columns->addLayout(buttonColumn(second, int(std::size(second))));
    columns->addLayout(labels);
    columns->addLayout(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(combos);
    layout->addLayout(columns);
    layout->addWidget(m_log);
}

DcrfSDKTestWidget::~DcrfSDKTestWidget()
{
    // A device is opened only while no print job runs, and no job starts
    // while the modal dialog holding the panel is up.
    closeDevice();
}

// Key length in hex characters for each card type; an unknown type gives 0, so password() returns
// an empty string.
int DcrfSDKTestWidget::keyLength(int cardType)
{
    switch (cardType) {
    case M1: return 12;
    case NtagUL: return 8;
    case SLE4442: return 6;
    case SLE4428: return 4;
    default: return 0;
    }
}

QString DcrfSDKTestWidget::handleText() const
{
    // The handle is logged as an unsigned number.
    return QString::number(quint32(m_hDev));
}

QString DcrfSDKTestWidget::password() const
{
    // Trims the Password text to the current type: with 4428 selected, "FFFFFFFFFFFF" becomes
    // "FFFF", and with 4442 it becomes "FFFFFF".
    return m_password->text().left(keyLength(m_cardType));
}

bool DcrfSDKTestWidget::typeB() const
{
    return m_cardModeCombo->currentIndex() == 1;
}

QList<int> DcrfSDKTestWidget::addressRange() const
{
    QList<int> out;
    // Start and end addresses are inclusive and capped at 255. For example, start 4 and end 6 give
    // 4, 5 and 6; a start above the end gives an empty list, so Read and Write then do nothing.
    for (int a = m_startAddr->value(); a <= m_endAddr->value() && a <= 255; ++a)
        out << a;
    return out;
}

void DcrfSDKTestWidget::appendLog(const QString &line)
{
    m_log->append(line);
}

// Splits hex into two-character pairs, bytesPerRow pairs per line, under a header of column
// numbers. For 64 characters with 16 per row, pairs 0 to 15 go on line "00:" and pair 16 starts
// line "01:". Row labels are the row index in hex, not a byte offset.
void DcrfSDKTestWidget::hexDump(const QString &hex, int bytesPerRow)
{
    const int columns = qMin(hex.size(), bytesPerRow);
    QString out = QStringLiteral("Ln:");
    for (int c = 0; c < columns; ++c)
        out += QStringLiteral(" %1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    out += QStringLiteral("\n00: ");
    for (int pos = 0, pair = 0; pos < hex.size(); pos += 2, ++pair) {
        if (pair > 0) {
            // The columns > 0 guard keeps the modulo off zero when hex is empty.
            if (columns > 0 && pair % columns == 0)
                out += QStringLiteral("\n%1: ").arg(pair / columns, 2, 16, QLatin1Char('0')).toUpper();
            else
                out += QLatin1Char(' ');
        }
        out += hex.midRef(pos, 2);
    }
    appendLog(out);
}

void DcrfSDKTestWidget::on_Btn_Init_clicked()
{
    // The returned handle is kept for every later call, and closeDevice treats 0 as "nothing
    // open".
    m_hDev = dc_init(100, 115200);
    appendLog(QStringLiteral("dc_init(), port = %1, hDev = %2").arg(100).arg(handleText()));
}

void DcrfSDKTestWidget::on_Btn_Reset_clicked()
{
    const int r = dc_reset(m_hDev, 1);
    appendLog(QStringLiteral("dc_reset(), hDev = %1, nRet = %2").arg(handleText()).arg(r));
}

void DcrfSDKTestWidget::on_Btn_Exit_clicked()
{
    // Nothing open: nothing to refuse.
    if (m_hDev == 0 || PrintRuns::refuseDeviceUse(this))
        return;
    closeDevice();
}

void DcrfSDKTestWidget::closeDevice()
{
    if (m_hDev == 0)
        return;
    // Closes the handle and logs the result; this runs only when a device is open.
    const int r = dc_exit(m_hDev);
    appendLog(QStringLiteral("dc_exit(), hDev = %1, nRet = %2").arg(handleText()).arg(r));
    // Clearing the handle makes a second close, from the destructor after Exit, do nothing.
    m_hDev = 0;
}

void DcrfSDKTestWidget::on_Btn_ConfigCard_clicked()
{
    // The mode combo picks the letter passed to the library and shown in the log.
    const char letter = typeB() ? 'B' : 'A';
    const int r = dc_config_card(m_hDev, static_cast<unsigned char>(letter));
    appendLog(QStringLiteral("dc_config_card(), hDev = %1, CardType = %2, nRet = %3")
                  .arg(handleText())
                  .arg(QLatin1Char(letter))
                  .arg(r));
}

void DcrfSDKTestWidget::on_Btn_Card_n_clicked()
{
    // The buffer starts zeroed and its last byte is forced to NUL, so text() stops inside it
    // whatever the library leaves.
    char uid[512] = {};
    uint32_t length = 0;
    const int r = dc_card_n_hex(m_hDev, 0, &length, uid);
    uid[sizeof(uid) - 1] = '\0';
    appendLog(QStringLiteral("dc_card_n_hex(), hDev = %1, mode = %4, nRet = %2, UID = %3")
                  .arg(handleText())
                  .arg(r)
                  .arg(text(uid))
                  .arg(0));
}

void DcrfSDKTestWidget::on_Btn_Authentication_pass_clicked()
{
    const int mode = typeB() ? 4 : 0;
    const int sector = m_sector->value();
    // The key sent is the Password prefix for the current card type.
    const QByteArray key = password().toLatin1();
    const int r = dc_authentication_pass_hex(m_hDev, static_cast<unsigned char>(mode),
                                             static_cast<unsigned char>(sector), key.constData());
    // The key is never written.
    appendLog(QStringLiteral("dc_authentication_pass_hex(), hDev = %1, KeyMode = %3, addr = %4, nRet = %2")
                  .arg(handleText())
                  .arg(r)
                  .arg(mode)
                  .arg(sector));
}

void DcrfSDKTestWidget::on_Btn_Read_clicked()
{
    // The contact types read a byte range from the offset and length boxes; every other type reads
    // block by block over the address range.
    if (m_cardType == SLE4442 || m_cardType == SLE4428) {
        // A full 1024-byte read, given as two hex digits per byte, fits with room for the
        // terminator.
        char buffer[2050] = {};
        const bool sle42 = m_cardType == SLE4442;
        const int16_t offset = int16_t(m_offset->value());
        const int16_t length = int16_t(m_length->value());
        const int r = sle42 ? dc_read_4442_hex(m_hDev, offset, length, buffer)
                            : dc_read_4428_hex(m_hDev, offset, length, buffer);
        buffer[sizeof(buffer) - 1] = '\0';
        appendLog(QStringLiteral("%1, hDev = %2, offset = %3, length = %4, nRet = %5")
                      .arg(sleFunction("read"), handleText())
                      .arg(offset)
                      .arg(length)
                      .arg(r));
        hexDump(text(buffer), 16);
        return;
    }
    // One library call and one log line per address. For Ntag/UL only the first 8 characters of
    // each answer are logged.
    for (int address : addressRange()) {
        char buffer[64] = {};
        const int r = dc_read_hex(m_hDev, static_cast<unsigned char>(address), buffer);
        buffer[sizeof(buffer) - 1] = '\0';
        QString data = text(buffer);
        if (m_cardType == NtagUL)
            data = data.left(8);
        appendLog(QStringLiteral("dc_read_hex(), hDev = %1, addr = %3, nRet = %2, data = %4")
                      .arg(handleText())
                      .arg(r)
                      .arg(address)
                      .arg(data));
    }
}

void DcrfSDKTestWidget::on_Btn_Write_clicked()
{
    const QString data = m_data->text();
    // For contact cards the hex text is sent as is, from the offset box; the length passed and
    // logged is its character count, 32 for a full field.
    if (m_cardType == SLE4442 || m_cardType == SLE4428) {
        const bool sle42 = m_cardType == SLE4442;
        const QByteArray bytes = data.toLatin1();
        const int16_t offset = int16_t(m_offset->value());
        const int r = sle42 ? dc_write_4442_hex(m_hDev, offset, int16_t(bytes.size()), bytes.constData())
                            : dc_write_4428_hex(m_hDev, offset, int16_t(bytes.size()), bytes.constData());
        appendLog(QStringLiteral("%1, hDev = %2, offset = %3, length = %4, nRet = %5, data = %6")
                      .arg(sleFunction("write"), handleText())
                      .arg(offset)
                      .arg(bytes.size())
                      .arg(r)
                      .arg(data));
        return;
    }
    // The text is padded with zeros or cut to exactly 32 characters, so "AB" goes out as "AB"
    // followed by 30 zeros.
    const QByteArray padded = data.leftJustified(32, QLatin1Char('0'), true).toLatin1();
    for (int address : addressRange()) {
        const unsigned char a = static_cast<unsigned char>(address);
        // Ntag/UL goes through dc_write2_hex and every other type through dc_write_hex, but both
        // are logged under dc_write_hex.
        const int r = m_cardType == NtagUL ? dc_write2_hex(m_hDev, 255, 4, a, padded.constData())
                                           : dc_write_hex(m_hDev, a, padded.constData());
        appendLog(QStringLiteral("dc_write_hex(), hDev = %1, addr = %3, nRet = %2, data = %4")
                      .arg(handleText())
                      .arg(r)
                      .arg(address)
                      .arg(QString::fromLatin1(padded)));
    }
}

void DcrfSDKTestWidget::on_Btn_CheckCard_clicked()
{
    // The mode is reset to Type A first, so only a Type B answer leaves B selected.
    m_cardModeCombo->setCurrentIndex(0);
    // Station code 9 chooses the library's detection call, and checkAnswer reads the result the
    // same way.
    const int r = m_stationCode == 9 ? dc_CheckCard(m_hDev) : dc_RfGetCardType(m_hDev);
    const CheckAnswer answer = checkAnswer(r, m_stationCode);
    if (answer.cardType >= 0)
        m_cardTypeCombo->setCurrentIndex(answer.cardType);
    if (answer.typeB)
        m_cardModeCombo->setCurrentIndex(1);
    appendLog(QStringLiteral("dc_CheckCard(), hDev = %1, CardType = %3, nRet = %2")
                  .arg(handleText())
                  .arg(r)
                  .arg(answer.name));
}

// Builds the logged function name for the current contact type; for example, ("readpincount",
// false) with 4428 selected gives "dc_readpincount_4428()".
QString DcrfSDKTestWidget::sleFunction(const char *stem, bool hex) const
{
    return QStringLiteral("dc_%1_%2%3()")
        .arg(QLatin1String(stem), m_cardType == SLE4442 ? QStringLiteral("4442") : QStringLiteral("4428"),
             hex ? QStringLiteral("_hex") : QString());
}

void DcrfSDKTestWidget::presentPin(bool change)
{
    // For types other than 4442 and 4428 nothing is called and nothing is logged; the same holds
    // for Readpin and Readpincount.
    if (m_cardType != SLE4442 && m_cardType != SLE4428)
        return;
    // The PIN is the Password prefix for the type: 6 digits for 4442, 4 for 4428.
    const QByteArray pin = password().toLatin1();
    const bool sle42 = m_cardType == SLE4442;
    int r = 0;
    if (change)
        r = sle42 ? dc_changepin_4442_hex(m_hDev, pin.constData()) : dc_changepin_4428_hex(m_hDev, pin.constData());
    else
        r = sle42 ? dc_verifypin_4442_hex(m_hDev, pin.constData()) : dc_verifypin_4428_hex(m_hDev, pin.constData());
    // The PIN is never written.
    appendLog(QStringLiteral("%1, hDev = %2, nRet = %3")
                  .arg(sleFunction(change ? "changepin" : "verifypin"), handleText())
                  .arg(r));
}

void DcrfSDKTestWidget::on_Btn_Verifypin_clicked()
{
    presentPin(false);
}

void DcrfSDKTestWidget::on_Btn_Readpin_clicked()
{
    if (m_cardType != SLE4442 && m_cardType != SLE4428)
        return;
    char buffer[32] = {};
    // Only the buffer's terminator is forced; the PIN read back stays in local text and is
    // compared below.
    const int r = m_cardType == SLE4442 ? dc_readpin_4442_hex(m_hDev, buffer) : dc_readpin_4428_hex(m_hDev, buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    // The comparison ignores case, since hex digits may come back in either case, and an empty
    // read never counts as a match.
    const QString pin = text(buffer);
    // The PIN itself is never shown: only its length and whether it is the
    // one typed into Password.
    const QString shown = QStringLiteral("(%1 digits, %2)")
                              .arg(pin.size())
                              .arg(!pin.isEmpty() && pin.compare(password(), Qt::CaseInsensitive) == 0
                                       ? QStringLiteral("same as Password")
                                       : QStringLiteral("not the Password"));
    appendLog(QStringLiteral("%1, hDev = %2, nRet = %3, pin = %4")
                  .arg(sleFunction("readpin"), handleText())
                  .arg(r)
                  .arg(shown));
}

void DcrfSDKTestWidget::on_Btn_Readpincount_clicked()
{
    if (m_cardType != SLE4442 && m_cardType != SLE4428)
        return;
    // The library's return value is the count itself, and it is logged as pincount with no
    // separate nRet.
    const int count = m_cardType == SLE4442 ? dc_readpincount_4442(m_hDev) : dc_readpincount_4428(m_hDev);
    appendLog(QStringLiteral("%1, hDev = %2, pincount = %3").arg(sleFunction("readpincount", false), handleText()).arg(count));
}

void DcrfSDKTestWidget::on_Btn_Changepin_clicked()
{
    presentPin(true);
}

void DcrfSDKTestWidget::on_Btn_ClearText_clicked()
{
    // Clears only the log; the device and the inputs stay as they are.
    m_log->clear();
}
