/*
 * Builds the texts and 16x16 pictures that show colour, brush and font values. Colours and fonts
 * become bracketed texts of their components, a brush becomes a painted swatch, and a font becomes
 * a letter drawn in it. Each icon function only wraps the matching pixmap function.
 */
#include "propertybrowser/QtValueDisplay.h"

#include <QImage>
#include <QPainter>
#include <QTextOption>

namespace QtValueDisplay {

QString colorText(const QColor &color)
{
    return QStringLiteral("[%1, %2, %3] (%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString fontText(const QFont &font)
{
    return QStringLiteral("[%1, %2]").arg(font.family()).arg(font.pointSize());
}

QPixmap brushPixmap(const QBrush &brush)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared to fully transparent first.
    image.fill(0);
    QPainter painter(&image);
    // Source mode writes the brush's own alpha instead of blending it over the cleared image, so a
    // translucent brush keeps its real translucency in the swatch.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, image.width(), image.height(), brush);
    const QColor color = brush.color();
    // For a translucent colour, the centre (8x8 from 4,4 in the 16x16 image) is repainted opaque,
    // so the swatch shows the colour and its transparency side by side.
    if (color.alpha() != 255) {
        QBrush opaqueBrush = brush;
        QColor opaque = color;
        opaque.setAlpha(255);
        opaqueBrush.setColor(opaque);
        painter.fillRect(image.width() / 4, image.height() / 4, image.width() / 2,
                         image.height() / 2, opaqueBrush);
    }
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon brushIcon(const QBrush &brush)
{
    return QIcon(brushPixmap(brush));
}

QPixmap fontPixmap(const QFont &font)
{
    QFont sample = font;
    // A fixed 13-point size keeps the letter inside 16x16 whatever size the font has; only its
    // family and other attributes show.
    sample.setPointSize(13);
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(sample);
    painter.drawText(QRectF(0, 0, 16, 16), QStringLiteral("A"),
                     QTextOption(Qt::AlignHCenter | Qt::AlignVCenter));
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon fontIcon(const QFont &font)
{
    return QIcon(fontPixmap(font));
}

} // namespace QtValueDisplay
