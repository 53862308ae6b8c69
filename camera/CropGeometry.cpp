/*
 * Computes the acquisition dialog's crop frame from detected faces. It grows a face by its
 * margins, fits it to the target aspect and clamps it to the frame, picks which face to follow and
 * smooths it against the previous one. Every integer result passes through toInt, so huge or NaN
 * products from settings cannot overflow int.
 */
#include "camera/CropGeometry.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>

namespace CropGeometry {

namespace {

// Truncates toward zero into the int range; settings may hold values whose
// products leave it.
int toInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Values beyond plus or minus 1e9 clamp to that bound, and NaN gives 0.
    const double bound = 1e9;
    if (value > bound)
        return int(bound);
    if (value < -bound)
        return int(-bound);
    return int(value);
}

} // namespace

bool isValid(const cv::Rect &r)
{
    const bool allZero = r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0;
    return !allZero && r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0;
}

cv::Rect withMargins(const cv::Rect &face, const Margins &margins)
{
    if (!isValid(face))
        return cv::Rect();
    // With the default margins, a face (100,100,200,200) gives lf 100, rt 100, up 150, dn 100 and
    // the rectangle (0,-50,400,450); the result may leave the frame.
    const int lf = toInt(face.width * margins.left);
    const int rt = toInt(face.width * margins.right);
    const int up = toInt(face.height * margins.up);
    const int dn = toInt(face.height * margins.down);
    return cv::Rect(face.x - lf, face.y - up, face.width + lf + rt, face.height + up + dn);
}

cv::Rect centred(double aspect, int cols, int rows)
{
    // An unusable aspect or size gives the whole frame, with negative sizes raised to 0.
    if (cols <= 0 || rows <= 0 || !(aspect > 0) || std::isinf(aspect))
        return cv::Rect(0, 0, std::max(cols, 0), std::max(rows, 0));
    // For aspect 0.75 in 640x480 the frame is wider (1.33), so width = 360 and x = 140, giving
    // (140,0,360,480).
    if (aspect > double(cols) / rows) {
        const int height = toInt(cols / aspect);
        return cv::Rect(0, (rows - height) / 2, cols, height);
    }
    const int width = toInt(rows * aspect);
    return cv::Rect((cols - width) / 2, 0, width, rows);
}

cv::Rect aroundFace(const cv::Rect &face, const Margins &margins, double aspect, int cols,
                    int rows)
{
    if (!isValid(face) || !(aspect > 0) || std::isinf(aspect))
        return cv::Rect();
    const cv::Rect g = withMargins(face, margins);
    if (g.width <= 0 || g.height <= 0)
        return cv::Rect();
    int x = g.x;
    int y = g.y;
    int width = g.width;
    int height = g.height;
    // Continuing the margins example with aspect 0.75: 400/450 = 0.89 is wider, so height = 533
    // and y = -50 - 41 = -91. y then clamps to 0, and height to 480 in a 480-row frame.
    if (double(g.width) / g.height > aspect) {
        height = toInt(g.width / aspect);
        y = g.y - (height - g.height) / 2;
    } else {
        width = toInt(g.height * aspect);
        x = g.x - (width - g.width) / 2;
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x + width > cols)
        width = cols - x;
    if (y + height > rows)
        height = rows - y;
    return cv::Rect(x, y, width, height);
}

cv::Rect smoothed(const cv::Rect &found, const cv::Rect &previous, double factor)
{
    if (!isValid(previous))
        return found;
    // With factor 0.3, a found x of 100 and a previous x of 200 mix to 170.
    const auto mix = [factor](int now, int before) {
        return toInt(factor * now + (1.0 - factor) * before);
    };
    return cv::Rect(mix(found.x, previous.x), mix(found.y, previous.y),
                    mix(found.width, previous.width), mix(found.height, previous.height));
}

cv::Rect followedFace(const std::vector<cv::Rect> &faces, const cv::Rect &previous)
{
    cv::Rect best;
    double bestOverlap = 0;
    double bestArea = 0;
    const bool following = isValid(previous);
    for (const cv::Rect &face : faces) {
        if (!isValid(face))
            continue;
        const double overlap = following ? double((face & previous).area()) : 0.0;
        const double area = double(face.area());
        // More overlap wins; without any, the larger face.
        if (!isValid(best) || overlap > bestOverlap || (overlap == bestOverlap && bestOverlap == 0 && area > bestArea)) {
            best = face;
            bestOverlap = overlap;
            bestArea = area;
        }
    }
    return best;
}

void darkenOutside(cv::Mat &out, const cv::Mat &frame, const cv::Rect &crop)
{
    if (frame.empty())
        return;
    cv::Mat mask(frame.size(), CV_8UC1, cv::Scalar(0));
    const cv::Rect inside = crop & cv::Rect(0, 0, frame.cols, frame.rows);
    if (inside.area() > 0)
        mask(inside).setTo(cv::Scalar(255));
    // The mask is 255 inside the crop before the inversion, so only pixels outside the crop are
    // copied.
    cv::bitwise_not(mask, mask);
    cv::Mat darker;
    // subtract saturates 8-bit channels at 0.
    cv::subtract(frame, cv::Scalar::all(40), darker);
    // Pixels inside the crop stay as out held them, so out must already be a copy of frame.
    darker.copyTo(out, mask);
}

} // namespace CropGeometry
