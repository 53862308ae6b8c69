/*
 * An editor for the write list of an SLE4442/4428 contact chip. It shows one row for the new PIN
 * and 16-byte rows of data, keeps the card type and the PIN the chip is unlocked with, and hands
 * the finished list back to the drawing's side. The card type is read from and saved to the
 * application settings. PINs are kept per type through ChipSecrets, so switching types stores the
 * shown PIN under the old type and loads the new type's PIN. When the dialog is destroyed, its
 * type, PIN and rows are committed to its scene as one command.
 */
#include "smartcardui/Card4442Dialog.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "core/XmlText.h"
#include "editor/DrawScene.h"
#include "printing/PrintRuns.h"
#include "smartcard/ChipSecrets.h"
#include "smartcard/SCardReader.h"
#include "smartcardui/ChipDataCommand.h"
#include "smartcardui/HexLineEdit.h"
#include "smartcardui/NtagPageWidget.h"
#include "smartcardui/WriteListTables.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// One new-PIN row plus 64 data rows: an SLE4428 holds 64 rows of 16 bytes.
const int kRows = 65;

QString pinGroup(int type)
{
    return type == 1 ? QStringLiteral("SmartCard/4428") : QStringLiteral("SmartCard/4442");
}

QString factoryPin(int type)
{
    return type == 1 ? QStringLiteral("FFFF") : QStringLiteral("FFFFFF");
}

int pinDigits(int type)
{
    return type == 1 ? 4 : 6;
}

} // namespace

Card4442Dialog::Card4442Dialog(const QStringList &columns, QWidget *parent)
    : PageListDialog(columns, parent, kRows, 1)
{
    setObjectName(QStringLiteral("Card4442Dialog"));
    setWindowTitle(tr_("Setup 4442/4428 information"));
    m_blankData = QString(32, QLatin1Char('0'));
    resetRecords();

    m_pinLabel = new QLabel(this);
    m_pinLabel->setMinimumSize(50, 30);
    m_pinLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cardTypeCombo = new QComboBox(this);
    m_cardTypeCombo->setMinimumSize(60, 30);
    m_pinCombo = new QComboBox(this);
    m_pinCombo->setMinimumSize(200, 30);
    m_btnSaveKey = new QPushButton(this);
    m_btnSaveKey->setObjectName(QStringLiteral("BtnSaveKey"));
    m_btnSaveKey->setMinimumSize(100, 30);

    // A stored type other than 0 or 1 falls back to SLE4442, because the combo and the PIN helpers
    // know only these two.
    const int type = AppSettings::value(QStringLiteral("SmartCard/Card4442"), QStringLiteral("CardType"), 0).toInt();
    m_cardType = (type == 0 || type == 1) ? type : 0;
    m_cardTypeCombo->addItems({QStringLiteral("4442"), QStringLiteral("4428")});
    m_cardTypeCombo->setCurrentIndex(m_cardType);
    connect(m_cardTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Card4442Dialog::setCardType);

    m_pinCombo->setEditable(true);
    // The field is built for 6 digits; updateKeyFromSetting just below sets the length for the
    // stored type, for example 4 digits for an SLE4428.
    m_pinCombo->setLineEdit(new HexLineEdit(6, m_pinCombo));
    updateKeyFromSetting();

    connect(m_btnSaveKey, &QPushButton::clicked, this, &Card4442Dialog::onBtnSaveKey);
    m_table->rowMultiplier = 16;
    m_table->offsetRowLabel = tr_("New Password");

    createRows(kRows, 32, QStringLiteral("Offset"), 16);
    m_rows.first()->labelPrefix = QStringLiteral("New Password");
    BlockToWidget();
    retranslateUi();

    layOut({m_cardTypeCombo, m_pinLabel, m_pinCombo, m_btnSaveKey}, 10, false);
}

Card4442Dialog::~Card4442Dialog()
{
    if (!m_scene)
        return;
    // The side's other chip data is kept; only the contact record, and the card type when the list
    // has rows, are replaced.
    ChipData after = ChipData::of(m_scene);
    after.contact.cardType = m_cardType;
    after.contact.key = m_pinCombo->currentText();
    after.contact.rows = m_writeList;
    // Only a list with rows makes the side a contact chip card: a card
    // without rows to write never has a PIN presented.
    if (!m_writeList.isEmpty())
        after.contactCardType = m_cardType == 1 ? DrawScene::Card4428 : DrawScene::Card4442;
    ChipDataCommand::commit(m_scene, after);
}

QStringList Card4442Dialog::keyList(int type)
{
    const QStringList defaults = type == 1 ? QStringList{QStringLiteral("FFFF"), QStringLiteral("0000")}
                                           : QStringList{QStringLiteral("FFFFFF"), QStringLiteral("000000")};
    return ChipSecrets::readList(pinGroup(type), QStringLiteral("DefaultKeys"), defaults);
}

void Card4442Dialog::retranslateUi()
{
    m_pinLabel->setText(tr_("Password"));
    m_btnSaveKey->setText(tr_("Save Key"));
    retranslateButtons(tr_("Write 4442/4428 data"));
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({tr_("Offset"), tr_("Data")});
    for (NtagPageWidget *row : qAsConst(m_rows))
        row->retranslateUi();
}

void Card4442Dialog::BlockToWidget()
{
    // The rows show their records first: the new-PIN field then takes its
    // length with the record's tick, not with one a switch took away.
    showRows(m_cardType == 1 ? 65 : 17, 0);
    m_rows.first()->dataField()->setDigits(pinDigits(m_cardType));
}

void Card4442Dialog::setBlockData(NtagPageValue entry)
{
    storeEntry(entry);
}

void Card4442Dialog::updateKeyFromSetting()
{
    auto *field = static_cast<HexLineEdit *>(m_pinCombo->lineEdit());
    field->setDigits(pinDigits(m_cardType));
    // The entries of the old type are cleared, and the PIN falls back to the factory PIN;
    // setCardType then loads the stored PIN over it.
    m_pinCombo->clear();
    m_pinCombo->addItems(keyList(m_cardType));
    m_pinCombo->setCurrentText(factoryPin(m_cardType));
}

QString Card4442Dialog::typeName(int type) const
{
    return WriteListRules::contactTypeName(type);
}

QString Card4442Dialog::entryRefusal(const NtagPageValue &entry, int type) const
{
    // An entry is judged with the type's factory PIN, so the PIN typed in the combo does not
    // decide whether that single entry fits the type.
    return WriteListRules::contactRefusal({entry}, type, factoryPin(type));
}

void Card4442Dialog::setCardType(int type)
{
    if (type != 0 && type != 1)
        type = 0;
    if (type == m_cardType)
        return;
    // The list is always one its card type takes: a type that some of its
    // entries do not fit is taken only when the operator lets them go.
    if (!fitListTo(type)) {
        // The blocker keeps the reverted index from calling setCardType again.
        const QSignalBlocker blocker(m_cardTypeCombo);
        m_cardTypeCombo->setCurrentIndex(m_cardType);
        return;
    }
    QString reason;
    // The PIN shown is stored under the old type's group before m_cardType changes; after the
    // change it would be filed under the new type.
    if (!ChipSecrets::writeText(pinGroup(m_cardType), QStringLiteral("Key"), m_pinCombo->currentText(), &reason))
        warnNotSaved(tr_("The PIN was not saved."), reason);
    m_cardType = type;
    {
        // The combo is updated without a signal, because this method is also reached from setScene
        // and applyBlockType, not only from the combo.
        const QSignalBlocker blocker(m_cardTypeCombo);
        m_cardTypeCombo->setCurrentIndex(type);
    }
    AppSettings::setValue(QStringLiteral("SmartCard/Card4442"), QStringLiteral("CardType"), type);
    updateKeyFromSetting();
    BlockToWidget();
    m_pinCombo->setCurrentText(ChipSecrets::readText(pinGroup(type), QStringLiteral("Key"), factoryPin(type)));
}

void Card4442Dialog::onBtnSaveKey()
{
    const QString pin = m_pinCombo->currentText();
    const int digits = pinDigits(m_cardType);
    // For example, a 5-digit PIN on an SLE4442 is refused, because that type needs 6 digits.
    if (pin.size() != digits) {
        UiPrompt::warning(this, tr_("Error"), QStringLiteral("%1 %2.").arg(tr_("Key length must be")).arg(digits));
        return;
    }
    saveKeyToList(m_pinCombo, pinGroup(m_cardType), keyList(m_cardType), tr_("The PIN was not saved."));
}

void Card4442Dialog::updateCardData(QString text)
{
    takeDump(text, 32, 1, 64, QStringLiteral("SmartCard/Card4442"));
}

void Card4442Dialog::setScene(DrawScene *scene)
{
    if (scene == m_scene)
        return;
    // The list is emptied before the type switch, so the switch does not fit the previous side's
    // rows to the new type.
    m_writeList.clear();
    m_scene = scene;
    if (!scene || !scene->m_pCard4442)
        return;
    const Card4442Data contact = *scene->m_pCard4442;
    // The side's type and rows come together: the type is taken first, so
    // that the rows are not checked against the dialog's type.
    setCardType(contact.cardType);
    m_writeList = contact.rows;
    listToRecords();
    // An empty PIN leaves the PIN loaded by setCardType in place.
    if (!contact.key.isEmpty())
        m_pinCombo->setCurrentText(contact.key);
    BlockToWidget();
}

void Card4442Dialog::onBtnSetting()
{
    runSettingDialog(m_cardType == 1 ? 0x20000 : 0x10000);
}

void Card4442Dialog::onBtnAddToList()
{
    addShownToList();
}

void Card4442Dialog::onBtnWriteToCard()
{
    // The card at the reader is the print job's while one runs.
    if (PrintRuns::refuseDeviceUse(this))
        return;
    SCardReader reader;
    // The PIN in the combo is sent as typed; the current record supplies the values of rows that
    // read from a database column.
    const int result = reader.write4442Data(m_cardType, m_pinCombo->currentText(), m_writeList, currentRecord());
    showWriteResult(result, tr_("Write 4442/4428 data"), reader.refusal());
}

void Card4442Dialog::writeRoot(QXmlStreamWriter *writer) const
{
    writer->writeAttribute(QStringLiteral("CardType4442"), QString::number(m_cardType));
    // The place is set first, so a PIN text that XML cannot hold refuses the file under
    // "Pages4442".
    XmlText::setPlace(QStringLiteral("Pages4442"));
    XmlText::writeAttribute(writer, QStringLiteral("Key4442"), m_pinCombo->currentText());
    writeEntries(writer);
}

QString Card4442Dialog::listRefusal(const QList<NtagPageValue> &entries) const
{
    // Unlike entryRefusal, the whole list is checked with the PIN currently in the combo.
    return WriteListRules::contactRefusal(entries, m_cardType, m_pinCombo->currentText());
}

void Card4442Dialog::applyBlockType(const WriteListRules::Block &block)
{
    setCardType(block.cardType);
    // Unlike setScene, a block's PIN is taken even when it is empty, since readRoot reads a
    // missing Key4442 as an empty PIN.
    m_pinCombo->setCurrentText(block.pin);
}
