/*
 * Shows a live preview from a capture worker running on its own thread, lets the user switch crop,
 * face-crop and photo (freeze) modes, and on OK stores the chosen region of the frame in
 * capturedImage. The constructor loads settings, builds the window and then picks a camera;
 * startCamera wires the worker's queued signals to lambdas tagged with a generation number, so
 * stopCamera can silence anything still in flight. Each delivered frame goes through updateFrame,
 * which resets the crop when the camera or frame size changes, recomputes the crop rectangle and
 * draws the overlay. Crop mode, the face rectangle and the crop rectangle are read and written
 * under m_faceLock.
 */
#include "camera/ImageAcquisitionDialog.h"

#include "camera/CameraBackend.h"
#include "camera/VideoCaptureWorker.h"
#include "core/AppResources.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <cmath>

namespace {

// Settings group for the crop and face toggles kept between runs; the face detection parameters
// are stored separately by loadFaceSettings and saveFaceSettings.
const char kUiGroup[] = "Camera/UISetting";

} // namespace

ImageAcquisitionDialog::ImageAcquisitionDialog(const QRectF &targetRect, QWidget *parent)
    : QDialog(parent)
    , m_targetRect(targetRect)
{
    // Done before any camera starts, because frames reach the dialog through queued connections.
    MatImage::registerMetaType();
    m_backend = CameraBackend::current();
    // Settings come first because setupUi sets the checked state of the crop, face and switch
    // buttons from them; initCameras runs last because it needs the combo box and the status
    // label.
    loadSettings();
    setupUi();
    initCameras();
}

ImageAcquisitionDialog::~ImageAcquisitionDialog()
{
    // Settings are written before stopCamera, which can block for up to kStopTimeoutMs.
    saveSettings();
    stopCamera();
}

void ImageAcquisitionDialog::loadSettings()
{
    loadFaceSettings();
    const QString group = QString::fromLatin1(kUiGroup);
    m_cropMode = AppSettings::value(group, QStringLiteral("CropMode"), false).toBool();
    m_faceMode = AppSettings::value(group, QStringLiteral("FaceDetectMode"), false).toBool();
    // Photo mode is never restored, so every dialog opens showing live video.
    m_photoMode = false;
}

void ImageAcquisitionDialog::saveSettings()
{
    saveFaceSettings();
    const QString group = QString::fromLatin1(kUiGroup);
    AppSettings::setValue(group, QStringLiteral("CropMode"), m_cropMode);
    AppSettings::setValue(group, QStringLiteral("FaceDetectMode"), m_faceMode);
}

// ------------------------------------------------------------------ window

void ImageAcquisitionDialog::styleToolButton(QToolButton *button)
{
    button->setIconSize(QSize(50, 50));
    button->setFixedHeight(60);
    button->setAutoRaise(true);
    button->setAttribute(Qt::WA_Hover);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QToolButton *ImageAcquisitionDialog::addToolButton(const QString &objectName, const QString &icon,
                                                   const char *tip, const char *text, bool checkable,
                                                   bool checked)
{
    // Parented to the dialog, which deletes it.
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    // An empty icon name gives a text-only button, as for OK and Cancel.
    if (!icon.isEmpty())
        button->setIcon(loadIcon(icon));
    // tip and text are untranslated strings marked with QT_TR_NOOP; they are translated here.
    button->setToolTip(tr_(tip));
    if (text)
        button->setText(tr_(text));
    button->setCheckable(checkable);
    if (checkable)
        button->setChecked(checked);
    styleToolButton(button);
    return button;
}

void ImageAcquisitionDialog::setupUi()
{
    setWindowTitle(tr_("Image Acquisition"));
    // The 642x482 frame with a 1-pixel box line leaves exactly the label's 640x480 minimum inside
    // it.
    setFixedSize(800, 600);
    auto *main = new QVBoxLayout(this);

    auto *videoFrame = new QFrame(this);
    videoFrame->setObjectName(QStringLiteral("VideoFrame"));
    videoFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    videoFrame->setLineWidth(1);
    videoFrame->setMinimumSize(642, 482);
    auto *videoLayout = new QVBoxLayout(videoFrame);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    videoLayout->setSpacing(0);
    m_videoLabel = new QLabel(videoFrame);
    m_videoLabel->setObjectName(QStringLiteral("VideoLabel"));
    m_videoLabel->setAlignment(Qt::AlignCenter);
    m_videoLabel->setMinimumSize(640, 480);
    videoLayout->addWidget(m_videoLabel);
    main->addWidget(videoFrame);

    auto *row = new QHBoxLayout;
    m_cameraCombo = new QComboBox(this);
    m_cameraCombo->setFixedHeight(40);
    m_cameraCombo->setStyleSheet(QStringLiteral(
        "QComboBox {    height: 40px;    font-size: 16px;}"
        "QComboBox QAbstractItemView::item {    height: 30px;    padding-left: 10px;}"));
    // Every change of the current item, whether made by the user or by code, goes to
    // onCameraChanged, which restarts capture.
    connect(m_cameraCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ImageAcquisitionDialog::onCameraChanged);
    row->addWidget(m_cameraCombo);

    m_propertyBtn = addToolButton(QStringLiteral("CamPropertyBtn"), QStringLiteral("cam_cameraSetting.png"),
                                  QT_TR_NOOP("Camera properties"), nullptr, false, false);
    m_resolutionBtn = addToolButton(QStringLiteral("CamResolutionBtn"), QStringLiteral("cam_resolution.png"),
                                    QT_TR_NOOP("Camera resolution"), nullptr, false, false);
    m_cropBtn = addToolButton(QStringLiteral("CamCropBtn"), QStringLiteral("cam_crop.png"),
                              QT_TR_NOOP("Show/hide crop area"), nullptr, true, m_cropMode);
    m_faceBtn = addToolButton(QStringLiteral("CamFaceBtn"), QStringLiteral("cam_face.png"),
                              QT_TR_NOOP("Show/hide face crop area"), nullptr, true, m_faceMode);
    m_faceParaBtn = addToolButton(QStringLiteral("CamFaceParaBtn"), QStringLiteral("cam_face_parameters.png"),
                                  QT_TR_NOOP("Setup face detection"), nullptr, false, false);
    m_switchBtn = addToolButton(QStringLiteral("CamSwitchBtn"), QStringLiteral("cam_camera.png"),
                                QT_TR_NOOP("Switch video/photo mode"), nullptr, true, m_photoMode);
    m_okBtn = addToolButton(QStringLiteral("CamOkBtn"), QString(), QT_TR_NOOP("Capture picture and exit"), QT_TR_NOOP("OK"), false,
                            false);
    m_cancelBtn = addToolButton(QStringLiteral("CamCancelBtn"), QString(), QT_TR_NOOP("Exit without changes"), QT_TR_NOOP("Cancel"),
                                false, false);
    for (QToolButton *button : {m_propertyBtn, m_resolutionBtn, m_cropBtn, m_faceBtn, m_faceParaBtn})
        row->addWidget(button);
    // The stretch keeps the setup buttons on the left and pushes switch, OK and Cancel to the
    // right.
    row->addStretch(1);
    for (QToolButton *button : {m_switchBtn, m_okBtn, m_cancelBtn})
        row->addWidget(button);
    main->addLayout(row);

    connect(m_propertyBtn, &QToolButton::clicked, this, &ImageAcquisitionDialog::showDeviceProperties);
    connect(m_resolutionBtn, &QToolButton::clicked, this, &ImageAcquisitionDialog::changeResolution);
    connect(m_cropBtn, &QToolButton::clicked, this, &ImageAcquisitionDialog::toggleCrop);
    connect(m_faceBtn, &QToolButton::clicked, this, &ImageAcquisitionDialog::toggleFaceDetection);
    connect(m_faceParaBtn, &QToolButton::clicked, this, &ImageAcquisitionDialog::SettingFaceDetection);
    connect(m_switchBtn, &QToolButton::clicked, this, &ImageAcquisitionDialog::toggleDisplayMode);
    connect(m_okBtn, &QToolButton::clicked, this, &ImageAcquisitionDialog::accept);
    connect(m_cancelBtn, &QToolButton::clicked, this, &ImageAcquisitionDialog::reject);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    main->addWidget(m_statusLabel);

    // Brings the buttons in line with the loaded settings; the face buttons are hidden while crop
    // mode is off.
    updateToolButtons();
    bool emptyCascade;
    {
        QMutexLocker lock(&m_cascadeLock);
        // Only a classifier that exists but holds no cascade is reported; a null classifier
        // produces no message.
        emptyCascade = m_classifier && m_classifier->empty();
    }
    if (emptyCascade)
        setStatus(-1, QStringLiteral("%1!").arg(tr_("Could not load face detect algorithm")));
}

void ImageAcquisitionDialog::updateToolButtons()
{
    bool crop;
    {
        QMutexLocker lock(&m_faceLock);
        // m_cropMode is guarded by m_faceLock, while m_faceMode and m_photoMode are read directly.
        crop = m_cropMode;
    }
    m_cropBtn->setChecked(crop);
    m_faceBtn->setChecked(m_faceMode);
    m_switchBtn->setChecked(m_photoMode);
    m_faceBtn->setVisible(crop);
    m_faceParaBtn->setVisible(crop);
}

void ImageAcquisitionDialog::setStatus(int kind, const QString &message)
{
    if (!m_statusLabel)
        return;
    // A kind of -1 is shown as "Error"; any other value is shown as "Status".
    m_statusLabel->setText(QStringLiteral("%1 : %2").arg(kind == -1 ? tr_("Error") : tr_("Status"), message));
}

QString ImageAcquisitionDialog::statusText() const
{
    return m_statusLabel ? m_statusLabel->text() : QString();
}

QString ImageAcquisitionDialog::comboTextFor(int index) const
{
    // Combo items carry the camera index as their data, so the row is found by data. An index that
    // is not listed gives an empty name.
    const int row = m_cameraCombo ? m_cameraCombo->findData(index) : -1;
    return row >= 0 ? m_cameraCombo->itemText(row) : QString();
}

// ------------------------------------------------------------------ camera

bool ImageAcquisitionDialog::startCamera(int index)
{
    setStatus(0, QStringLiteral("%1 - %2").arg(tr_("Initialization in progress"), tr_("waiting for camera reply")));
    // Stopping the previous camera raises the generation before the new one is taken.
    stopCamera();

    m_captureThread = new QThread(this);
    // The worker has no parent, as moveToThread requires; stopCamera deletes it.
    m_captureWorker = new VideoCaptureWorker;
    m_captureWorker->setCameraIndex(index);
    m_captureWorker->setBackend(m_backend);
    // At most one frame waits for the preview; newer ones are dropped meanwhile.
    m_captureWorker->setFrameBacklog(1);
    m_captureWorker->moveToThread(m_captureThread);

    // Each lambda keeps the generation it was created with, and stopCamera increments the counter.
    // For example, camera A is started at 4, stopping it gives 5 and camera B starts at 6: a frame
    // A had already queued still carries 4 and is dropped.
    const quint64 generation = ++m_generation;
    VideoCaptureWorker *worker = m_captureWorker;
    connect(m_captureThread, &QThread::started, worker, &VideoCaptureWorker::startCapture);
    connect(
        worker, &VideoCaptureWorker::frameReady, this,
        [this, generation, worker](cv::Mat frame) {
            if (generation != m_generation)
                return; // from a camera stopped since
            // The backlog slot is freed before the frame is drawn, so the worker can queue its
            // next frame.
            worker->frameHandled();
            updateFrame(frame);
        },
        Qt::QueuedConnection);
    connect(
        worker, &VideoCaptureWorker::errorOccurred, this,
        [this, generation](const QString &message) {
            if (generation == m_generation)
                onWorkerError(message);
        },
        Qt::QueuedConnection);
    // Once started, the thread runs startCapture inside the worker thread.
    m_captureThread->start(QThread::InheritPriority);

    const QString name = comboTextFor(index);
    // The sizes are asked of the backend for this index; the saved size for this camera name is
    // passed to the worker, and the selection is saved only when sizes were found.
    m_supportedResolutions = getSupportedResolutions(index);
    if (!m_supportedResolutions.isEmpty()) {
        const QSize size = savedResolution(name);
        m_captureWorker->setResolution(size.width(), size.height());
        saveCameraSelection(index, name);
        return true;
    }
    // The arguments are swapped, so the camera name comes first, for example "Test Camera - No
    // supported resolutions!".
    setStatus(-1, QStringLiteral("%2 - %1!").arg(tr_("No supported resolutions"), name));
    return false;
}

void ImageAcquisitionDialog::onWorkerError(const QString &message)
{
    // The camera that failed is not tried again in this round; when every
    // listed camera failed, the dialog stays without a camera.
    const int failed = runningCamera();
    if (failed >= 0)
        m_failedCameras.insert(failed);
    // The worker's message is shown as it is, without the "Error :" prefix that setStatus adds.
    if (m_statusLabel)
        m_statusLabel->setText(message);
    initCameras();
}

void ImageAcquisitionDialog::stopCamera()
{
    // The increment comes first so that frames and errors already queued are ignored, even if the
    // thread then gets stuck.
    ++m_generation;
    if (m_captureWorker)
        m_captureWorker->stopCapture();
    if (m_captureThread) {
        m_captureThread->quit();
        if (!m_captureThread->wait(kStopTimeoutMs)) {
            // The camera is stuck in a read. Its thread is left to end on its
            // own and cleans up after itself then.
            qWarning() << "The camera did not stop in time; its capture thread ends on its own.";
            QThread *thread = m_captureThread;
            VideoCaptureWorker *worker = m_captureWorker;
            // A late frame or error from the stuck worker can no longer reach the dialog.
            disconnect(worker, nullptr, this, nullptr);
            // Without a parent, the thread is not deleted along with the dialog while it is still
            // running.
            thread->setParent(nullptr);
            connect(thread, &QThread::finished, thread, [thread, worker] {
                // The finished signal can arrive just before run() returns; wait() makes sure the
                // thread has fully ended before the worker and the thread are freed.
                thread->wait();
                delete worker;
                thread->deleteLater();
            });
            m_captureThread = nullptr;
            m_captureWorker = nullptr;
            return;
        }
    }
    // The thread has stopped here, so the worker can be deleted from this thread; deleting null
    // pointers does nothing.
    delete m_captureWorker;
    delete m_captureThread;
    m_captureWorker = nullptr;
    m_captureThread = nullptr;
}

int ImageAcquisitionDialog::runningCamera() const
{
    return m_captureWorker ? m_captureWorker->cameraIndex() : -1;
}

void ImageAcquisitionDialog::onCameraChanged(int index)
{
    // Guards against -1 and stale rows, for example while the combo is cleared.
    if (!m_cameraCombo || index < 0 || index >= m_cameraCombo->count())
        return;
    const QVariant data = m_cameraCombo->itemData(index);
    if (!data.isValid()) {
        setStatus(-1, QStringLiteral("%1").arg(tr_("Invalid camera data for the current selected item")));
        return;
    }
    // The user's choice starts a new round.
    m_failedCameras.clear();
    // The result is not checked; a failure appears in the status line instead.
    startCamera(data.toInt());
}

// ------------------------------------------------------------------ frames

void ImageAcquisitionDialog::updateFrame(cv::Mat frame)
{
    // An empty frame leaves the last frame and the last picture in place.
    if (frame.empty()) {
        qDebug() << "Received empty frame!";
        return;
    }
    // A camera delivers: the round of failed cameras is over.
    m_failedCameras.clear();
    // The frame is the dialog's own copy, made by the worker.
    m_currentFrame = frame;
    // Even while frozen, the live frame is kept in m_currentFrame so that leaving photo mode has a
    // current frame.
    if (frozen()) {
        // The crop and the face belong to the frozen photo, whatever camera
        // or frame size delivers now: the preview shows what OK takes.
        showFrame(drawCrop(m_frozenFrame));
        return;
    }
    // Gets -1 if no worker is running.
    followCropSource(runningCamera(), frame.size());
    updateCropRect();
    // Photo mode with nothing frozen yet shows nothing.
    if (!m_photoMode)
        showFrame(drawOverlay(frame));
}

void ImageAcquisitionDialog::followCropSource(int camera, const cv::Size &size)
{
    // A crop and the face it follows belong to the camera and frame size
    // they were found on: another camera or frame size starts afresh.
    if (camera == m_cropCamera && size == m_cropFrameSize)
        return;
    m_cropCamera = camera;
    m_cropFrameSize = size;
    // Only the rectangles are locked; m_cropCamera and m_cropFrameSize are used on this thread
    // only.
    QMutexLocker lock(&m_faceLock);
    m_faceRect = cv::Rect();
    m_prevFaceRect = cv::Rect();
    m_cropRect = cv::Rect();
}

bool ImageAcquisitionDialog::frozen() const
{
    // Photo mode switched on before any frame arrived counts as not frozen, so updateFrame then
    // shows nothing.
    return m_photoMode && !m_frozenFrame.empty();
}

const cv::Mat &ImageAcquisitionDialog::cropSource() const
{
    // Returns a reference to a member, which stays valid only until that member is assigned again.
    return frozen() ? m_frozenFrame : m_currentFrame;
}

void ImageAcquisitionDialog::showFrame(const cv::Mat &image)
{
    if (image.empty())
        return;
    // A failed conversion at any step keeps the previous picture and status.
    const QImage picture = MatImage::toQImage(image);
    if (picture.isNull())
        return;
    const QPixmap pixmap = QPixmap::fromImage(picture);
    if (pixmap.isNull())
        return;
    // m_shownImage is the drawn image, overlay included, not the raw frame.
    m_shownImage = image;
    // Scaled to fit while keeping its shape: a 1280x720 image in a 640x480 label becomes 640x360.
    m_videoLabel->setPixmap(pixmap.scaled(m_videoLabel->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
    setStatus(0, tr_("Ready"));
}

cv::Mat ImageAcquisitionDialog::drawOverlay(const cv::Mat &frame)
{
    bool crop;
    {
        QMutexLocker lock(&m_faceLock);
        crop = m_cropMode;
    }
    // Detection runs only on live frames with both modes on; drawCrop alone is used for the frozen
    // photo, so its face stays fixed.
    if (crop && m_faceMode)
        detectFaces(frame);
    return drawCrop(frame);
}

cv::Mat ImageAcquisitionDialog::drawCrop(const cv::Mat &frame)
{
    // Drawing works on a copy, so the frozen photo and the dialog's frame stay unmarked for OK.
    cv::Mat out = frame.clone();
    bool crop;
    cv::Rect face;
    {
        QMutexLocker lock(&m_faceLock);
        crop = m_cropMode;
        face = m_faceRect;
    }
    if (!crop)
        return out;
    if (m_faceMode && CropGeometry::isValid(face))
        cv::rectangle(out, face, cv::Scalar(0, 0, 255), 2, cv::LINE_8);
    // Whatever the face, the preview shows the region that OK takes.
    updateCropRect();
    cv::Rect region;
    {
        QMutexLocker lock(&m_faceLock);
        region = m_cropRect;
    }
    CropGeometry::darkenOutside(out, frame, region);
    return out;
}

double ImageAcquisitionDialog::targetAspect() const
{
    const double w = m_targetRect.width();
    const double h = m_targetRect.height();
    // Requiring w > 0 and h > 0 also rejects NaN, and isfinite rejects ratios that overflow; a
    // 35x45 target gives about 0.778.
    if (w > 0 && h > 0 && std::isfinite(w / h))
        return w / h;
    // Without a usable target the crop frame keeps the frame's own shape.
    const cv::Mat &source = cropSource();
    if (!source.empty())
        return double(source.cols) / source.rows;
    return 1.0;
}

cv::Rect ImageAcquisitionDialog::faceRectWithMargins()
{
    QMutexLocker lock(&m_faceLock);
    // Returns the face expanded by m_margins, read under the same lock as the face.
    return CropGeometry::withMargins(m_faceRect, m_margins);
}

void ImageAcquisitionDialog::updateCropRect()
{
    const cv::Mat &source = cropSource();
    if (source.empty())
        return;
    cv::Rect face;
    cv::Rect last;
    {
        QMutexLocker lock(&m_faceLock);
        // With crop mode off, the last m_cropRect is left untouched.
        if (!m_cropMode)
            return;
        face = m_faceRect;
        last = m_cropRect;
    }
    // The aspect is computed outside the lock because targetAspect reads cropSource itself.
    const double aspect = targetAspect();
    const int cols = source.cols;
    const int rows = source.rows;
    cv::Rect region;
    if (m_faceMode && CropGeometry::isValid(face)) {
        region = CropGeometry::aroundFace(face, m_margins, aspect, cols, rows);
    } else if (m_faceMode && CropGeometry::isValid(last)) {
        // The face is out of sight: the crop of the last face seen stays
        // (it belongs to this camera and frame size, or to the frozen
        // photo).
        return;
    } else {
        // No face yet: the centred rectangle.
        region = CropGeometry::centred(aspect, cols, rows);
    }
    QMutexLocker lock(&m_faceLock);
    // The rectangle is computed without the lock and written back under it.
    m_cropRect = region;
}

cv::Rect ImageAcquisitionDialog::cropRect() const
{
    QMutexLocker lock(&m_faceLock);
    return m_cropRect;
}

cv::Rect ImageAcquisitionDialog::faceRect() const
{
    QMutexLocker lock(&m_faceLock);
    return m_faceRect;
}

// ------------------------------------------------------------------ modes

void ImageAcquisitionDialog::toggleCrop()
{
    bool on;
    {
        QMutexLocker lock(&m_faceLock);
        // Toggled under the lock because readers of m_cropMode take m_faceLock.
        m_cropMode = !m_cropMode;
        on = m_cropMode;
    }
    if (on)
        updateCropRect();
    updateToolButtons();
}

void ImageAcquisitionDialog::toggleFaceDetection()
{
    m_faceMode = !m_faceMode;
    updateToolButtons();
}

void ImageAcquisitionDialog::toggleDisplayMode()
{
    m_photoMode = !m_photoMode;
    if (m_photoMode) {
        // The photo keeps the crop and the face of the frame it freezes.
        m_frozenFrame = m_currentFrame.clone();
        if (!m_frozenFrame.empty())
            showFrame(drawCrop(m_frozenFrame));
    } else {
        m_frozenFrame.release();
        // Live again: the crop goes on only with the camera and frame size
        // it was found on.
        if (!m_currentFrame.empty())
            followCropSource(runningCamera(), m_currentFrame.size());
    }
    updateToolButtons();
}

void ImageAcquisitionDialog::accept()
{
    // Checking the live frame also covers photo mode, since a non-empty frozen frame can only be
    // copied from it.
    if (m_currentFrame.empty()) {
        UiPrompt::warning(this, tr_("Warning"), QStringLiteral("%1!").arg(tr_("No image to acquire")));
        return;
    }
    bool crop;
    cv::Rect face;
    {
        QMutexLocker lock(&m_faceLock);
        crop = m_cropMode;
        face = m_faceRect;
    }
    // In crop mode the region is the one the preview shows, found on the
    // frame that OK takes: the frozen photo in photo mode.
    const cv::Mat &source = cropSource();
    // Without crop mode, the whole source frame is taken.
    cv::Rect region(0, 0, source.cols, source.rows);
    bool usable = true;
    if (crop) {
        updateCropRect();
        const cv::Rect computed = cropRect();
        // A valid crop is used. If the crop is not valid while a valid face is seen in face mode,
        // capture is refused; otherwise the whole frame is taken.
        if (CropGeometry::isValid(computed))
            region = computed;
        else if (m_faceMode && CropGeometry::isValid(face))
            usable = false;
    }
    if (usable) {
        // The region is clipped to the frame: (600,0,100,480) on a frame 640 pixels wide becomes
        // (600,0,40,480).
        const cv::Rect inside = region & cv::Rect(0, 0, source.cols, source.rows);
        if (inside.width > 0 && inside.height > 0) {
            // The clone gives capturedImage pixels of its own, apart from the frame buffers.
            capturedImage = source(inside).clone();
            QDialog::accept();
            return;
        }
    }
    // Reached when capture was refused or the clipped region is empty; the dialog stays open.
    UiPrompt::warning(this, tr_("Warning"), QStringLiteral("%1!").arg(tr_("Invalid crop region selected")));
}
