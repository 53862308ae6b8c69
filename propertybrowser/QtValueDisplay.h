#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Value texts, swatches and samples of colours, brushes and fonts.
namespace QtValueDisplay {

// "[red, green, blue] (alpha)"
QString colorText(const QColor &color);
// "[family, point size]"
QString fontText(const QFont &font);

// 16x16 swatch; a translucent brush gets an opaque 8x8 square in its centre.
QPixmap brushPixmap(const QBrush &brush);
QIcon brushIcon(const QBrush &brush);

// 16x16 sample: the letter "A" in the font at 13 points.
QPixmap fontPixmap(const QFont &font);
QIcon fontIcon(const QFont &font);

} // namespace QtValueDisplay
