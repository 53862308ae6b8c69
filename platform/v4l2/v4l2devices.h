// The system's video capture devices, over the V4L2 ioctls (VIDIOC_QUERYCAP,
// VIDIOC_ENUM_FMT, VIDIOC_ENUM_FRAMESIZES, VIDIOC_QUERYCTRL, VIDIOC_QUERYMENU,
// VIDIOC_G_CTRL, VIDIOC_S_CTRL). A device is addressed by the number N of its
// node /dev/videoN, which is also the index OpenCV's V4L2 capture opens.
//
// Every call opens the node, asks and closes it again; nothing is kept
// between calls, so the calls may come from any thread, also while another
// process or thread streams from the device.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#if defined(__GNUC__)
#define TOMBRA_V4L2_API __attribute__((visibility("default")))
#else
#define TOMBRA_V4L2_API
#endif

namespace v4l2devices {

struct Device
{
    int index = -1;         // N of /dev/videoN
    std::string node;       // the device node
    std::string name;       // the card name the driver gives
    std::string driver;     // the driver's name
    std::string busInfo;    // where the device is attached
    // A path that names the same device after a restart or re-plugging: its
    // link under v4l/by-id, else under v4l/by-path, else the driver, bus and
    // card names joined.
    std::string stablePath;
};

// The devices that capture video (not the metadata or output nodes), in
// ascending index order.
TOMBRA_V4L2_API std::vector<Device> listDevices();

// The frame sizes the device offers, width and height, over all its pixel
// formats in the order the driver reports them; the same size may come
// more than once. A stepwise or continuous range gives its smallest size,
// the usual sizes that lie on its steps and its largest size.
TOMBRA_V4L2_API std::vector<std::pair<int, int>> frameSizes(int index);

enum class ControlType { Integer, Boolean, Menu, IntegerMenu, Button, Other };

struct MenuItem
{
    int32_t value = 0;
    std::string name;
};

struct Control
{
    uint32_t id = 0;
    ControlType type = ControlType::Other;
    std::string name;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
    int32_t value = 0;
    bool readOnly = false;
    bool inactive = false; // depends on another control (e.g. an automatic mode)
    std::vector<MenuItem> menu;
};

// The device's controls in the driver's order; disabled controls and class
// headings are left out.
TOMBRA_V4L2_API std::vector<Control> controls(int index);

// Reads or writes one control's current value.
TOMBRA_V4L2_API bool getControl(int index, uint32_t id, int32_t *value);
TOMBRA_V4L2_API bool setControl(int index, uint32_t id, int32_t value);

// The folder that holds the device nodes ("/dev"); tests point it elsewhere.
TOMBRA_V4L2_API void setDeviceFolder(const std::string &folder);
TOMBRA_V4L2_API std::string deviceFolder();

} // namespace v4l2devices
