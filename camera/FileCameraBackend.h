#pragma once

#include "camera/CameraBackend.h"

#include <QString>

#include <memory>

// A camera device that plays a sequence of pictures from files, standing in
// for the system's cameras in tests and on machines without one (chosen by
// the setting "Camera/Backend" = "files").
//
// Its folder holds "cameras.ini" (written with one camera when missing), one
// section per camera:
//
//   [Camera0]                 the section name gives the capture index
//   Name=Test Camera          the listed name
//   Path=file-camera-0        the stable device path (default: file-camera-<index>)
//   Sizes=640x480, 1280x720   the frame sizes the driver reports, in order
//   Frames=Camera0            folder of pictures (png, jpg, bmp), relative to
//                             the camera folder; played in name order and
//                             repeated; without pictures a test pattern
//   Opens=1                   results of successive opens, repeated: 1 opens,
//                             0 fails ("10": every second open fails)
//   Listed=true               false: opens by index but is not listed
//
// Each frame is the picture scaled to cover the current frame size and
// centred. A size request takes the offered size nearest to it. A read hands
// out the camera's own frame buffer, which the next read overwrites, as a
// driver's buffer would be. Brightness, white balance and power-line
// frequency are kept as controls; brightness changes the frames.
class FileCameraBackend : public CameraBackend
{
public:
    explicit FileCameraBackend(const QString &folder);
    ~FileCameraBackend() override;

    QList<Device> devices() override;
    std::unique_ptr<CameraSource> open(int index) override;
    QVector<QSize> frameSizes(int index) override;
    QList<CameraControl> controls(int index) override;
    bool setControl(int index, quint32 id, int value) override;

    QString folder() const;
    // Reads "cameras.ini" again (the open counts start again).
    void reload();

    // Control for tests and manual runs.
    int openCount(int index) const;   // opens tried so far
    int readCount(int index) const;   // reads that delivered a frame
    // From now on every read waits at a gate until releaseReads().
    void holdReads();
    void releaseReads();
    int readsWaiting() const;         // reads held at the gate now

    struct State;

private:
    std::shared_ptr<State> m_state;
};
