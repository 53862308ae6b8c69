#pragma once

// The pictures of card documents as tests look at them: found by name on a
// side, and the bytes a document's text holds for them.

#include "document/DocumentFile.h"
#include "editor/DrawScene.h"
#include "items/GraphicsPixmapItem.h"
#include "items/ItemOps.h"

#include <QByteArray>
#include <QString>

namespace PictureDocuments {

// The picture item of the name on a side (at any depth of groups), or null.
inline GraphicsPixmapItem *pictureNamed(DrawScene *side, const QString &name)
{
    for (QGraphicsItem *item : side->items()) {
        auto *picture = qobject_cast<GraphicsPixmapItem *>(ItemOps::object(item));
        if (picture && picture->objectName() == name)
            return picture;
    }
    return nullptr;
}

// The document text with the `data` of the item of the name holding bytes.
inline QByteArray withData(const QByteArray &xml, const QString &name, const QByteArray &bytes)
{
    const int item = xml.indexOf("ObjectName=\"" + name.toUtf8() + "\"");
    const int from = xml.indexOf("<data>", item) + 6;
    const int to = xml.indexOf("</data>", from);
    return QByteArray(xml).replace(from, to - from, bytes.toBase64());
}

// The bytes the document text holds for the item of the name.
inline QByteArray dataOf(const QByteArray &xml, const QString &name)
{
    const int item = xml.indexOf("ObjectName=\"" + name.toUtf8() + "\"");
    const int from = xml.indexOf("<data>", item) + 6;
    const int to = xml.indexOf("</data>", from);
    return item < 0 || from < 6 || to < 0 ? QByteArray() : QByteArray::fromBase64(xml.mid(from, to - from));
}

// The text of the document file at path.
inline QByteArray documentText(const QString &path)
{
    QByteArray data;
    if (!DocumentFile::read(path, &data))
        return QByteArray();
    return DocumentFile::decipher(path, data);
}

} // namespace PictureDocuments
