#pragma once

#include "camera/CameraBackend.h"

// The system's cameras: listed, sized and set up over V4L2, read through
// OpenCV's V4L2 capture.
class V4l2CameraBackend : public CameraBackend
{
public:
    QList<Device> devices() override;
    std::unique_ptr<CameraSource> open(int index) override;
    QVector<QSize> frameSizes(int index) override;
    QList<CameraControl> controls(int index) override;
    bool setControl(int index, quint32 id, int value) override;
};
