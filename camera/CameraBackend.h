#pragma once

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

#include <opencv2/core.hpp>

// One opened camera. Only the thread that reads from it uses it.
class CameraSource
{
public:
    virtual ~CameraSource() = default;
    virtual bool isOpened() const = 0;
    // Reads the next frame (8-bit, three channels, blue, green, red). The
    // matrix may refer to a buffer that the next read overwrites: copy it to
    // keep it. May block until the camera delivers.
    virtual bool read(cv::Mat &frame) = 0;
    // Asks for a capture property (cv::CAP_PROP_FRAME_WIDTH, _HEIGHT); the
    // camera may keep its size or choose another one.
    virtual bool set(int property, double value) = 0;
    virtual void release() = 0;
};

// One setting of a camera's driver (brightness, white balance ...).
struct CameraControl
{
    enum Type { Integer, Boolean, Menu, Button };
    quint32 id = 0;
    Type type = Integer;
    QString name;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    bool readOnly = false;
    bool inactive = false;
    QList<QPair<int, QString>> menu; // value and text of each entry
};

// The cameras of the system, or the file camera that stands in for them.
// A camera is addressed by its capture index.
class CameraBackend
{
public:
    struct Device
    {
        int index = -1;
        QString name; // the name the system lists
        QString path; // stays the same for the device across restarts
    };

    virtual ~CameraBackend() = default;

    // The cameras the system lists, in ascending index order.
    virtual QList<Device> devices() = 0;
    // Opens the camera at the index (the source may not be opened).
    virtual std::unique_ptr<CameraSource> open(int index) = 0;
    // The frame sizes the camera offers, as its driver reports them
    // (repeats and empty sizes included).
    virtual QVector<QSize> frameSizes(int index) = 0;
    virtual QList<CameraControl> controls(int index) = 0;
    virtual bool setControl(int index, quint32 id, int value) = 0;

    // Opens and closes the camera: true when it opened.
    bool probe(int index);

    // The backend chosen by the settings: "Camera/Backend" = "files" gives
    // the file camera over the folder "Camera/FileFolder" (default: the
    // folder "cameras" in the device folder), anything else the system's
    // V4L2 cameras. The same object is returned while the settings stay.
    static std::shared_ptr<CameraBackend> current();
};
