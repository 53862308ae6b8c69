#pragma once

#include <QImage>
#include <QRectF>

class DrawScene;

// Takes a photo for a camera picture through the image acquisition dialog.
namespace CameraPhoto {

// Runs the dialog of the camera module modally with the picture's content
// rectangle as the crop aspect; returns the accepted photo, or a null image
// when the dialog was closed without one. A side that may not take photos
// (EditRight::TakePhoto) refuses with a message and opens no dialog, and one
// that may no longer take them when the dialog has answered gives no photo.
// Without
// the camera module a warning says that the camera is not available, and
// the image is null.
QImage take(DrawScene *side, const QRectF &contentRect);

} // namespace CameraPhoto
