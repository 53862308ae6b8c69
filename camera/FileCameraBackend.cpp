/*
 * Provides a camera backend that reads its cameras from an INI file in a folder and serves
 * pictures from image folders, or a moving test pattern, as frames. The backend and every opened
 * source share one State through a shared_ptr, guarded by its mutex, so sources keep working after
 * the backend is gone. The Opens pattern makes a camera fail chosen opens, and holdReads and
 * releaseReads make every read wait at a gate. Counters report opens, reads and blocked readers,
 * so callers can drive and observe a camera's behaviour from outside.
 */
#include "camera/FileCameraBackend.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QWaitCondition>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdlib>

namespace {

// Created in the folder with one default camera when absent.
const char kConfigFile[] = "cameras.ini";

// Control ids as V4L2 numbers them.
const quint32 kBrightness = 0x00980900;
const quint32 kAutoWhiteBalance = 0x0098090c;
const quint32 kPowerLineFrequency = 0x00980918;

// One camera as the INI file describes it, plus the counters and control values the backend
// updates while it runs.
struct Camera
{
    int index = -1;
    QString name;
    QString path;
    bool listed = true;
    QVector<QSize> sizes;
    QString frames;
    // Success pattern of successive opens: '1' opens, and any other character fails.
    QString opens = QStringLiteral("1");
    int openCount = 0;
    int readCount = 0;
    QList<CameraControl> controls;
};

// Every camera starts with these three controls, and each load resets their values.
QList<CameraControl> defaultControls()
{
    CameraControl brightness;
    brightness.id = kBrightness;
    brightness.type = CameraControl::Integer;
    brightness.name = QStringLiteral("Brightness");
    brightness.minimum = 0;
    brightness.maximum = 255;
    brightness.defaultValue = brightness.value = 128;

    CameraControl white;
    white.id = kAutoWhiteBalance;
    white.type = CameraControl::Boolean;
    white.name = QStringLiteral("White Balance, Automatic");
    white.maximum = 1;
    white.defaultValue = white.value = 1;

    CameraControl power;
    power.id = kPowerLineFrequency;
    power.type = CameraControl::Menu;
    power.name = QStringLiteral("Power Line Frequency");
    power.maximum = 2;
    power.defaultValue = power.value = 1;
    power.menu = {{0, QStringLiteral("Disabled")}, {1, QStringLiteral("50 Hz")},
                  {2, QStringLiteral("60 Hz")}};
    return {brightness, white, power};
}

QVector<QSize> parseSizes(const QString &text)
{
    QVector<QSize> sizes;
    // Signs are accepted so that frameSizes reports zero and negative sizes as written; the
    // sources drop them.
    const QRegularExpression size(QStringLiteral("(-?\\d+)\\s*[xX]\\s*(-?\\d+)"));
    auto it = size.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        sizes << QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return sizes;
}

} // namespace

struct FileCameraBackend::State
{
    QString folder;
    // Guards every other member, both for the backend and for sources on reading threads.
    mutable QMutex mutex;
    // Reads wait here while holding is set; waiting counts them.
    QWaitCondition gate;
    bool holding = false;
    int waiting = 0;
    QMap<int, Camera> cameras;

    void load()
    {
        // An absent folder is created, and an absent INI gets one Camera0 with three sizes, so an
        // empty folder still gives a working camera.
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + QLatin1String(kConfigFile);
        if (!QFileInfo::exists(path)) {
            QSettings ini(path, QSettings::IniFormat);
            ini.beginGroup(QStringLiteral("Camera0"));
            ini.setValue(QStringLiteral("Name"), QStringLiteral("Test Camera"));
            ini.setValue(QStringLiteral("Sizes"), QStringLiteral("640x480 1280x720 320x240"));
            ini.endGroup();
            ini.sync();
        }
        QSettings ini(path, QSettings::IniFormat);
        cameras.clear();
        // Only sections named Camera followed by 1 to 9 digits count; nine digits always fit in an
        // int.
        const QRegularExpression section(QRegularExpression::anchoredPattern(QStringLiteral("Camera([0-9]{1,9})")));
        for (const QString &group : ini.childGroups()) {
            const QRegularExpressionMatch m = section.match(group);
            if (!m.hasMatch())
                continue;
            Camera camera;
            camera.index = m.captured(1).toInt();
            ini.beginGroup(group);
            camera.name = ini.value(QStringLiteral("Name")).toString();
            camera.path = ini.value(QStringLiteral("Path"), QStringLiteral("file-camera-%1").arg(camera.index))
                              .toString();
            camera.listed = ini.value(QStringLiteral("Listed"), true).toBool();
            // A list value comes back as a string list when it holds commas.
            camera.sizes = parseSizes(ini.value(QStringLiteral("Sizes")).toStringList().join(QLatin1Char(' ')));
            // Frames defaults to a subfolder named like the section, inside the camera folder.
            camera.frames = QDir(folder).filePath(ini.value(QStringLiteral("Frames"), group).toString());
            const QString opens = ini.value(QStringLiteral("Opens"), QStringLiteral("1")).toString().trimmed();
            // A blank Opens keeps "1", so the pattern is never empty and the modulo in open()
            // never divides by zero.
            if (!opens.isEmpty())
                camera.opens = opens;
            ini.endGroup();
            camera.controls = defaultControls();
            // A repeated index replaces the earlier camera; the QMap keeps cameras in ascending
            // index order.
            cameras.insert(camera.index, camera);
        }
    }
};

namespace {

class FileCameraSource : public CameraSource
{
public:
    FileCameraSource(std::shared_ptr<FileCameraBackend::State> state, const Camera &camera)
        : m_state(std::move(state))
        , m_index(camera.index)
    {
        // Only sizes with positive width and height can be chosen.
        for (const QSize &s : camera.sizes) {
            if (s.width() > 0 && s.height() > 0)
                m_sizes << s;
        }
        // 640x480 is used when it is listed or when nothing is listed; otherwise the first listed
        // size is used.
        m_size = m_sizes.contains(QSize(640, 480)) || m_sizes.isEmpty() ? QSize(640, 480) : m_sizes.first();
        m_requested = m_size;
        const QDir frames(camera.frames);
        // Pictures are served in name order; the list is taken once, when the source opens.
        const QStringList names = frames.entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"),
                                                    QStringLiteral("*.jpeg"), QStringLiteral("*.bmp")},
                                                   QDir::Files, QDir::Name);
        for (const QString &name : names)
            m_files << frames.filePath(name);
        m_opened = true;
    }

    bool isOpened() const override { return m_opened; }

    bool read(cv::Mat &frame) override
    {
        if (!m_opened)
            return false;
        int brightness = 128;
        {
            QMutexLocker lock(&m_state->mutex);
            // waiting is counted while the read is blocked, so readsWaiting can see readers
            // stopped at the gate.
            ++m_state->waiting;
            while (m_state->holding)
                m_state->gate.wait(&m_state->mutex);
            --m_state->waiting;
            // If a reload dropped this index, the read still succeeds, with brightness 128 and no
            // count.
            auto it = m_state->cameras.find(m_index);
            if (it != m_state->cameras.end()) {
                ++it->readCount;
                for (const CameraControl &c : it->controls) {
                    if (c.id == kBrightness)
                        brightness = c.value;
                }
            }
        }
        compose();
        if (brightness != 128)
            m_buffer.convertTo(m_buffer, -1, 1.0, brightness - 128);
        // The frame number rises after composing, so the first frame shows picture 0 and counter
        // 0.
        ++m_frameNumber;
        frame = m_buffer;
        return true;
    }

    bool set(int property, double value) override
    {
        if (!m_opened || !std::isfinite(value))
            return false;
        // Width and height are set one at a time. The other side keeps its last requested value,
        // which starts as the initial size.
        if (property == cv::CAP_PROP_FRAME_WIDTH)
            m_requested.setWidth(int(value));
        else if (property == cv::CAP_PROP_FRAME_HEIGHT)
            m_requested.setHeight(int(value));
        else
            return false;
        // Reports success even when the nearest size differs from the request.
        m_size = nearestSize(m_requested);
        return true;
    }

    void release() override
    {
        m_opened = false;
        m_buffer.release();
        m_pictures.clear();
    }

private:
    // Picks the listed size with the smallest |dw| + |dh|, the first of equals. With 640x480,
    // 1280x720 and 320x240, a request of 1000x480 scores 360, 520 and 920 and gets 640x480.
    QSize nearestSize(const QSize &wanted) const
    {
        if (m_sizes.isEmpty())
            return wanted.width() > 0 && wanted.height() > 0 ? wanted : m_size;
        QSize best = m_sizes.first();
        long bestDistance = -1;
        for (const QSize &s : m_sizes) {
            const long distance = std::labs(long(s.width()) - wanted.width())
                                  + std::labs(long(s.height()) - wanted.height());
            if (bestDistance < 0 || distance < bestDistance) {
                best = s;
                bestDistance = distance;
            }
        }
        return best;
    }

    // The next picture, covering the frame size, into the reused buffer.
    void compose()
    {
        const cv::Size size(m_size.width(), m_size.height());
        if (m_files.isEmpty()) {
            testPattern(size);
            return;
        }
        // Pictures cycle with the frame number; each is decoded on first use and then kept.
        const int n = int(m_frameNumber % m_files.size());
        if (m_pictures.size() != size_t(m_files.size()))
            m_pictures.resize(size_t(m_files.size()));
        if (m_pictures[size_t(n)].empty())
            m_pictures[size_t(n)] = cv::imread(m_files[n].toStdString(), cv::IMREAD_COLOR);
        const cv::Mat &picture = m_pictures[size_t(n)];
        // A file that does not decode gives the test pattern for that frame.
        if (picture.empty()) {
            testPattern(size);
            return;
        }
        // Scales to cover the frame, then crops the middle: 1000x500 into 640x480 scales by 0.96
        // to 960x480 and is cut from x = 160. ceil and max keep the scaled picture at least the
        // frame size despite rounding.
        const double scale = std::max(double(size.width) / picture.cols, double(size.height) / picture.rows);
        const cv::Size scaled(std::max(size.width, int(std::ceil(picture.cols * scale))),
                              std::max(size.height, int(std::ceil(picture.rows * scale))));
        cv::Mat covered;
        cv::resize(picture, covered, scaled, 0, 0, cv::INTER_LINEAR);
        const cv::Rect middle((scaled.width - size.width) / 2, (scaled.height - size.height) / 2,
                              size.width, size.height);
        covered(middle).copyTo(m_buffer);
    }

    void testPattern(const cv::Size &size)
    {
        // Blue grows with x and green with y while red stays 96. Over this go a white square, a
        // sixth of the height (at least 8 pixels) that moves 8 pixels per frame and wraps, and the
        // frame number in black.
        m_buffer.create(size, CV_8UC3);
        for (int y = 0; y < size.height; ++y) {
            auto *row = m_buffer.ptr<cv::Vec3b>(y);
            for (int x = 0; x < size.width; ++x)
                row[x] = cv::Vec3b(uchar(255 * x / size.width), uchar(255 * y / size.height), 96);
        }
        const int side = std::max(8, size.height / 6);
        const int x = int((m_frameNumber * 8) % std::max(1, size.width - side));
        cv::rectangle(m_buffer, cv::Rect(x, (size.height - side) / 2, side, side), cv::Scalar(255, 255, 255),
                      cv::FILLED);
        cv::putText(m_buffer, std::to_string(m_frameNumber), cv::Point(10, size.height - 12),
                    cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(0, 0, 0), 2);
    }

    std::shared_ptr<FileCameraBackend::State> m_state;
    int m_index;
    bool m_opened = false;
    QVector<QSize> m_sizes;
    QSize m_size;
    QSize m_requested;
    QStringList m_files;
    std::vector<cv::Mat> m_pictures;
    cv::Mat m_buffer;
    long long m_frameNumber = 0;
};

// A source that did not open.
class ClosedSource : public CameraSource
{
public:
    bool isOpened() const override { return false; }
    bool read(cv::Mat &) override { return false; }
    bool set(int, double) override { return false; }
    void release() override {}
};

} // namespace

FileCameraBackend::FileCameraBackend(const QString &folder)
    : m_state(std::make_shared<State>())
{
    m_state->folder = folder;
    QMutexLocker lock(&m_state->mutex);
    m_state->load();
}

FileCameraBackend::~FileCameraBackend()
{
    // Reads still held by a worker that outlives this object go on.
    releaseReads();
}

QList<CameraBackend::Device> FileCameraBackend::devices()
{
    QMutexLocker lock(&m_state->mutex);
    QList<Device> list;
    // Unlisted cameras are left out here but can still be opened by index.
    for (const Camera &camera : qAsConst(m_state->cameras)) {
        if (!camera.listed)
            continue;
        Device device;
        device.index = camera.index;
        device.name = camera.name;
        device.path = camera.path;
        list << device;
    }
    return list;
}

std::unique_ptr<CameraSource> FileCameraBackend::open(int index)
{
    QMutexLocker lock(&m_state->mutex);
    auto it = m_state->cameras.find(index);
    // An unknown index gives a closed source, never null.
    if (it == m_state->cameras.end())
        return std::make_unique<ClosedSource>();
    // With Opens "10", the first, third and fifth opens succeed and the others fail; each attempt
    // counts, failed or not.
    const QChar result = it->opens.at(it->openCount % it->opens.size());
    ++it->openCount;
    if (result != QLatin1Char('1'))
        return std::make_unique<ClosedSource>();
    return std::make_unique<FileCameraSource>(m_state, *it);
}

QVector<QSize> FileCameraBackend::frameSizes(int index)
{
    QMutexLocker lock(&m_state->mutex);
    // An unknown index gives a default Camera and so an empty list; the same holds for controls
    // and for the counters below.
    return m_state->cameras.value(index).sizes;
}

QList<CameraControl> FileCameraBackend::controls(int index)
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->cameras.value(index).controls;
}

bool FileCameraBackend::setControl(int index, quint32 id, int value)
{
    QMutexLocker lock(&m_state->mutex);
    auto it = m_state->cameras.find(index);
    if (it == m_state->cameras.end())
        return false;
    for (CameraControl &control : it->controls) {
        if (control.id != id)
            continue;
        // Only the read-only flag and the minimum-to-maximum range are checked; an unknown camera
        // or id gives false.
        if (control.readOnly || value < control.minimum || value > control.maximum)
            return false;
        control.value = value;
        return true;
    }
    return false;
}

QString FileCameraBackend::folder() const
{
    return m_state->folder;
}

void FileCameraBackend::reload()
{
    QMutexLocker lock(&m_state->mutex);
    // Reloading replaces all cameras and resets their counters and control values; sources already
    // open keep their sizes and pictures.
    m_state->load();
}

int FileCameraBackend::openCount(int index) const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->cameras.value(index).openCount;
}

int FileCameraBackend::readCount(int index) const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->cameras.value(index).readCount;
}

void FileCameraBackend::holdReads()
{
    QMutexLocker lock(&m_state->mutex);
    // From now on every read blocks at the gate until releaseReads.
    m_state->holding = true;
}

void FileCameraBackend::releaseReads()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->holding = false;
    // wakeAll lets every blocked reader check holding again and go on.
    m_state->gate.wakeAll();
}

int FileCameraBackend::readsWaiting() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->waiting;
}
