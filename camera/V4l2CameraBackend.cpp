/*
 * Adapts the V4L2 device layer to the camera-backend interface. Device lists, frame sizes and
 * controls come from the v4l2devices helpers. Frames are read through an OpenCV VideoCapture
 * opened with the V4L2 API. OpenCV exceptions raised while opening, reading or setting properties
 * are logged and turned into failure results.
 */
#include "camera/V4l2CameraBackend.h"

#include "platform/v4l2/v4l2devices.h"

#include <QDebug>

#include <opencv2/videoio.hpp>

namespace {

class OpenCvSource : public CameraSource
{
public:
    // If opening throws, the capture stays unopened, and isOpened reports that.
    explicit OpenCvSource(int index)
    {
        try {
            m_capture.open(index, cv::CAP_V4L2);
        } catch (const cv::Exception &e) {
            qWarning() << "Camera" << index << "cannot be opened:" << e.what();
        }
    }

    bool isOpened() const override { return m_capture.isOpened(); }

    bool read(cv::Mat &frame) override
    {
        try {
            return m_capture.read(frame);
        } catch (const cv::Exception &e) {
            qWarning() << "Camera read failed:" << e.what();
            return false;
        }
    }

    // Returns whether OpenCV accepted the property. A thrown exception counts as not accepted.
    bool set(int property, double value) override
    {
        try {
            return m_capture.set(property, value);
        } catch (const cv::Exception &e) {
            qWarning() << "Camera property" << property << "not set:" << e.what();
            return false;
        }
    }

    void release() override { m_capture.release(); }

private:
    cv::VideoCapture m_capture;
};

} // namespace

// Each helper device is copied as its index, its name and its stable path, which becomes the
// device path.
QList<CameraBackend::Device> V4l2CameraBackend::devices()
{
    QList<Device> list;
    for (const v4l2devices::Device &d : v4l2devices::listDevices()) {
        Device device;
        device.index = d.index;
        device.name = QString::fromStdString(d.name);
        device.path = QString::fromStdString(d.stablePath);
        list << device;
    }
    return list;
}

// A source is returned even when opening failed, so callers check isOpened.
std::unique_ptr<CameraSource> V4l2CameraBackend::open(int index)
{
    return std::make_unique<OpenCvSource>(index);
}

QVector<QSize> V4l2CameraBackend::frameSizes(int index)
{
    QVector<QSize> sizes;
    for (const auto &size : v4l2devices::frameSizes(index))
        sizes << QSize(size.first, size.second);
    return sizes;
}

// Integer menus are reported as plain menus. Control types not listed in the switch are skipped by
// the continue, so they never reach the list.
QList<CameraControl> V4l2CameraBackend::controls(int index)
{
    QList<CameraControl> list;
    for (const v4l2devices::Control &c : v4l2devices::controls(index)) {
        CameraControl control;
        switch (c.type) {
        case v4l2devices::ControlType::Integer:
            control.type = CameraControl::Integer;
            break;
        case v4l2devices::ControlType::Boolean:
            control.type = CameraControl::Boolean;
            break;
        case v4l2devices::ControlType::Menu:
        case v4l2devices::ControlType::IntegerMenu:
            control.type = CameraControl::Menu;
            break;
        case v4l2devices::ControlType::Button:
            control.type = CameraControl::Button;
            break;
        default:
            continue;
        }
        control.id = c.id;
        control.name = QString::fromStdString(c.name);
        control.minimum = c.minimum;
        control.maximum = c.maximum;
        control.step = c.step;
        control.defaultValue = c.defaultValue;
        control.value = c.value;
        control.readOnly = c.readOnly;
        control.inactive = c.inactive;
        // Menu item values are narrowed to int.
        for (const v4l2devices::MenuItem &item : c.menu)
            control.menu << qMakePair(int(item.value), QString::fromStdString(item.name));
        list << control;
    }
    return list;
}

bool V4l2CameraBackend::setControl(int index, quint32 id, int value)
{
    return v4l2devices::setControl(index, id, value);
}
