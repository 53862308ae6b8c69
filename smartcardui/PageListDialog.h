#pragma once

#include "smartcard/WriteListRecords.h"
#include "smartcardui/WriteListDialog.h"

#include <QList>
#include <QVector>

class NtagPageWidget;
class NtagTableWidget;

// What the NTAG and the SLE4442/4428 write-list dialogs share: one editor
// record and one row editor per page or row (record index = page number +
// offset), the ticked records of the chip type shown as the list in record
// order, and a two-column table.
class PageListDialog : public WriteListDialog
{
    Q_OBJECT
public:
    const QList<NtagPageValue> &writeList() const { return m_writeList; }
    const NtagPageValue &record(int index) const { return m_records.at(index); }
    QList<NtagPageWidget *> rowEditors() const { return m_rows; }
    NtagTableWidget *table() const { return m_table; }
    int cardType() const { return m_cardType; }
    int rowsShown() const { return m_shown; }
    // Shows the records of another chip type (the subclass's list of types).
    virtual void setCardType(int type) = 0;

protected:
    // records: how many editor records; offset: record index of page 0.
    PageListDialog(const QStringList &columns, QWidget *parent, int records, int offset);

    // Creates the row editors (once) for the first `count` records.
    void createRows(int count, int digits, const QString &prefix, int multiplier);
    // Shows the first `count` records in their rows; rows below
    // `disabledBelow` are shown but not editable; the other rows are hidden.
    void showRows(int count, int disabledBelow);
    // Stores an entry into the record of its page; false when it has none.
    bool storeEntry(const NtagPageValue &entry);
    // Fills the records from the list as it stands (an entry bound to a
    // column the data source lacks keeps it; its row shows the first
    // column), then the table.
    void listToRecords();
    // Every record as a new dialog has it: not ticked, typed data of zeros.
    void resetRecords();
    // The list := for each record shown, in record order, its listed entry
    // as listed when the operator left its row as it was listed, else the
    // record when it is ticked; then the listed entries of records not
    // shown (an Add never drops them). Entries made now that lock the card
    // for good enter only when the operator agrees.
    void addShownToList();
    // Makes the list one a card of the type takes before the type is
    // switched to it: true when it is one, or when the operator lets the
    // entries it does not take (named with the reason) go, which leave the
    // list and their rows' ticks; false, the list unchanged, when the
    // operator keeps them.
    bool fitListTo(int type);
    // Why a card of the type does not take the entry (the entry and the
    // reason); empty when it does. Permission to lock is asked apart.
    virtual QString entryRefusal(const NtagPageValue &entry, int type) const = 0;
    // The type's name as the card-type combo shows it.
    virtual QString typeName(int type) const = 0;
    // A tag's list (not contact rows): its entries can lock the tag.
    bool tagList() const { return !contactRows(); }
    // An entry marked for writing whose fixed data locks some tag, and one
    // taking a column's value on a page where a value can lock some tag:
    // whatever tag the card in the station is.
    bool locksCard(const NtagPageValue &entry) const;
    bool mayLockByValue(const NtagPageValue &entry) const;
    // Asks about those entries, as MifareDialog::askLocking.
    bool askLocking(QList<NtagPageValue> *entries);
    // Why no card could take the entries (the entry and the reason), with
    // the dialog's card type (and PIN); empty when one could. Add, import,
    // a document and the writer decide by the same rules
    // (WriteListRules). Permission to lock is asked apart.
    virtual QString listRefusal(const QList<NtagPageValue> &entries) const = 0;
    // Takes the card type (and PIN) of an imported block as the
    // operator's choice.
    virtual void applyBlockType(const WriteListRules::Block &block) = 0;
    // A dump from the encoding-station dialog: puts data texts of `digits`
    // digits each into the records from `first` on (at most maxRecords),
    // then shows the chip type that dialog left in the settings group.
    void takeDump(const QString &text, int digits, int first, int maxRecords, const QString &typeGroup);
    QMap<QString, QVariant> currentRecord() const;

    void refreshTable() override;
    bool listIsEmpty() const override { return m_writeList.isEmpty(); }
    QString exportRefusal() const override { return listRefusal(m_writeList); }
    void clearList() override;
    bool takeBlock(WriteListRules::Block block) override;
    // The records are SLE rows (the new-PIN row first), not NTAG pages.
    bool contactRows() const { return m_offset == 1; }
    void writeEntries(QXmlStreamWriter *writer) const;
    void deleteRow() override;
    void deleteAll() override { clearList(); }

    QVector<NtagPageValue> m_records;
    int m_offset = 0;
    // The typed data of a record not yet filled: a page or a row of zeros.
    QString m_blankData = QStringLiteral("00000000");
    QList<NtagPageValue> m_writeList;
    QList<NtagPageWidget *> m_rows;
    NtagTableWidget *m_table = nullptr;
    int m_cardType = 0;
    int m_shown = 0;
};
