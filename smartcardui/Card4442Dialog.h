#pragma once

#include "smartcardui/PageListDialog.h"

class QComboBox;
class QLabel;

// The contact chip of a document's front side: SLE4442 (256 bytes, 6-digit
// PIN) or SLE4428 (1024 bytes, 4-digit PIN), the PIN that unlocks the card,
// an optional new PIN (the first row) and the 16-byte rows to write.
// Works on a copy; when it goes, type, PIN and rows return to the side as
// one undoable change, and the side gets the contact chip type when the
// list holds rows.
class Card4442Dialog : public PageListDialog
{
    Q_OBJECT
public:
    explicit Card4442Dialog(const QStringList &columns, QWidget *parent = nullptr);
    ~Card4442Dialog() override;

    void setScene(DrawScene *scene);
    void setCardType(int type) override;
    void refreshTable() override { PageListDialog::refreshTable(); }
    void retranslateUi();
    QComboBox *cardTypeCombo() const { return m_cardTypeCombo; }
    QComboBox *pinCombo() const { return m_pinCombo; }

    static QStringList keyList(int type);

public slots:
    void updateCardData(QString text) override;
    void BlockToWidget();
    void setBlockData(NtagPageValue entry);
    void updateKeyFromSetting();
    void onBtnSaveKey();
    void onBtnSetting() override;
    void onBtnAddToList() override;
    void onBtnWriteToCard() override;
    void delOneWriteBlock() { deleteRow(); }
    void delAllWriteData() { deleteAll(); }

protected:
    WriteListRules::Kind kind() const override { return WriteListRules::Contact; }
    void writeRoot(QXmlStreamWriter *writer) const override;
    void applyBlockType(const WriteListRules::Block &block) override;
    void showSelection() override { BlockToWidget(); }
    QString listRefusal(const QList<NtagPageValue> &entries) const override;
    // By the plan of the card type, with a PIN that type takes: the PIN
    // shown is the new type's own once the type changes.
    QString entryRefusal(const NtagPageValue &entry, int type) const override;
    QString typeName(int type) const override;

private:

    QLabel *m_pinLabel = nullptr;
    QComboBox *m_cardTypeCombo = nullptr;
    QComboBox *m_pinCombo = nullptr;
    QPushButton *m_btnSaveKey = nullptr;
};
