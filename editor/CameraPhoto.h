#pragma once

#include <QImage>
#include <QRectF>

// Takes a photo for a camera picture through the image acquisition dialog.
namespace CameraPhoto {

// Runs the dialog modally with the picture's content rectangle as the crop
// aspect; returns the accepted photo, or a null image when the dialog was
// closed without one.
QImage take(const QRectF &contentRect);

} // namespace CameraPhoto
