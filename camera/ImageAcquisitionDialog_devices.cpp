// The acquisition dialog's camera devices: which cameras there are, which
// one starts, the frame sizes they offer, the resolution dialog and the
// driver's settings.
#include "camera/CameraBackend.h"
#include "camera/CameraSettingsDialog.h"
#include "camera/ImageAcquisitionDialog.h"
#include "camera/VideoCaptureWorker.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

const char kGroup[] = "Camera";

// Builds the settings key from a camera's combo text, with spaces turned into underscores. For
// example, "USB Cam" gives "Resolution_USB_Cam". An empty name yields an empty key, and callers
// then neither read nor store anything.
QString resolutionKey(const QString &name)
{
    QString key = name;
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return key.isEmpty() ? QString() : QStringLiteral("Resolution_") + key;
}

} // namespace

// Lists every backend device in backend order, without probing, and keeps duplicate names.
QStringList ImageAcquisitionDialog::videoDeviceNames()
{
    QStringList names;
    for (const CameraBackend::Device &device : m_backend->devices())
        names << device.name;
    return names;
}

// Maps device index to name for listed devices whose probe succeeds. QMap keeps the entries
// ordered by index.
QMap<int, QString> ImageAcquisitionDialog::availableCameras()
{
    QMap<int, QString> cameras;
    for (const CameraBackend::Device &device : m_backend->devices()) {
        if (m_backend->probe(device.index))
            cameras.insert(device.index, device.name);
    }
    // If no listed device probes, indices 0 to 9 are probed directly. A success at 2, for example,
    // is named "Camera 2".
    if (cameras.isEmpty()) {
        for (int i = 0; i <= 9; ++i) {
            if (m_backend->probe(i))
                cameras.insert(i, QStringLiteral("Camera %1").arg(i));
        }
    }
    return cameras;
}

// Refills the combo, picks a camera and starts it. Returns true only when some camera started.
bool ImageAcquisitionDialog::initCameras()
{
    const QMap<int, QString> cameras = availableCameras();
    if (cameras.isEmpty()) {
        setStatus(-1, QStringLiteral("%1!").arg(tr_("No cameras found")));
        return false;
    }
    {
        // Keeps the combo's signals quiet while its items are rebuilt.
        const QSignalBlocker block(m_cameraCombo);
        m_cameraCombo->clear();
        for (auto it = cameras.cbegin(); it != cameras.cend(); ++it)
            m_cameraCombo->addItem(it.value(), it.key());
    }

    // Candidates are the cameras that have not failed in this round, in index order.
    QList<int> candidates;
    for (int key : cameras.keys()) {
        if (!m_failedCameras.contains(key))
            candidates << key;
    }
    if (candidates.isEmpty()) {
        // Every camera failed to open in this round: no further round.
        stopCamera();
        setStatus(-1, QStringLiteral("%1!").arg(tr_("Could not open camera")));
        return false;
    }

    // The saved camera is used if it is a candidate; otherwise the lowest-index candidate is used.
    // For example, with cameras {0, 2}, failed {0} and saved 0, index 2 is chosen.
    int index = cameraIndexFromSettings(cameras);
    if (!candidates.contains(index))
        index = candidates.first();
    // If the chosen camera does not start, every candidate is tried in index order, the first
    // choice included, until one starts.
    if (!startCamera(index)) {
        index = -1;
        for (int key : qAsConst(candidates)) {
            if (startCamera(key)) {
                index = key;
                break;
            }
        }
    }

    // Setting the current row below must not trigger a camera change.
    const QSignalBlocker block(m_cameraCombo);
    // No camera started, so the combo keeps its items and no row is selected here.
    if (index < 0)
        return false;
    const int row = m_cameraCombo->findData(index);
    m_cameraCombo->setCurrentIndex(row >= 0 ? row : 0);
    return true;
}

// Tries the stored device path first, resolved against the backend's devices. Next it tries the
// stored name, matched against the map in index order. Otherwise it returns 0, which the caller
// checks against its candidates.
int ImageAcquisitionDialog::cameraIndexFromSettings(const QMap<int, QString> &cameras)
{
    const QString group = QString::fromLatin1(kGroup);
    const QString path = AppSettings::value(group, QStringLiteral("CameraPath")).toString();
    const QString name = AppSettings::value(group, QStringLiteral("CameraName")).toString();
    if (!path.isEmpty()) {
        const int position = deviceIndexByDisplayName(path);
        if (position != -1)
            return position;
    }
    if (name.isEmpty())
        return 0;
    for (auto it = cameras.cbegin(); it != cameras.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return 0;
}

// Returns the path of the device with this index, or an empty string when the backend lists none.
QString ImageAcquisitionDialog::deviceDisplayName(int index)
{
    for (const CameraBackend::Device &device : m_backend->devices()) {
        if (device.index == index)
            return device.path;
    }
    return QString();
}

int ImageAcquisitionDialog::deviceIndexByDisplayName(const QString &displayName)
{
    for (const CameraBackend::Device &device : m_backend->devices()) {
        if (device.path == displayName)
            return device.index;
    }
    return -1;
}

// Writes only one of the two keys per call: the path when the device has one, otherwise the name.
// cameraIndexFromSettings checks the path first.
void ImageAcquisitionDialog::saveCameraSelection(int index, const QString &name)
{
    const QString display = deviceDisplayName(index);
    if (!display.isEmpty())
        AppSettings::setValue(QString::fromLatin1(kGroup), QStringLiteral("CameraPath"), display);
    else
        AppSettings::setValue(QString::fromLatin1(kGroup), QStringLiteral("CameraName"), name);
}

// Keeps backend order but drops non-positive and repeated sizes. For example, [640x480, 0x0,
// 640x480, 1280x720] becomes [640x480, 1280x720].
QVector<QSize> ImageAcquisitionDialog::getSupportedResolutions(int cameraIndex)
{
    QVector<QSize> sizes;
    for (const QSize &size : m_backend->frameSizes(cameraIndex)) {
        if (size.width() > 0 && size.height() > 0 && !sizes.contains(size))
            sizes << size;
    }
    return sizes;
}

// A missing setting converts to QSize(-1, -1) and fails the check. A stored size is used only if
// it appears in m_supportedResolutions, so that list must already belong to this camera. Otherwise
// the first supported size is returned, or 640x480 when the list is empty.
QSize ImageAcquisitionDialog::savedResolution(const QString &name)
{
    const QString key = resolutionKey(name);
    if (!key.isEmpty()) {
        const QSize size = AppSettings::value(QString::fromLatin1(kGroup), key).toSize();
        if (size.width() >= 0 && size.height() >= 0 && m_supportedResolutions.contains(size))
            return size;
    }
    return m_supportedResolutions.isEmpty() ? QSize(640, 480) : m_supportedResolutions.first();
}

void ImageAcquisitionDialog::saveResolution(const QString &name, const QSize &size)
{
    const QString key = resolutionKey(name);
    if (!key.isEmpty())
        AppSettings::setValue(QString::fromLatin1(kGroup), key, size);
}

// Needs a running worker. The list entry matching the worker's current size is preselected, or the
// first entry when that size is not in the list.
void ImageAcquisitionDialog::changeResolution()
{
    if (!m_captureWorker)
        return;
    const int current = m_supportedResolutions.indexOf(m_captureWorker->getResolution());
    QStringList items;
    for (const QSize &size : qAsConst(m_supportedResolutions))
        items << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    const QString label = QStringLiteral("%1 : \n%2.")
                              .arg(tr_("Available Resolutions"),
                                   tr_("Higher resolutions might result in slower live video display"));
    bool ok = false;
    const QString chosen = UiPrompt::getItem(this, tr_("Resolution Settings"), label, items,
                                             current < 0 ? 0 : current, false, &ok);
    if (!ok || chosen.isEmpty())
        return;
    // Splits the chosen text back into numbers, so "1280x720" gives 1280 and 720.
    const QStringList parts = chosen.split(QLatin1Char('x'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return;
    const int width = parts.at(0).toInt();
    const int height = parts.at(1).toInt();
    // The worker applies the size on the next pass of its loop. The size is stored under the
    // running camera's combo text.
    m_captureWorker->setResolution(width, height);
    setStatus(0, QStringLiteral("%1 : %2 x %3")
                     .arg(tr_("Resolution set to"), QString::number(width), QString::number(height)));
    saveResolution(comboTextFor(m_captureWorker->cameraIndex()), QSize(width, height));
}

void ImageAcquisitionDialog::showDeviceProperties()
{
    // Without a combo, camera 0 is used. A negative item value opens no dialog.
    const int index = m_cameraCombo ? m_cameraCombo->currentData().toInt() : 0;
    if (index < 0)
        return;
    CameraSettingsDialog dialog(m_backend, index, comboTextFor(index), this);
    UiPrompt::exec(&dialog);
}
