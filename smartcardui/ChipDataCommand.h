#pragma once

#include "smartcard/WriteListRecords.h"

#include <QList>
#include <QUndoCommand>

class DrawScene;

// The chip data of a card side: the Mifare and NTAG write lists with
// their card types, the contact-chip record and the contact chip type.
struct ChipData
{
    QList<BlockValue> m1Blocks;
    int m1CardType = 0;
    QList<NtagPageValue> ntagPages;
    int ntagCardType = 0;
    Card4442Data contact;
    int contactCardType = 0;

    static ChipData of(const DrawScene *scene);
    void applyTo(DrawScene *scene) const;
    bool operator==(const ChipData &other) const;
    bool operator!=(const ChipData &other) const { return !(*this == other); }
};

// One undoable change of a side's chip data, as a write-list dialog leaves
// it when it closes.
class ChipDataCommand : public QUndoCommand
{
public:
    ChipDataCommand(DrawScene *scene, const ChipData &before, const ChipData &after);

    void undo() override;
    void redo() override;

    // Puts the new chip data into the side: as an undo step on the side's
    // stack when it has one (so the document counts as changed), else
    // directly. Nothing happens when nothing changed, nor while the side's
    // document prints (refused and told), nor when the rights of the action
    // under way no longer hold (ActionRights::hold).
    static void commit(DrawScene *scene, const ChipData &after);

private:
    DrawScene *m_scene;
    ChipData m_before;
    ChipData m_after;
};
