#pragma once

#include <QImage>
#include <QMetaType>

#include <opencv2/core.hpp>

// Frames travel between threads as cv::Mat (8 bits per channel, blue, green,
// red); registered under the name "cv::Mat" so that queued connections can
// carry them.
Q_DECLARE_METATYPE(cv::Mat)

namespace MatImage {

// Registers cv::Mat with the meta-type system; repeated calls do nothing more.
void registerMetaType();

// A QImage of its own (RGB888) with the pixels of a three-channel BGR frame;
// a null image for an empty frame or another layout.
QImage toQImage(const cv::Mat &bgr);

// A three-channel BGR frame of its own with the pixels of the image.
cv::Mat fromQImage(const QImage &image);

} // namespace MatImage
