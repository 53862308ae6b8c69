#include "smartcardui/PageListDialog.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "editor/DrawScene.h"
#include "smartcard/ChipWritePlan.h"
#include "smartcardui/NtagPageWidget.h"
#include "smartcardui/WriteListTables.h"

#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

PageListDialog::PageListDialog(const QStringList &columns, QWidget *parent, int records, int offset)
    : WriteListDialog(columns, parent)
    , m_records(records)
    , m_offset(offset)
{
    for (int i = 0; i < records; ++i)
        m_records[i].pageNum = i - offset;
    m_table = new NtagTableWidget(this);
    setTable(m_table);
}

void PageListDialog::createRows(int count, int digits, const QString &prefix, int multiplier)
{
    if (m_rows.size() == count)
        return;
    qDeleteAll(m_rows);
    m_rows.clear();
    for (int i = 0; i < count; ++i) {
        auto *row = new NtagPageWidget(m_records.at(i).pageNum, digits, m_rowsPanel);
        row->labelPrefix = prefix;
        row->labelMultiplier = multiplier;
        row->setColumns(m_columns);
        connect(row, &NtagPageWidget::valueChanged, this,
                [this](const NtagPageValue &entry) { storeEntry(entry); });
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void PageListDialog::showRows(int count, int disabledBelow)
{
    m_shown = count;
    for (int i = 0; i < m_rows.size(); ++i) {
        NtagPageWidget *row = m_rows.at(i);
        if (i >= count) {
            row->hide();
            continue;
        }
        const NtagPageValue &record = m_records.at(i);
        row->pageNum = record.pageNum;
        row->showEntry(record.isWrite, record.source, record.data, record.dbColumn);
        row->setEnabled(i >= disabledBelow);
        row->show();
    }
}

bool PageListDialog::storeEntry(const NtagPageValue &entry)
{
    // Compared before the offset is added: any int is safe. A page or row
    // of no card reaches no record.
    if (entry.pageNum < -m_offset || entry.pageNum >= m_records.size() - m_offset
        || !(contactRows() ? entry.isContactRow() : entry.isNtagPage()))
        return false;
    m_records[entry.pageNum + m_offset] = entry;
    return true;
}

void PageListDialog::listToRecords()
{
    for (const NtagPageValue &listed : qAsConst(m_writeList))
        storeEntry(listed);
    refreshTable();
}

void PageListDialog::resetRecords()
{
    for (int i = 0; i < m_records.size(); ++i) {
        NtagPageValue fresh;
        fresh.pageNum = m_records.at(i).pageNum;
        fresh.data = m_blankData;
        m_records[i] = fresh;
    }
}

bool PageListDialog::locksCard(const NtagPageValue &entry) const
{
    return tagList() && entry.isWrite && entry.source == 0
           && ChipWritePlan::tagPageLocksAnyTag(entry.pageNum, entry.data);
}

bool PageListDialog::mayLockByValue(const NtagPageValue &entry) const
{
    return tagList() && entry.isWrite && entry.source == 1 && ChipWritePlan::isTagLockPage(entry.pageNum);
}

bool PageListDialog::askLocking(QList<NtagPageValue> *entries)
{
    QStringList locking;
    QStringList bound;
    for (const NtagPageValue &entry : qAsConst(*entries)) {
        if (locksCard(entry))
            locking << QStringLiteral("%1: %2").arg(ChipWritePlan::describePage(entry.pageNum), entry.data);
        else if (mayLockByValue(entry))
            bound << QStringLiteral("%1 (%2)").arg(ChipWritePlan::describePage(entry.pageNum), entry.dbColumn);
    }
    const bool lockingAllowed = confirmLocking(locking);
    const bool boundAllowed = allowBoundLocking(bound);
    for (NtagPageValue &entry : *entries) {
        if (locksCard(entry))
            entry.mayLock = lockingAllowed;
        else if (mayLockByValue(entry))
            entry.mayLock = boundAllowed;
    }
    return lockingAllowed;
}

bool PageListDialog::fitListTo(int type)
{
    QList<NtagPageValue> kept;
    QStringList refusals;
    QList<int> dropped;
    for (const NtagPageValue &entry : qAsConst(m_writeList)) {
        const QString refusal = entryRefusal(entry, type);
        if (refusal.isEmpty()) {
            kept.append(entry);
        } else {
            refusals << refusal;
            dropped << entry.pageNum;
        }
    }
    if (!allowTypeSwitch(refusals, typeName(type), typeName(m_cardType)))
        return false;
    if (refusals.isEmpty())
        return true;
    // The entries taken out are no longer ticked in their rows: an Add
    // would only offer them again.
    for (const int page : qAsConst(dropped)) {
        if (page >= -m_offset && page < m_records.size() - m_offset)
            m_records[page + m_offset].isWrite = false;
    }
    m_writeList = kept;
    refreshTable();
    return true;
}

void PageListDialog::addShownToList()
{
    // A listed entry whose row the operator left as it was listed stays as
    // it is listed (written or not, with its own permission to lock): Add
    // changes only what was touched. Only the entries made now are asked
    // about.
    QList<NtagPageValue> shown;
    QList<bool> kept;
    for (int i = 0; i < m_shown && i < m_records.size(); ++i) {
        const NtagPageValue &record = m_records.at(i);
        const auto listed = std::find_if(m_writeList.cbegin(), m_writeList.cend(),
                                         [&record](const NtagPageValue &e) { return e.pageNum == record.pageNum; });
        if (listed != m_writeList.cend() && *listed == record) {
            shown.append(*listed);
            kept.append(true);
        } else if (record.isWrite) {
            NtagPageValue entry(record);
            entry.mayLock = false;
            shown.append(entry);
            kept.append(false);
        }
    }
    // Listed entries whose rows are not shown (a list of another card
    // type, from a document or a file) stay as they are: only a type
    // switch takes entries out, and it asks.
    for (const NtagPageValue &listed : qAsConst(m_writeList)) {
        if (listed.pageNum >= m_shown - m_offset || listed.pageNum < -m_offset) {
            shown.append(listed);
            kept.append(true);
        }
    }
    // A list no card could take is not made: the list stays as it was.
    const QString refused = listRefusal(shown);
    if (!refused.isEmpty()) {
        warnUnwritable(refused);
        return;
    }
    // Entries that lock the tag for good enter the list only when the
    // operator agrees, whatever tag the editor shows: the card in the
    // station decides where a page locks it.
    m_writeList = settleAdded(
        shown, kept, [this](QList<NtagPageValue> *entries) { return askLocking(entries); },
        [this](const NtagPageValue &entry) { return locksCard(entry); });
    refreshTable();
}

void PageListDialog::takeDump(const QString &text, int digits, int first, int maxRecords, const QString &typeGroup)
{
    const int n = qMin(text.size() / digits, maxRecords);
    for (int i = 0; i < n; ++i)
        m_records[first + i].data = text.mid(digits * i, digits);
    const int stored = AppSettings::value(typeGroup, QStringLiteral("CardType"), 0).toInt();
    if (stored == m_cardType)
        showSelection();
    else
        setCardType(stored);
}

QMap<QString, QVariant> PageListDialog::currentRecord() const
{
    return m_scene ? m_scene->m_dbDataMap : QMap<QString, QVariant>();
}

void PageListDialog::refreshTable()
{
    m_table->tagList = tagList();
    m_table->setEntries(m_writeList);
}

void PageListDialog::clearList()
{
    m_table->setRowCount(0);
    m_writeList.clear();
}

bool PageListDialog::takeBlock(WriteListRules::Block block)
{
    if (!askLocking(&block.pages))
        return false;
    // The list and its ticks are replaced whole: no row stays ticked from
    // the list before, and an Add brings none of it back.
    clearList();
    resetRecords();
    applyBlockType(block);
    for (const NtagPageValue &entry : qAsConst(block.pages)) {
        m_writeList.append(entry);
        storeEntry(entry);
    }
    refreshTable();
    return true;
}

void PageListDialog::writeEntries(QXmlStreamWriter *writer) const
{
    for (const NtagPageValue &entry : m_writeList)
        entry.writeXml(writer);
}

void PageListDialog::deleteRow()
{
    const int r = takeCurrentTableRow();
    if (r >= 0 && r < m_writeList.size())
        m_writeList.removeAt(r);
}
