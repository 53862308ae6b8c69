#pragma once

#include <QImage>
#include <QRectF>

// Takes a photo for a camera picture through the image acquisition dialog.
namespace CameraPhoto {

// Runs the dialog of the camera module modally with the picture's content
// rectangle as the crop aspect; returns the accepted photo, or a null image
// when the dialog was closed without one. Without the camera module a
// warning says that the camera is not available, and the image is null.
QImage take(const QRectF &contentRect);

} // namespace CameraPhoto
