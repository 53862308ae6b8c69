#pragma once

#include <QPushButton>
#include <QWidget>

#include <cstdint>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTextEdit;

// A button of the card-reader test panel.
class DcrfButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

// The card-reader test panel of the encoding-station dialog (advanced mode):
// one button per card-reader library call, applied with the values typed
// into the panel to the card in the station, one line per call in the log
// box. It keeps a device handle of its own and calls the library directly;
// every result is only written to the log. While a print job runs, the
// reader is the job's: every call is refused with a word.
class DcrfSDKTestWidget : public QWidget
{
    Q_OBJECT
public:
    enum CardType { M1 = 0, NtagUL = 1, SLE4442 = 2, SLE4428 = 3 };

    explicit DcrfSDKTestWidget(QWidget *parent = nullptr);
    // Closes an open device as Exit does.
    ~DcrfSDKTestWidget() override;

    // The number the printer reports for the card's station after a station
    // command; 9 (the contact station) makes Check IC Card ask the contact slot.
    void setStationCode(int code) { m_stationCode = code; }
    int stationCode() const { return m_stationCode; }
    int cardType() const { return m_cardType; }
    int32_t deviceHandle() const { return m_hDev; }

    // Hexadecimal digits of Password used as the key or PIN of a card type.
    static int keyLength(int cardType);

public slots:
    void on_Btn_Init_clicked();
    void on_Btn_Reset_clicked();
    void on_Btn_Exit_clicked();
    void on_Btn_ConfigCard_clicked();
    void on_Btn_Card_n_clicked();
    void on_Btn_Authentication_pass_clicked();
    void on_Btn_Read_clicked();
    void on_Btn_Write_clicked();
    void on_Btn_CheckCard_clicked();
    void on_Btn_Verifypin_clicked();
    void on_Btn_Readpin_clicked();
    void on_Btn_Readpincount_clicked();
    void on_Btn_Changepin_clicked();
    void on_Btn_ClearText_clicked();

private:
    // dc_exit of the panel's device, when one is open.
    void closeDevice();
    void appendLog(const QString &text);
    void hexDump(const QString &hex, int bytesPerRow);
    QString handleText() const;
    // "dc_<stem>_4442_hex()" or "..._4428..." by the card type.
    QString sleFunction(const char *stem, bool hex = true) const;
    void presentPin(bool change);
    QString password() const;
    bool typeB() const;
    // The blocks or pages from Start Addr to End Addr, at most to 255.
    QList<int> addressRange() const;

    QComboBox *m_cardTypeCombo = nullptr;
    QComboBox *m_cardModeCombo = nullptr;
    QTextEdit *m_log = nullptr;
    QSpinBox *m_sector = nullptr;
    QSpinBox *m_startAddr = nullptr;
    QSpinBox *m_endAddr = nullptr;
    QLineEdit *m_data = nullptr;
    QLineEdit *m_password = nullptr;
    QSpinBox *m_offset = nullptr;
    QSpinBox *m_length = nullptr;
    int m_stationCode = 0;
    int m_cardType = M1;
    int32_t m_hDev = 0;
};
