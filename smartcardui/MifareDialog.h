#pragma once

#include "smartcard/WriteListRecords.h"
#include "smartcardui/WriteListDialog.h"

#include <QList>
#include <QVector>

class M1TableWidget;
class MifareBlockWidget;
class QComboBox;
class QLabel;

// The Mifare Classic write list of a document's front side: which blocks
// of an S50 (1K) or S70 (4K) chip receive which 16 bytes (typed, or a
// database column of the current record) and with which key each sector is
// authenticated. Works on a copy; when it goes, the list returns to the
// side as one undoable change.
class MifareDialog : public WriteListDialog
{
    Q_OBJECT
public:
    explicit MifareDialog(const QStringList &columns, QWidget *parent = nullptr);
    ~MifareDialog() override;

    void setScene(DrawScene *scene);
    void setCardType(int type);
    int cardType() const { return m_cardType; }
    void refreshTable() override;
    void retranslateUi();

    const QList<BlockValue> &writeList() const { return m_writeList; }
    const BlockValue &blockRecord(int address) const { return m_blocks.at(address); }
    int sectorKeyType(int sector) const { return m_sectors.at(sector).keyType; }
    QString sectorKey(int sector) const { return m_sectors.at(sector).key; }
    QList<MifareBlockWidget *> rowEditors() const { return m_rows; }
    QComboBox *cardTypeCombo() const { return m_cardTypeCombo; }
    QComboBox *sectorCombo() const { return m_sectorCombo; }
    QComboBox *keyTypeCombo() const { return m_keyTypeCombo; }
    QComboBox *keyCombo() const { return m_keyCombo; }
    M1TableWidget *table() const { return m_table; }

    static int blockAddress(int sector, int block);
    static QStringList defaultKeys();

public slots:
    void updateCardData(QString text) override;
    void sectorToWidget();
    void BlockToWidget();
    void widgetToSector();
    void setBlockData(BlockValue entry);
    void onBtnSaveKey();
    void onBtnSetting() override;
    void onBtnAddToList() override;
    void onBtnWriteToCard() override;
    void delOneWriteBlock();
    void delOneWriteSector();
    void delAllWriteData();

protected:
    WriteListRules::Kind kind() const override { return WriteListRules::Mifare; }
    void writeRoot(QXmlStreamWriter *writer) const override;
    bool takeBlock(WriteListRules::Block block) override;
    bool listIsEmpty() const override { return m_writeList.isEmpty(); }
    QString exportRefusal() const override { return WriteListRules::mifareRefusal(m_writeList, m_cardType); }
    void clearList() override;
    void showSelection() override { sectorToWidget(); }
    void deleteRow() override { delOneWriteBlock(); }
    void deleteAll() override { delAllWriteData(); }

private:
    struct SectorRecord
    {
        int sector = 0;
        int keyType = 0;
        QString key = QStringLiteral("FFFFFFFFFFFF");
        QList<BlockValue *> blocks;
    };

    void initBlocks();
    // Every block record and sector key as a new dialog has them.
    void resetRecords();
    // Shows a card type without asking or remembering it as the type last
    // chosen: a document's own type.
    void showCardType(int type);
    // Stores a listed entry in its block's record and its key in its sector's.
    void takeEntry(const BlockValue &entry);
    // "Sector 2, Block 3" for a message.
    static QString describeEntry(const BlockValue &entry);
    // A fixed trailer that locks its sector for good once written.
    static bool locksCard(const BlockValue &entry);
    // A trailer taking a column's value: a value may lock the sector.
    static bool mayLockByValue(const BlockValue &entry);
    // Asks about the entries marked for writing that lock the card (their
    // permission: the answer, which is returned) and those that may by the
    // value they take (their permission: the answer to a second question).
    bool askLocking(QList<BlockValue> *entries);
    // The listed entry of a block whose row the operator left as it was
    // listed (its key aside, which is the sector's); null when there is
    // none.
    const BlockValue *listedAsShown(int sector, int block) const;
    void updateKeyList();
    void fillSectorCombo(int sectors, int select);
    // Spans the sector, key type and key cells over a run of rows.
    void spanRows(int first, int count);
    int currentSector() const;

    QLabel *m_sectorLabel = nullptr;
    QLabel *m_keyLabel = nullptr;
    QComboBox *m_cardTypeCombo = nullptr;
    QComboBox *m_sectorCombo = nullptr;
    QComboBox *m_keyTypeCombo = nullptr;
    QComboBox *m_keyCombo = nullptr;
    QPushButton *m_btnSaveKey = nullptr;
    QList<MifareBlockWidget *> m_rows;
    M1TableWidget *m_table = nullptr;
    QList<BlockValue> m_writeList;
    int m_cardType = 0;
    QVector<BlockValue> m_blocks;
    QVector<SectorRecord> m_sectors;
};
