#include "smartcardui/PageListDialog.h"

#include "core/AppSettings.h"
#include "editor/DrawScene.h"
#include "smartcardui/NtagPageWidget.h"
#include "smartcardui/WriteListTables.h"

#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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
    const int index = entry.pageNum + m_offset;
    if (index < 0 || index >= m_records.size())
        return false;
    m_records[index] = entry;
    return true;
}

void PageListDialog::listToRecords()
{
    for (const NtagPageValue &listed : qAsConst(m_writeList)) {
        NtagPageValue entry(listed);
        entry.dbColumn = editorColumn(entry.source, entry.dbColumn);
        storeEntry(entry);
    }
    refreshTable();
}

void PageListDialog::addShownToList()
{
    clearList();
    for (int i = 0; i < m_shown && i < m_records.size(); ++i) {
        if (!m_records.at(i).isWrite)
            continue;
        m_writeList.append(m_records.at(i));
        m_table->insertPageRow(m_table->rowCount(), m_records.at(i));
    }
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
    m_table->setRowCount(0);
    for (int i = 0; i < m_writeList.size(); ++i)
        m_table->insertPageRow(i, m_writeList.at(i));
}

void PageListDialog::clearList()
{
    m_table->setRowCount(0);
    m_writeList.clear();
}

QString PageListDialog::entryName() const
{
    return QStringLiteral("NTagPageData");
}

void PageListDialog::importEntry(QXmlStreamReader *reader)
{
    NtagPageValue entry;
    entry.readXml(reader);
    m_writeList.append(entry);
    storeEntry(entry);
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
