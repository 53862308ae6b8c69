/*
 * Converts frames between OpenCV's BGR cv::Mat and RGB888 QImage, with each result owning its
 * pixels. Also registers cv::Mat for queued signals.
 */
#include "camera/MatImage.h"

#include <opencv2/imgproc.hpp>

namespace MatImage {

void registerMetaType()
{
    // The function-local static runs the registration only once.
    static const int id = qRegisterMetaType<cv::Mat>("cv::Mat");
    Q_UNUSED(id);
}

QImage toQImage(const cv::Mat &bgr)
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return QImage();
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // The view uses rgb's buffer and row stride, and copy() detaches it before rgb is freed.
    const QImage view(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888);
    return view.copy();
}

cv::Mat fromQImage(const QImage &image)
{
    if (image.isNull())
        return cv::Mat();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The const_cast only wraps the pixels; cvtColor reads them and writes into a new bgr buffer.
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                       size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

} // namespace MatImage
