/*
 * Edits the NTAG/Ultralight write list of a document's front side on top of PageListDialog's
 * shared records, rows and table. The constructor builds rows for the largest tag once, and the
 * tag type then decides only how many of them show. setScene loads a document's list and type. The
 * combo and dumps go through setCardType, which asks PageListDialog::fitListTo before switching.
 * The destructor commits the list and type back to the scene.
 */
#include "smartcardui/NtagDialog.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "editor/DrawScene.h"
#include "printing/PrintRuns.h"
#include "smartcard/SCardReader.h"
#include "smartcardui/ChipDataCommand.h"
#include "smartcardui/NtagPageWidget.h"
#include "smartcardui/WriteListTables.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kGroup = QStringLiteral("SmartCard/Ntag");
// The row count of the largest type pageCount returns: rows are made once, and a smaller type
// hides the rest.
const int kRows = 231;

} // namespace

NtagDialog::NtagDialog(const QStringList &columns, QWidget *parent)
    : PageListDialog(columns, parent, 256, 0)
{
    setObjectName(QStringLiteral("NtagDialog"));
    setWindowTitle(tr_("Setup UL/NTag card information"));
    m_cardTypeCombo = new QComboBox(this);
    m_cardTypeCombo->setMinimumSize(60, 30);
    const int type = AppSettings::value(kGroup, QStringLiteral("CardType"), 0).toInt();
    m_cardType = (type >= 0 && type <= 4) ? type : 0;
    for (int t = 0; t <= WriteListRules::highestType(WriteListRules::Tag); ++t)
        m_cardTypeCombo->addItem(WriteListRules::tagTypeName(t));
    m_cardTypeCombo->setCurrentIndex(m_cardType);
    // Connected after the index is set, so building the dialog neither calls setCardType nor
    // rewrites the stored setting.
    connect(m_cardTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &NtagDialog::setCardType);


    // Eight hex digits per page, labelled Block 0, Block 1 and so on.
    createRows(kRows, 8, QStringLiteral("Block"), 1);
    BlockToWidget();
    retranslateUi();

    layOut({m_cardTypeCombo}, 10, true);
}

NtagDialog::~NtagDialog()
{
    // Without a scene there is nothing to commit, and the edits go with the dialog.
    if (m_scene) {
        ChipData after = ChipData::of(m_scene);
        after.ntagPages = m_writeList;
        after.ntagCardType = m_cardType;
        ChipDataCommand::commit(m_scene, after);
    }
}

int NtagDialog::pageCount(int cardType)
{
    return WriteListRules::tagPages(cardType);
}

void NtagDialog::retranslateUi()
{
    retranslateButtons(tr_("Write UL/NTag pages"));
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({tr_("Block"), tr_("Data")});
    for (NtagPageWidget *row : qAsConst(m_rows))
        row->retranslateUi();
}

void NtagDialog::setCardType(int type)
{
    if (type < 0 || type > 4)
        type = 0;
    // Picking the type already shown asks nothing and leaves the list as it is.
    if (type == m_cardType)
        return;
    // The list is always one its tag type takes: a type that some of its
    // entries do not fit is taken only when the operator lets them go.
    if (!fitListTo(type)) {
        // Blocked so that restoring the old index does not call this slot again.
        const QSignalBlocker blocker(m_cardTypeCombo);
        m_cardTypeCombo->setCurrentIndex(m_cardType);
        return;
    }
    showCardType(type);
    AppSettings::setValue(kGroup, QStringLiteral("CardType"), type);
}

void NtagDialog::showCardType(int type)
{
    // Clamped as in setCardType, but with no fitListTo and no saved setting, so a document's own
    // type never shortens its list.
    m_cardType = (type >= 0 && type <= 4) ? type : 0;
    {
        const QSignalBlocker blocker(m_cardTypeCombo);
        m_cardTypeCombo->setCurrentIndex(m_cardType);
    }
    BlockToWidget();
}

QString NtagDialog::typeName(int type) const
{
    return WriteListRules::tagTypeName(type);
}

QString NtagDialog::entryRefusal(const NtagPageValue &entry, int type) const
{
    return WriteListRules::tagRefusal({entry}, type);
}

void NtagDialog::BlockToWidget()
{
    // The first four pages are shown but cannot be edited. Pages past the type's count are hidden:
    // a 45-page type shows rows 0 to 44.
    showRows(pageCount(m_cardType), 4);
}

QString NtagDialog::listRefusal(const QList<NtagPageValue> &entries) const
{
    return WriteListRules::tagRefusal(entries, m_cardType);
}

void NtagDialog::setBlockData(NtagPageValue entry)
{
    storeEntry(entry);
}

void NtagDialog::updateCardData(QString text)
{
    // Eight digits per page from page 0: a 360-digit dump fills pages 0 to 44, and anything past
    // 231 pages is ignored.
    takeDump(text, 8, 0, kRows, kGroup);
}

void NtagDialog::setScene(DrawScene *scene)
{
    if (scene == m_scene)
        return;
    // With a null scene the list stays empty.
    m_writeList.clear();
    m_scene = scene;
    if (scene) {
        m_writeList = scene->m_ntagPages;
        // The document's own tag type, whatever was chosen last elsewhere.
        showCardType(scene->m_ntagCardType);
    }
    listToRecords();
    BlockToWidget();
}

void NtagDialog::onBtnSetting()
{
    runSettingDialog(0x200);
}

void NtagDialog::onBtnAddToList()
{
    addShownToList();
}

void NtagDialog::onBtnWriteToCard()
{
    // The card at the reader is the print job's while one runs.
    if (PrintRuns::refuseDeviceUse(this))
        return;
    SCardReader reader;
    // Writes the list, not the shown rows, and fills bound entries from the scene's current
    // record, which is empty without a scene.
    const int result = reader.writeNtagPages(m_writeList, currentRecord());
    showWriteResult(result, tr_("Write UL/NTag blocks"), reader.refusal());
}

void NtagDialog::writeRoot(QXmlStreamWriter *writer) const
{
    writer->writeAttribute(QStringLiteral("NtagCardType"), QString::number(m_cardType));
    writeEntries(writer);
}
