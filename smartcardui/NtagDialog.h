#pragma once

#include "smartcardui/PageListDialog.h"

class QComboBox;

// The NTAG/Ultralight write list of a document's front side: which pages
// of an NTAG 213/215/216 or Ultralight EV1 chip receive which data, typed
// or from a database column. Works on a copy; when it goes, the list
// returns to the side as one undoable change.
class NtagDialog : public PageListDialog
{
    Q_OBJECT
public:
    explicit NtagDialog(const QStringList &columns, QWidget *parent = nullptr);
    ~NtagDialog() override;

    void setScene(DrawScene *scene);
    void setCardType(int type) override;
    void refreshTable() override { PageListDialog::refreshTable(); }
    void retranslateUi();
    QComboBox *cardTypeCombo() const { return m_cardTypeCombo; }

    // Pages of a chip type (45, 135, 231, 20, 41).
    static int pageCount(int cardType);

public slots:
    void updateCardData(QString text) override;
    void BlockToWidget();
    void setBlockData(NtagPageValue entry);
    void onBtnSetting() override;
    void onBtnAddToList() override;
    void onBtnWriteToCard() override;
    void delOneWriteBlock() { deleteRow(); }
    void delAllWriteData() { deleteAll(); }

protected:
    WriteListRules::Kind kind() const override { return WriteListRules::Tag; }
    void writeRoot(QXmlStreamWriter *writer) const override;
    void applyBlockType(const WriteListRules::Block &block) override { setCardType(block.cardType); }
    void showSelection() override { BlockToWidget(); }
    QString listRefusal(const QList<NtagPageValue> &entries) const override;
    QString entryRefusal(const NtagPageValue &entry, int type) const override;
    QString typeName(int type) const override;

private:
    // Shows a tag type without asking or remembering it as the type last
    // chosen: a document's own type.
    void showCardType(int type);

    QComboBox *m_cardTypeCombo = nullptr;
};
