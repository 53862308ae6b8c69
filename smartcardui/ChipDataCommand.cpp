#include "smartcardui/ChipDataCommand.h"

#include "core/ActionRights.h"
#include "core/AppTranslation.h"
#include "editor/DrawScene.h"

#include <QUndoStack>

ChipData ChipData::of(const DrawScene *scene)
{
    ChipData data;
    data.m1Blocks = scene->m_m1Blocks;
    data.m1CardType = scene->m_m1CardType;
    data.ntagPages = scene->m_ntagPages;
    data.ntagCardType = scene->m_ntagCardType;
    if (scene->m_pCard4442)
        data.contact = *scene->m_pCard4442;
    data.contactCardType = int(scene->contactCardType());
    return data;
}

void ChipData::applyTo(DrawScene *scene) const
{
    scene->m_m1Blocks = m1Blocks;
    scene->m_m1CardType = m1CardType;
    scene->m_ntagPages = ntagPages;
    scene->m_ntagCardType = ntagCardType;
    if (scene->m_pCard4442)
        *scene->m_pCard4442 = contact;
    scene->setContactCardType(DrawScene::ContactCardType(contactCardType));
}

bool ChipData::operator==(const ChipData &other) const
{
    return m1Blocks == other.m1Blocks && m1CardType == other.m1CardType && ntagPages == other.ntagPages
           && ntagCardType == other.ntagCardType && contact == other.contact
           && contactCardType == other.contactCardType;
}

ChipDataCommand::ChipDataCommand(DrawScene *scene, const ChipData &before, const ChipData &after)
    : m_scene(scene)
    , m_before(before)
    , m_after(after)
{
    setText(AppTranslation::translate(QStringLiteral("Chip data")));
}

void ChipDataCommand::undo()
{
    m_before.applyTo(m_scene);
}

void ChipDataCommand::redo()
{
    m_after.applyTo(m_scene);
}

void ChipDataCommand::commit(DrawScene *scene, const ChipData &after)
{
    if (!scene)
        return;
    const ChipData before = ChipData::of(scene);
    // A list changed in the dialog goes into the document with the right
    // of the dialog's action as it stands when the dialog closes.
    // ... and not into a document that prints: its job keeps the lists it
    // began with.
    if (before == after || scene->refuseChange() || !ActionRights::hold())
        return;
    if (QUndoStack *stack = scene->undoStack())
        stack->push(new ChipDataCommand(scene, before, after));
    else
        after.applyTo(scene);
}
