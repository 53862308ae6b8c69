#pragma once

#include "smartcard/WriteListRecords.h"
#include "smartcard/WriteListRules.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class DrawScene;
class QComboBox;
class QPushButton;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class QXmlStreamAttributes;
class QXmlStreamReader;
class QXmlStreamWriter;
class WriteListTable;

// What the three write-list dialogs (Mifare, NTAG, SLE4442/4428) share: the
// database column names, the front card side they edit a copy of, the rows
// panel in its scroll area, the Setting / Add / Import / Export / Write
// buttons, the table, the encoding-station dialog, the error box of a write,
// and the write-list file (a file holding one write-list block).
class WriteListDialog : public QDialog
{
    Q_OBJECT
public:
    WriteListDialog(const QStringList &columns, QWidget *parent);

    QPushButton *settingButton() const { return m_btnSetting; }
    QPushButton *addButton() const { return m_btnAdd; }
    QPushButton *importButton() const { return m_btnImport; }
    QPushButton *exportButton() const { return m_btnExport; }
    QPushButton *writeButton() const { return m_btnWrite; }
    QWidget *rowsPanel() const { return m_rowsPanel; }
    QScrollArea *scrollArea() const { return m_scrollArea; }

public slots:
    virtual void onBtnSetting() = 0;
    virtual void onBtnAddToList() = 0;
    void onBtnImportToList() { importFromFile(); }
    void onBtnExportToFile() { exportToFile(); }
    virtual void onBtnWriteToCard() = 0;

protected:
    // The texts of Setting, Add to list, Import to list, Export to file and Write.
    void retranslateButtons(const QString &writeText);
    // Setting, Add, Import, Export and Write in a row, then a 20-pixel spacing.
    QLayout *buttonRow();
    // The dialog's layout: a top row of the given widgets (margin 5), the
    // rows panel, the button row when it is not in the top row, the table.
    void layOut(const QList<QWidget *> &top, int spacing, bool buttonsOnTop);
    // Removes the table's current row and gives its number; -1 when there is none.
    int takeCurrentTableRow();
    // Makes the dialog's minimum width show the widest row editor whole.
    void fitRowsWidth();
    // Takes the dialog's table: no editing, whole rows, the headers' style,
    // deletions to deleteOneRow/deleteAllRows of the dialog.
    void setTable(WriteListTable *table);
    // Runs the encoding-station dialog for a chip kind; its dump reaches
    // updateCardData.
    void runSettingDialog(int cardTypeFlag);
    // The error box of a failed write (0x31000 plus the 16-bit result),
    // with the entry and the reason when the writer refused the list.
    void showWriteResult(int result, const QString &title, const QString &refusal);
    // Puts the combo's key first in `keys`, the saved key list of a settings
    // group, unless the list holds it already; the combo then offers the
    // list with the key chosen. When the list cannot be saved, the combo
    // stays as it was and the operator is told (`notSaved` and the reason).
    void saveKeyToList(QComboBox *combo, const QString &group, QStringList keys, const QString &notSaved);
    // Asks before entries that lock the card for good (named one a line)
    // enter the list; true when there are none or the operator says Yes.
    bool confirmLocking(const QStringList &entries);
    // Asks whether entries that take their value from a column where a value
    // can lock the card for good (named one a line) may lock it; true for
    // Yes, and true when there are none. Without that permission a record
    // whose value would lock the card is refused when it is written.
    bool allowBoundLocking(const QStringList &entries);
    // The entries an Add lists, in the order taken: an entry kept as listed
    // (kept[i]) as it is, with its own permission to lock; the entries made
    // now after askLocking (called once, with those only) settled theirs,
    // less those that lock the card for good when the operator declined.
    template <typename Entry, typename Ask, typename Locks>
    static QList<Entry> settleAdded(const QList<Entry> &taken, const QList<bool> &kept, Ask askLocking,
                                    Locks locksCard)
    {
        QList<Entry> asked;
        for (int i = 0; i < taken.size(); ++i) {
            if (!kept.at(i))
                asked.append(taken.at(i));
        }
        const bool lockingAllowed = askLocking(&asked);
        QList<Entry> settled;
        for (int i = 0, a = 0; i < taken.size(); ++i) {
            if (kept.at(i)) {
                settled.append(taken.at(i));
                continue;
            }
            const Entry &entry = asked.at(a++);
            if (lockingAllowed || !locksCard(entry))
                settled.append(entry);
        }
        return settled;
    }
    // The warning that entries were not taken because no card could take
    // the list they would make (the entry and the reason): the same check
    // as an import's and a write's.
    void warnUnwritable(const QString &refusal);
    // The one question of a card-type switch: the entries of the list that
    // the new type does not take (each "entry: reason", one a line) are
    // named; true when there are none or the operator lets them go (Yes),
    // false when the type and the list are to stay as they are (No).
    bool allowTypeSwitch(const QStringList &refusals, const QString &newType, const QString &oldType);
    // The warning that a key or PIN was not saved, with the reason.
    void warnNotSaved(const QString &what, const QString &reason);
    // The largest write-list file read: far beyond any list a card can
    // take, far below what would strain the program.
    static constexpr qint64 MaxFileSize = 256 * 1024;
    // Why a write-list file of `size` bytes is not read (the rule of Import,
    // which Export follows); empty when it is within the limit.
    static QString fileSizeRefusal(qint64 size);
    // Settings group and key of the folder of the write-list files.
    static QString startFolder();
    static void rememberFolder(const QString &filePath);

    // The write-list file.
    void exportToFile();
    void importFromFile();
    // The kind of list the dialog edits; its file's root element.
    virtual WriteListRules::Kind kind() const = 0;
    QString rootName() const { return WriteListRules::rootName(kind()); }
    virtual void writeRoot(QXmlStreamWriter *writer) const = 0;   // attributes, then entries
    // Takes a list read whole, which the list's rules let through
    // (WriteListRules::readListFile), in place of the dialog's: permission to
    // lock the card is asked first (false: the operator declined, nothing
    // changed); then the list, its ticks and the editor records are
    // replaced whole, and the block's card type (and PIN) applied as the
    // operator's own choice.
    virtual bool takeBlock(WriteListRules::Block block) = 0;
    virtual bool listIsEmpty() const = 0;
    // Why an import would refuse the list as the dialog holds it (its card
    // type and key or PIN with it); empty when it would take it. Export
    // writes only a list this finds nothing against, in a file no larger
    // than an import reads.
    virtual QString exportRefusal() const = 0;
    // Empties the list and the table.
    virtual void clearList() = 0;
    virtual void refreshTable() = 0;
    // Shows the current selection in the editor rows again.
    virtual void showSelection() = 0;
    virtual void updateCardData(QString text) = 0;
    virtual void deleteRow() = 0;
    virtual void deleteAll() = 0;

    QStringList m_columns;
    DrawScene *m_scene = nullptr;
    QPushButton *m_btnSetting = nullptr;
    QPushButton *m_btnAdd = nullptr;
    QPushButton *m_btnImport = nullptr;
    QPushButton *m_btnExport = nullptr;
    QPushButton *m_btnWrite = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_rowsPanel = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    WriteListTable *m_tableBase = nullptr;
};
