#pragma once

#include <QString>

class DrawScene;
class GraphicsItem;

// Creates the card item that a document element stands for.
namespace ItemFactory {

// A new item for the element name, without parent and with a placeholder
// rectangle (its element sets the real geometry); null when the name is no
// item kind. Groups are read by the document reader itself.
GraphicsItem *createItem(const QString &elementName, DrawScene *scene);

// False for the kinds that keep the stacking order their element gives them
// (print blocks and magnetic tracks), true for every other item.
bool takesStackingNumber(const QString &elementName);

} // namespace ItemFactory
