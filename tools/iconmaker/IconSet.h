#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QVector>

#include <functional>

// One compiled-in icon file and how to make it.
struct IconSpec
{
    enum Kind { Png, Ico, Svg };
    QString fileName;
    Kind kind = Png;
    int grid = 32;    // the drawing's own coordinate range
    int pixels = 32;  // width and height of the written image
    std::function<void(QPainter &)> draw;  // Png and Ico
    QByteArray text;                       // Svg
};

// Every icon of the program, in file name order.
QVector<IconSpec> iconSet();

// The drawing of an icon at `pixels * scale`, on a transparent background.
QImage renderIcon(const IconSpec &spec, qreal scale = 1.0);
QImage renderAt(const IconSpec &spec, int pixels);
