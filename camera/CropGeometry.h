#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The geometry of the acquisition dialog's crop frame, in frame pixels.
// Ratios are computed in floating point; every conversion to an integer
// truncates toward zero.
namespace CropGeometry {

// How far the crop frame reaches beyond the face: up and down as fractions
// of the face height, left and right of the face width.
struct Margins
{
    double up = 0.75;
    double down = 0.5;
    double left = 0.5;
    double right = 0.5;
};

// Not all zero, width and height above 0, x and y at least 0.
bool isValid(const cv::Rect &r);

// The face grown by its margins; all zero for a face that is not valid.
cv::Rect withMargins(const cv::Rect &face, const Margins &margins);

// The largest rectangle of the given aspect (width / height) centred in a
// frame of cols x rows.
cv::Rect centred(double aspect, int cols, int rows);

// The face grown by its margins and widened or heightened about its centre
// to the aspect, then clamped to the frame (which may change the aspect);
// all zero for a face that is not valid.
cv::Rect aroundFace(const cv::Rect &face, const Margins &margins, double aspect, int cols,
                    int rows);

// The new face smoothed against the previous one: a x new + (1 - a) x
// previous per value. A previous face that is not valid gives the new one.
cv::Rect smoothed(const cv::Rect &found, const cv::Rect &previous, double factor);

// Of the faces a detection found, the one the crop follows: the face that
// overlaps the previous face rectangle most, else (no previous face, or none
// overlaps it) the largest; the first of equals. All zero when none is valid.
// Detections list faces in no fixed order, so a second face in the frame
// never draws the crop away from the face it follows.
cv::Rect followedFace(const std::vector<cv::Rect> &faces, const cv::Rect &previous);

// Darkens out (a copy of frame) by 40 per channel outside the crop
// rectangle, from frame's own pixels.
void darkenOutside(cv::Mat &out, const cv::Mat &frame, const cv::Rect &crop);

} // namespace CropGeometry
