/*
 * Finds V4L2 video capture nodes in a configurable folder and reads their frame sizes and
 * controls. Each public call builds a Node, which checks and opens folder/videoN, sends ioctls
 * through ask and closes the descriptor when it leaves scope. listDevices collects the videoN
 * names, sorts their numbers, keeps the nodes that report a capture capability and gives each a
 * stable path taken from the v4l/by-id or v4l/by-path links. frameSizes walks pixel formats and
 * then sizes for both capture buffer types, and controls walks the driver's control list and reads
 * menus. The folder path is the only shared state, and its own mutex guards it.
 */
#include "v4l2devices.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace v4l2devices {

namespace {

std::mutex folderMutex;
std::string folderPath = "/dev";

// An open device node, closed when it goes out of scope.
class Node
{
public:
    // A negative index, or a path that is missing or is not a character device, leaves m_fd at -1,
    // so every later ask on this node fails. O_CLOEXEC keeps the descriptor out of any child
    // process started meanwhile.
    explicit Node(int index)
    {
        if (index < 0)
            return;
        const std::string path = deviceFolder() + "/video" + std::to_string(index);
        struct stat info;
        // Only character devices: a regular file of that name is no device.
        if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
            return;
        m_fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~Node()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Repeats the ioctl while a signal interrupts it and reports success only for a zero result.
    // On a node that never opened, it returns false without making a call, so callers need no
    // separate isOpen check.
    bool ask(unsigned long request, void *argument) const
    {
        if (m_fd < 0)
            return false;
        int result;
        do {
            result = ::ioctl(m_fd, request, argument);
        } while (result == -1 && errno == EINTR);
        return result == 0;
    }

private:
    int m_fd = -1;
};

// Drivers fill fixed arrays that need no terminator when full. strnlen stops at the array size, so
// a 32-byte card name without a NUL yields all 32 characters.
std::string fixedText(const __u8 *text, size_t size)
{
    const char *chars = reinterpret_cast<const char *>(text);
    return std::string(chars, strnlen(chars, size));
}

// The capabilities of the node itself, not of the whole physical device.
__u32 nodeCapabilities(const v4l2_capability &cap)
{
    // device_caps is valid only when V4L2_CAP_DEVICE_CAPS is set. Otherwise the capabilities of
    // the whole device are the only ones available.
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

bool capturesVideo(const v4l2_capability &cap)
{
    return (nodeCapabilities(cap) & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// Accepts "video" followed by a number that fits in an int. For example, "video0" gives 0, while
// "video", "video1a" and "video-1" are rejected.
bool isVideoNodeName(const char *name, int *index)
{
    if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0')
        return false;
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(name + 5, &end, 10);
    if (*end != '\0' || errno != 0 || n < 0 || n > INT_MAX)
        return false;
    *index = int(n);
    return true;
}

std::string realPath(const std::string &path)
{
    char buffer[PATH_MAX];
    // An unresolvable path yields an empty string, which stablePathOf treats as having no target
    // to compare links against.
    if (!::realpath(path.c_str(), buffer))
        return std::string();
    return buffer;
}

// The first link in folder that resolves to target, in name order.
std::string linkTo(const std::string &folder, const std::string &target)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return std::string();
    std::vector<std::string> names;
    while (dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // Sorting makes the choice among several links to the same node repeatable, whatever order
    // readdir returns.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string link = folder + "/" + name;
        if (realPath(link) == target)
            return link;
    }
    return std::string();
}

std::string stablePathOf(const Device &device)
{
    // Links and node are compared by their resolved paths, so a symlinked device folder still
    // matches.
    const std::string target = realPath(device.node);
    if (!target.empty()) {
        for (const char *kind : {"/v4l/by-id", "/v4l/by-path"}) {
            const std::string link = linkTo(deviceFolder() + kind, target);
            if (!link.empty())
                return link;
        }
    }
    return "v4l2:" + device.driver + ":" + device.busInfo + ":" + device.name;
}

// Drops zero sizes and any size that would not fit in an int.
void addSize(std::vector<std::pair<int, int>> &sizes, __u32 width, __u32 height)
{
    if (width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX)
        sizes.emplace_back(int(width), int(height));
}

// A step of 0 accepts any value in the range. For example, with minimum 160, maximum 1920 and step
// 16, the value 640 is on a step because 480 % 16 == 0, but 1000 is not because 840 % 16 == 8.
bool onStep(__u32 value, __u32 minimum, __u32 maximum, __u32 step)
{
    if (value < minimum || value > maximum)
        return false;
    return step == 0 || (value - minimum) % step == 0;
}

void addRange(std::vector<std::pair<int, int>> &sizes, const v4l2_frmsize_stepwise &range)
{
    static const std::pair<__u32, __u32> usual[] = {
        {160, 120},  {320, 240},  {352, 288},  {640, 360},   {640, 480},   {800, 600},
        {1024, 768}, {1280, 720}, {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080},
        {2560, 1440}, {3840, 2160},
    };
    // The minimum and maximum are always added, so either one may repeat a usual size that lies on
    // the steps.
    addSize(sizes, range.min_width, range.min_height);
    for (const auto &size : usual) {
        if (onStep(size.first, range.min_width, range.max_width, range.step_width)
            && onStep(size.second, range.min_height, range.max_height, range.step_height))
            addSize(sizes, size.first, size.second);
    }
    addSize(sizes, range.max_width, range.max_height);
}

ControlType controlType(__u32 type)
{
    switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
        return ControlType::Integer;
    case V4L2_CTRL_TYPE_BOOLEAN:
        return ControlType::Boolean;
    case V4L2_CTRL_TYPE_MENU:
        return ControlType::Menu;
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        return ControlType::IntegerMenu;
    case V4L2_CTRL_TYPE_BUTTON:
        return ControlType::Button;
    default:
        return ControlType::Other;
    }
}

void readMenu(const Node &node, Control &control)
{
    // Starting at a negative minimum yields no items because of the i >= 0 test. The break at
    // INT32_MAX below keeps ++i from overflowing.
    for (int32_t i = control.minimum; i <= control.maximum && i >= 0; ++i) {
        v4l2_querymenu item;
        std::memset(&item, 0, sizeof item);
        item.id = control.id;
        item.index = __u32(i);
        // Menus may have holes: an index the driver refuses is skipped.
        if (!node.ask(VIDIOC_QUERYMENU, &item))
            continue;
        MenuItem entry;
        entry.value = i;
        entry.name = control.type == ControlType::IntegerMenu
                         ? std::to_string(static_cast<long long>(item.value))
                         : fixedText(item.name, sizeof item.name);
        control.menu.push_back(entry);
        if (i == INT32_MAX)
            break;
    }
}

} // namespace

void setDeviceFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(folderMutex);
    folderPath = folder;
}

std::string deviceFolder()
{
    std::lock_guard<std::mutex> lock(folderMutex);
    return folderPath;
}

std::vector<Device> listDevices()
{
    std::vector<int> indices;
    // A folder that cannot be opened gives an empty list rather than an error.
    if (DIR *dir = ::opendir(deviceFolder().c_str())) {
        while (dirent *entry = ::readdir(dir)) {
            int index = -1;
            if (isVideoNodeName(entry->d_name, &index))
                indices.push_back(index);
        }
        ::closedir(dir);
    }
    std::sort(indices.begin(), indices.end());

    std::vector<Device> devices;
    for (int index : indices) {
        Node node(index);
        v4l2_capability cap;
        std::memset(&cap, 0, sizeof cap);
        if (!node.ask(VIDIOC_QUERYCAP, &cap) || !capturesVideo(cap))
            continue;
        Device device;
        device.index = index;
        device.node = deviceFolder() + "/video" + std::to_string(index);
        device.name = fixedText(cap.card, sizeof cap.card);
        device.driver = fixedText(cap.driver, sizeof cap.driver);
        device.busInfo = fixedText(cap.bus_info, sizeof cap.bus_info);
        device.stablePath = stablePathOf(device);
        devices.push_back(device);
    }
    return devices;
}

std::vector<std::pair<int, int>> frameSizes(int index)
{
    std::vector<std::pair<int, int>> sizes;
    Node node(index);
    if (!node.isOpen())
        return sizes;
    // Both single-planar and multi-planar types are asked, so a driver that answers both can
    // report the same sizes twice.
    for (__u32 type : {__u32(V4L2_BUF_TYPE_VIDEO_CAPTURE), __u32(V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE)}) {
        for (__u32 f = 0;; ++f) {
            v4l2_fmtdesc format;
            std::memset(&format, 0, sizeof format);
            format.index = f;
            format.type = type;
            if (!node.ask(VIDIOC_ENUM_FMT, &format))
                break;
            for (__u32 s = 0;; ++s) {
                v4l2_frmsizeenum size;
                std::memset(&size, 0, sizeof size);
                size.index = s;
                size.pixel_format = format.pixelformat;
                if (!node.ask(VIDIOC_ENUM_FRAMESIZES, &size))
                    break;
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    addSize(sizes, size.discrete.width, size.discrete.height);
                } else {
                    // A range is reported once, as its only entry.
                    addRange(sizes, size.stepwise);
                    // A stepwise or continuous range is reported at index 0 only, so asking for
                    // further indices is pointless.
                    break;
                }
            }
        }
    }
    return sizes;
}

std::vector<Control> controls(int index)
{
    std::vector<Control> list;
    Node node(index);
    if (!node.isOpen())
        return list;
    // Each query asks for the first control whose id follows the previous one. The walk ends when
    // the driver refuses a query.
    __u32 next = V4L2_CTRL_FLAG_NEXT_CTRL;
    for (;;) {
        v4l2_queryctrl query;
        std::memset(&query, 0, sizeof query);
        query.id = next;
        if (!node.ask(VIDIOC_QUERYCTRL, &query))
            break;
        next = query.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        if ((query.flags & V4L2_CTRL_FLAG_DISABLED) || query.type == V4L2_CTRL_TYPE_CTRL_CLASS)
            continue;
        Control control;
        control.id = query.id;
        control.type = controlType(query.type);
        // Types outside the five mapped ones are left out of the list.
        if (control.type == ControlType::Other)
            continue;
        control.name = fixedText(query.name, sizeof query.name);
        control.minimum = query.minimum;
        control.maximum = query.maximum;
        // A step of 0 is stored as 1, so callers can divide by the step or advance by it.
        control.step = query.step > 0 ? int32_t(query.step) : 1;
        control.defaultValue = query.default_value;
        // A grabbed control is reported as read-only.
        control.readOnly = (query.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED)) != 0;
        control.inactive = (query.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
        if (control.type != ControlType::Button) {
            v4l2_control value;
            std::memset(&value, 0, sizeof value);
            value.id = query.id;
            // Buttons carry no value. For any other control whose current value cannot be read,
            // the default value stands in.
            control.value = node.ask(VIDIOC_G_CTRL, &value) ? value.value : query.default_value;
        }
        if (control.type == ControlType::Menu || control.type == ControlType::IntegerMenu)
            readMenu(node, control);
        list.push_back(control);
    }
    return list;
}

bool getControl(int index, uint32_t id, int32_t *value)
{
    // If the node fails to open, ask returns false and the call reports failure. A null value
    // pointer still checks that the control can be read.
    Node node(index);
    v4l2_control control;
    std::memset(&control, 0, sizeof control);
    control.id = id;
    if (!node.ask(VIDIOC_G_CTRL, &control))
        return false;
    if (value)
        *value = control.value;
    return true;
}

bool setControl(int index, uint32_t id, int32_t value)
{
    Node node(index);
    v4l2_control control;
    std::memset(&control, 0, sizeof control);
    control.id = id;
    control.value = value;
    return node.ask(VIDIOC_S_CTRL, &control);
}

} // namespace v4l2devices
