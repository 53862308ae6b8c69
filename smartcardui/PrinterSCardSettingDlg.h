#pragma once

#include <QDialog>
#include <QString>

class DcrfSDKTestWidget;
class QComboBox;
class QGroupBox;
class QPushButton;

// The encoding-station dialog behind the Setting button of the write-list
// dialogs: the operator chooses the card printer and the reader port, moves
// a card into the contactless station or ejects it, reads the chip's UID and
// (in advanced mode, Application/SCard_Adv) dumps the chip into the calling
// dialog and uses the card-reader test panel. Save stores the printer and
// the port for the chip writes and UID reads to come: a print job running
// then goes on with the port it began with, and the operator is told so.
class PrinterSCardSettingDlg : public QDialog
{
    Q_OBJECT
public:
    // cardType: the caller's chip kind, 0x100 Mifare, 0x200 NTAG/Ultralight,
    // 0x10000 SLE4442, 0x20000 SLE4428.
    explicit PrinterSCardSettingDlg(int cardType, QWidget *parent = nullptr);

    QComboBox *printerCombo() const { return m_printerCombo; }
    QComboBox *portCombo() const { return m_portCombo; }
    DcrfSDKTestWidget *testPanel() const { return m_testPanel; }

signals:
    // The text of a card dump, also of a failed one.
    void updateSCardData(QString text);

public slots:
    void on_MoveCardToContactlessBtn_clicked();
    void on_MoveCardToContactBtn_clicked();
    void on_EjectCardBtn_clicked();
    void on_ReadUIDBtn_clicked();
    void on_DumpDataBtn_clicked();
    void on_SaveBtn_clicked();

private:
    void sendStationCommand(unsigned command);
    // The port shown; a stored port the list does not offer (no item
    // shown) stays the stored one.
    int port() const;
    // An information value of the printer as a number; 0 when the call
    // fails or the text is not a number.
    int printerInfo(unsigned id, int bufferUnits, bool *ok = nullptr) const;

    int m_cardType = 0;
    QComboBox *m_printerCombo = nullptr;
    QComboBox *m_portCombo = nullptr;
    QGroupBox *m_groupBox = nullptr;
    QPushButton *m_moveContactless = nullptr;
    QPushButton *m_moveContact = nullptr;
    QPushButton *m_eject = nullptr;
    QPushButton *m_readUid = nullptr;
    QPushButton *m_dump = nullptr;
    QPushButton *m_save = nullptr;
    DcrfSDKTestWidget *m_testPanel = nullptr;
};
