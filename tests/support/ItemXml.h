#pragma once

#include "items/GraphicsItem.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtTest>

// The element an item writes, as text.
inline QString toXml(GraphicsItem *item)
{
    QString text;
    QXmlStreamWriter writer(&text);
    item->writeXml(&writer);
    return text;
}

// Reads the element of xml into item, as a document reader would meet it
// among other elements; the reader must stand after the element afterwards.
inline void fromXml(GraphicsItem *item, const QString &xml)
{
    QXmlStreamReader reader(QStringLiteral("<side>") + xml + QStringLiteral("<next/></side>"));
    reader.readNextStartElement();
    reader.readNextStartElement();
    QVERIFY(item->readXml(&reader));
    QVERIFY(reader.isEndElement());
    reader.readNextStartElement();
    QCOMPARE(reader.name().toString(), QStringLiteral("next"));
}
