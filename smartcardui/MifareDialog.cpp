#include "smartcardui/MifareDialog.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "printing/PrintRuns.h"
#include "smartcard/ChipSecrets.h"
#include "smartcard/ChipWritePlan.h"
#include "smartcard/SCardReader.h"
#include "smartcardui/ChipDataCommand.h"
#include "smartcardui/HexLineEdit.h"
#include "smartcardui/MifareBlockWidget.h"
#include "smartcardui/WriteListTables.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kGroup = QStringLiteral("SmartCard/M1");

// The keys saved in the settings, the factory ones when none are.
QStringList savedKeys()
{
    return ChipSecrets::readList(kGroup, QStringLiteral("DefaultKeys"), MifareDialog::defaultKeys());
}

int blocksInSector(int sector)
{
    return sector < 32 ? 4 : 16;
}

} // namespace

MifareDialog::MifareDialog(const QStringList &columns, QWidget *parent)
    : WriteListDialog(columns, parent)
    , m_blocks(256)
    , m_sectors(40)
{
    setObjectName(QStringLiteral("MifareDialog"));
    setWindowTitle(tr_("Set Mifare Card"));

    m_sectorLabel = new QLabel(this);
    m_keyLabel = new QLabel(this);
    m_cardTypeCombo = new QComboBox(this);
    m_sectorCombo = new QComboBox(this);
    m_keyTypeCombo = new QComboBox(this);
    m_keyCombo = new QComboBox(this);
    m_btnSaveKey = new QPushButton(this);
    m_btnSaveKey->setObjectName(QStringLiteral("BtnSaveKey"));
    m_table = new M1TableWidget(this);
    m_sectorLabel->setMinimumSize(50, 30);
    m_keyLabel->setMinimumSize(50, 30);
    m_cardTypeCombo->setMinimumSize(60, 30);
    m_sectorCombo->setMinimumSize(30, 30);
    m_keyTypeCombo->setMinimumSize(50, 30);
    m_keyCombo->setMinimumSize(200, 30);
    m_btnSaveKey->setMinimumSize(100, 30);
    m_sectorLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_keyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    int type = AppSettings::value(kGroup, QStringLiteral("CardType"), 0).toInt();
    m_cardType = (type == 0 || type == 1) ? type : 0;
    m_cardTypeCombo->addItems({WriteListRules::mifareTypeName(0), WriteListRules::mifareTypeName(1)});
    m_cardTypeCombo->setCurrentIndex(m_cardType);
    connect(m_cardTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MifareDialog::setCardType);

    fillSectorCombo(m_cardType == 1 ? 40 : 16, 0);
    connect(m_sectorCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MifareDialog::sectorToWidget);

    m_keyTypeCombo->addItems({QStringLiteral("Key A"), QStringLiteral("Key B")});
    connect(m_keyTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MifareDialog::widgetToSector);

    m_keyCombo->setEditable(true);
    m_keyCombo->setLineEdit(new HexLineEdit(12, m_keyCombo));
    updateKeyList();
    m_keyCombo->setCurrentText(QStringLiteral("FFFFFFFFFFFF"));
    connect(m_keyCombo, &QComboBox::currentTextChanged, this, &MifareDialog::widgetToSector);

    connect(m_btnSaveKey, &QPushButton::clicked, this, &MifareDialog::onBtnSaveKey);
    setTable(m_table);
    connect(m_table, &M1TableWidget::deleteOneSector, this, &MifareDialog::delOneWriteSector);

    initBlocks();
    retranslateUi();

    layOut({m_cardTypeCombo, m_sectorLabel, m_sectorCombo, m_keyTypeCombo, m_keyLabel, m_keyCombo, m_btnSaveKey}, 5,
           false);
}

MifareDialog::~MifareDialog()
{
    if (m_scene) {
        ChipData after = ChipData::of(m_scene);
        after.m1Blocks = m_writeList;
        after.m1CardType = m_cardType;
        ChipDataCommand::commit(m_scene, after);
    }
}

int MifareDialog::blockAddress(int sector, int block)
{
    return sector < 32 ? 4 * sector + block : 128 + 16 * (sector - 32) + block;
}

QStringList MifareDialog::defaultKeys()
{
    return {QStringLiteral("FFFFFFFFFFFF"), QStringLiteral("000000000000"), QStringLiteral("A0B0C0D0E0F0"),
            QStringLiteral("A1B1C1D1E1F1"), QStringLiteral("A0A1A2A3A4A5"), QStringLiteral("B0B1B2B3B4B5")};
}

int MifareDialog::currentSector() const
{
    return qMax(0, m_sectorCombo->currentIndex());
}

void MifareDialog::fillSectorCombo(int sectors, int select)
{
    const QSignalBlocker blocker(m_sectorCombo);
    m_sectorCombo->clear();
    for (int s = 0; s < sectors; ++s)
        m_sectorCombo->addItem(QString::number(s));
    m_sectorCombo->setCurrentIndex(select < sectors ? select : 0);
}

void MifareDialog::resetRecords()
{
    for (int s = 0; s < BlockValue::SectorCount; ++s) {
        m_sectors[s].keyType = 0;
        m_sectors[s].key = QStringLiteral("FFFFFFFFFFFF");
        for (int b = 0; b < blocksInSector(s); ++b) {
            BlockValue fresh;
            fresh.sector = s;
            fresh.block = b;
            if (MifareBlockWidget::isTrailerBlock(s, b))
                fresh.data = MifareBlockWidget::defaultTrailer();
            m_blocks[blockAddress(s, b)] = fresh;
        }
    }
}

void MifareDialog::initBlocks()
{
    for (int s = 0; s < 40; ++s) {
        SectorRecord &record = m_sectors[s];
        record.sector = s;
        record.blocks.clear();
        for (int b = 0; b < blocksInSector(s); ++b) {
            BlockValue &block = m_blocks[blockAddress(s, b)];
            block.sector = s;
            block.block = b;
            if (MifareBlockWidget::isTrailerBlock(s, b))
                block.data = MifareBlockWidget::defaultTrailer();
            record.blocks.append(&block);
        }
    }
    if (m_rows.size() != 16) {
        qDeleteAll(m_rows);
        m_rows.clear();
        for (int b = 0; b < 16; ++b) {
            auto *row = new MifareBlockWidget(0, b, m_rowsPanel);
            row->setColumns(m_columns);
            connect(row, &MifareBlockWidget::valueChanged, this, &MifareDialog::setBlockData);
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    BlockToWidget();
}

void MifareDialog::retranslateUi()
{
    m_sectorLabel->setText(tr_("Sector"));
    m_keyLabel->setText(tr_("Key"));
    m_keyTypeCombo->setItemText(0, QStringLiteral("%1 A").arg(tr_("Key")));
    m_keyTypeCombo->setItemText(1, QStringLiteral("%1 B").arg(tr_("Key")));
    m_btnSaveKey->setText(tr_("Save Key"));
    retranslateButtons(tr_("Write M1 blocks"));
    m_table->setColumnCount(5);
    m_table->setHorizontalHeaderLabels({tr_("Sector"), tr_("Key type"), tr_("Key"), tr_("Block"), tr_("Data")});
    for (MifareBlockWidget *row : qAsConst(m_rows))
        row->retranslateUi();
}

void MifareDialog::setCardType(int type)
{
    if (type != 0 && type != 1)
        type = 0;
    if (type == m_cardType)
        return;
    // The list is always one its card type takes: a type that some of its
    // entries do not fit is taken only when the operator lets them go,
    // which leave the list and their rows' ticks.
    QList<BlockValue> kept;
    QStringList refusals;
    for (const BlockValue &entry : qAsConst(m_writeList)) {
        const QString refusal = WriteListRules::mifareRefusal({entry}, type);
        if (refusal.isEmpty())
            kept.append(entry);
        else
            refusals << refusal;
    }
    if (!allowTypeSwitch(refusals, WriteListRules::mifareTypeName(type), WriteListRules::mifareTypeName(m_cardType))) {
        const QSignalBlocker blocker(m_cardTypeCombo);
        m_cardTypeCombo->setCurrentIndex(m_cardType);
        return;
    }
    if (!refusals.isEmpty()) {
        for (const BlockValue &entry : qAsConst(m_writeList)) {
            if (!kept.contains(entry) && entry.inRange())
                m_blocks[blockAddress(entry.sector, entry.block)].isWrite = false;
        }
        m_writeList = kept;
        m_table->clearSpans();
        refreshTable();
    }
    showCardType(type);
    AppSettings::setValue(kGroup, QStringLiteral("CardType"), type);
}

void MifareDialog::showCardType(int type)
{
    m_cardType = type == 1 ? 1 : 0;
    {
        const QSignalBlocker blocker(m_cardTypeCombo);
        m_cardTypeCombo->setCurrentIndex(m_cardType);
    }
    fillSectorCombo(WriteListRules::mifareSectors(m_cardType), m_sectorCombo->currentIndex());
    sectorToWidget();
}

void MifareDialog::sectorToWidget()
{
    const SectorRecord &record = m_sectors.at(currentSector());
    {
        const QSignalBlocker b(m_keyTypeCombo);
        m_keyTypeCombo->setCurrentIndex(record.keyType == 1 ? 1 : 0);
    }
    {
        const QSignalBlocker b(m_keyCombo);
        m_keyCombo->setCurrentText(record.key);
    }
    BlockToWidget();
}

void MifareDialog::BlockToWidget()
{
    const int s = currentSector();
    const int n = blocksInSector(s);
    for (int j = 0; j < m_rows.size(); ++j) {
        MifareBlockWidget *row = m_rows.at(j);
        if (j >= n) {
            row->hide();
            continue;
        }
        const BlockValue &record = m_blocks.at(blockAddress(s, j));
        row->setPosition(record.sector, record.block);
        row->showEntry(record.isWrite, record.source, record.data, record.dbColumn);
    }
}

void MifareDialog::widgetToSector()
{
    SectorRecord &record = m_sectors[currentSector()];
    record.keyType = m_keyTypeCombo->currentIndex();
    record.key = m_keyCombo->currentText();
}

void MifareDialog::setBlockData(BlockValue entry)
{
    // The numbers are checked before any arithmetic: an entry from a file
    // or a document may hold any int.
    if (!entry.inRange()) {
        if (entry.sector >= 0 && entry.sector < 32 && entry.block > 3)
            qDebug() << "block ID > 3.=>" << entry.sector << entry.block;
        else if (entry.sector >= 32 && entry.sector < BlockValue::SectorCount && entry.block > 15)
            qDebug() << "block ID > 15.=>" << entry.sector << entry.block;
        else if (entry.sector >= BlockValue::SectorCount)
            qDebug() << "blockAddr > 255.=>" << entry.sector << entry.block;
        else
            qDebug() << "blockAddr <0=>" << entry.sector << entry.block;
        return;
    }
    const int address = blockAddress(entry.sector, entry.block);
    BlockValue &record = m_blocks[address];
    record = entry;
    // The manufacturer block is never ticked in the editor (a list from a
    // file keeps it; the writer refuses it). A trailer whose access bytes
    // do not match stays as the operator left it: "Add to list" leaves it
    // out and says why.
    if (address == 0)
        record.isWrite = false;
}

void MifareDialog::updateCardData(QString text)
{
    const int n = qMin(text.size() / 32, 256);
    for (int i = 0; i < n; ++i) {
        BlockValue &record = m_blocks[i];
        record.data = text.mid(32 * i, 32);
        // A card shows no key A: a ticked trailer taking a dump's key area
        // would write zeros as the sector's key, so it is unticked.
        if (SCardReader::isTrailerAddress(i) && record.data != MifareBlockWidget::defaultTrailer())
            record.isWrite = false;
    }
    BlockToWidget();
}

void MifareDialog::spanRows(int first, int count)
{
    for (int column = 0; column < 3; ++column)
        m_table->setSpan(first, column, count, 1);
}

QString MifareDialog::describeEntry(const BlockValue &entry)
{
    return ChipWritePlan::describeBlock(entry.sector, entry.block);
}

bool MifareDialog::locksCard(const BlockValue &entry)
{
    return entry.source == 0 && MifareBlockWidget::isTrailerBlock(entry.sector, entry.block)
           && ChipWritePlan::trailerLocksSector(entry.data);
}

bool MifareDialog::mayLockByValue(const BlockValue &entry)
{
    return entry.source == 1 && MifareBlockWidget::isTrailerBlock(entry.sector, entry.block);
}

bool MifareDialog::askLocking(QList<BlockValue> *entries)
{
    QStringList locking;
    QStringList bound;
    for (const BlockValue &entry : qAsConst(*entries)) {
        if (!entry.isWrite)
            continue;
        if (locksCard(entry))
            locking << describeEntry(entry);
        else if (mayLockByValue(entry))
            bound << QStringLiteral("%1 (%2)").arg(describeEntry(entry), entry.dbColumn);
    }
    const bool lockingAllowed = confirmLocking(locking);
    const bool boundAllowed = allowBoundLocking(bound);
    for (BlockValue &entry : *entries) {
        if (entry.isWrite && locksCard(entry))
            entry.mayLock = lockingAllowed;
        else if (entry.isWrite && mayLockByValue(entry))
            entry.mayLock = boundAllowed;
    }
    return lockingAllowed;
}

void MifareDialog::onBtnAddToList()
{
    const int s = currentSector();
    const SectorRecord &record = m_sectors.at(s);
    // The sector's entries are settled before the list changes: a trailer
    // the card would refuse is left out with the reason, one that locks the
    // sector for good only when the operator agrees, and one taking a
    // column's value may lock it only when the operator says so.
    // A listed entry the operator left as it was stays as it is listed
    // (written or not, with its own permission to lock): Add changes only
    // what was touched.
    QList<BlockValue> taken;
    QList<bool> kept;
    QStringList broken;
    for (BlockValue *block : record.blocks) {
        const BlockValue *listed = listedAsShown(block->sector, block->block);
        if (listed && listed->keyType == record.keyType && listed->key.compare(record.key, Qt::CaseInsensitive) == 0) {
            taken.append(*listed);
            kept.append(true);
            continue;
        }
        // A row left as listed under a key the operator changed takes the
        // sector's new key, ticked or not.
        if (!block->isWrite && !listed)
            continue;
        BlockValue entry(*block);
        entry.keyType = record.keyType;
        entry.key = record.key;
        entry.mayLock = false;
        if (entry.isWrite && entry.source == 0 && MifareBlockWidget::isTrailerBlock(entry.sector, entry.block)
            && !ChipWritePlan::isValidTrailer(entry.data)) {
            broken << describeEntry(entry);
            continue;
        }
        taken.append(entry);
        kept.append(false);
    }
    if (!broken.isEmpty()) {
        UiPrompt::warning(this, tr_("Warning"),
                          QStringLiteral("%1\n%2").arg(tr_("Left out of the list: the access bytes of this trailer do not "
                                                           "match their complements, the card would refuse them."),
                                                       broken.join(QStringLiteral("\n"))));
    }
    // Entries no card could take (the check of an import and of a write)
    // are not added: the list stays as it was. Sectors are written apart,
    // so the sector's own entries decide.
    const QString refused = WriteListRules::mifareRefusal(taken, m_cardType);
    if (!refused.isEmpty()) {
        warnUnwritable(refused);
        return;
    }
    // The sector's new entries replace all its old ones, wherever a list
    // from a file or a document holds them, and go before the first entry
    // of a higher sector: one entry per block, one key per sector.
    QList<BlockValue> list = m_writeList;
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).sector == s)
            list.removeAt(i);
    }
    int r = 0;
    while (r < list.size() && list.at(r).sector <= s)
        ++r;
    // Only the entries made now are asked about; those kept hold their
    // own answer.
    const QList<BlockValue> settled = settleAdded(
        taken, kept, [this](QList<BlockValue> *entries) { return askLocking(entries); }, &MifareDialog::locksCard);
    for (const BlockValue &entry : settled)
        list.insert(r++, entry);
    m_writeList = list;
    refreshTable();
}

const BlockValue *MifareDialog::listedAsShown(int sector, int block) const
{
    const BlockValue &record = m_blocks.at(blockAddress(sector, block));
    for (const BlockValue &listed : m_writeList) {
        if (listed.sector != sector || listed.block != block)
            continue;
        if (listed.isWrite == record.isWrite && listed.source == record.source && listed.data == record.data
            && listed.dbColumn == record.dbColumn && listed.mayLock == record.mayLock)
            return &listed;
        return nullptr;
    }
    return nullptr;
}

void MifareDialog::refreshTable()
{
    m_table->setEntries(m_writeList);
    for (int i = 0; i < m_writeList.size();) {
        int j = i + 1;
        while (j < m_writeList.size() && m_writeList.at(j).sector == m_writeList.at(i).sector)
            ++j;
        if (j - i > 1)
            spanRows(i, j - i);
        i = j;
    }
}

void MifareDialog::setScene(DrawScene *scene)
{
    if (scene == m_scene)
        return;
    m_writeList.clear();
    m_scene = scene;
    if (scene) {
        m_writeList = scene->m_m1Blocks;
        // The document's own card type, whatever was chosen last elsewhere.
        showCardType(scene->m_m1CardType);
    }
    // The records hold the entries as listed (an entry bound to a column
    // the data source lacks keeps it; its row shows the first column).
    for (const BlockValue &listed : qAsConst(m_writeList))
        takeEntry(listed);
    refreshTable();
    sectorToWidget();
}

void MifareDialog::delOneWriteBlock()
{
    const int r = takeCurrentTableRow();
    if (r >= 0 && r < m_writeList.size())
        m_writeList.removeAt(r);
}

void MifareDialog::delOneWriteSector()
{
    const int r = m_table->currentRow();
    if (r < 0 || r >= m_table->rowCount() || r >= m_writeList.size())
        return;
    const int s = m_writeList.at(r).sector;
    for (int i = m_writeList.size() - 1; i >= 0; --i) {
        if (m_writeList.at(i).sector != s)
            continue;
        m_table->removeRow(i);
        m_writeList.removeAt(i);
    }
}

void MifareDialog::delAllWriteData()
{
    clearList();
}

void MifareDialog::clearList()
{
    m_table->clearSpans();
    m_table->setRowCount(0);
    m_writeList.clear();
}

void MifareDialog::updateKeyList()
{
    m_keyCombo->clear();
    m_keyCombo->addItems(savedKeys());
}

void MifareDialog::onBtnSaveKey()
{
    const QString key = m_keyCombo->currentText();
    if (key.size() != 12) {
        UiPrompt::warning(this, tr_("Error"), tr_("Key length must be 12."));
        return;
    }
    saveKeyToList(m_keyCombo, kGroup, savedKeys(), tr_("The key was not saved."));
}

void MifareDialog::onBtnSetting()
{
    runSettingDialog(0x100);
}

void MifareDialog::onBtnWriteToCard()
{
    // The card at the reader is the print job's while one runs.
    if (PrintRuns::refuseDeviceUse(this))
        return;
    const QMap<QString, QVariant> record = m_scene ? m_scene->m_dbDataMap : QMap<QString, QVariant>();
    SCardReader reader;
    const int result = reader.writeM1Blocks(m_writeList, record);
    showWriteResult(result, tr_("Write M1 blocks"), reader.refusal());
}

void MifareDialog::writeRoot(QXmlStreamWriter *writer) const
{
    writer->writeAttribute(QStringLiteral("M1Type"), QString::number(m_cardType));
    for (const BlockValue &entry : m_writeList)
        entry.writeXml(writer);
}

bool MifareDialog::takeBlock(WriteListRules::Block block)
{
    if (!askLocking(&block.blocks))
        return false;
    // The list, its ticks and the sectors' keys are replaced whole: nothing
    // of the list before stays in the editor.
    clearList();
    resetRecords();
    setCardType(block.cardType);
    for (const BlockValue &entry : qAsConst(block.blocks)) {
        m_writeList.append(entry);
        takeEntry(entry);
    }
    refreshTable();
    return true;
}

void MifareDialog::takeEntry(const BlockValue &entry)
{
    setBlockData(entry);
    // An entry that names no block gives no key either.
    if (entry.inRange()) {
        m_sectors[entry.sector].keyType = entry.keyType;
        m_sectors[entry.sector].key = entry.key;
    }
}
