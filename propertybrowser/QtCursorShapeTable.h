#pragma once

#include <QCursor>
#include <QIcon>
#include <QMap>
#include <QStringList>

// The mouse-cursor shapes a cursor property can take. A shape's value is its
// row in the table (so it does not always equal the Qt::CursorShape number).
class QtCursorShapeTable
{
public:
    // The one table of the process, made on first use.
    static QtCursorShapeTable *instance();

    QStringList shapeNames() const { return m_names; }
    QMap<int, QIcon> shapeIcons() const { return m_icons; }

    int valueOf(const QCursor &cursor) const;
    QString shapeName(const QCursor &cursor) const;
    QIcon shapeIcon(const QCursor &cursor) const;
    QCursor cursorOf(int value) const;

private:
    QtCursorShapeTable();
    void addShape(Qt::CursorShape shape, const QString &name, const QIcon &icon);

    QStringList m_names;
    QMap<int, QIcon> m_icons;
    QMap<int, Qt::CursorShape> m_valueToShape;
    QMap<Qt::CursorShape, int> m_shapeToValue;
};
