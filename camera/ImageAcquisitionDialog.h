#pragma once

#include "camera/CropGeometry.h"
#include "camera/MatImage.h"

#include <QDialog>
#include <QMap>
#include <QMutex>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include <opencv2/core.hpp>

class CameraBackend;
class QComboBox;
class QLabel;
class QThread;
class QToolButton;
class VideoCaptureWorker;

namespace cv {
class CascadeClassifier;
}

// Takes a photo for a picture item: live preview of a camera, choice of
// camera and frame size, the driver's settings, a photo mode that freezes
// the preview, a crop frame in the aspect of the picture item and a crop
// frame that follows the detected face. After accept, capturedImage holds
// the pixels of the crop region; the caller stores them.
class ImageAcquisitionDialog : public QDialog
{
    Q_OBJECT
public:
    // Only the target rectangle's width / height ratio is used.
    explicit ImageAcquisitionDialog(const QRectF &targetRect, QWidget *parent = nullptr);
    ~ImageAcquisitionDialog() override;

    // The result: set by accept, a region copy of its own; empty before.
    cv::Mat capturedImage;

    // How long closing waits for the capture thread before leaving it to
    // finish on its own.
    static constexpr int kStopTimeoutMs = 2000;

    // Camera devices and frame sizes.
    QStringList videoDeviceNames();
    QMap<int, QString> availableCameras();
    bool initCameras();
    int cameraIndexFromSettings(const QMap<int, QString> &cameras);
    QString deviceDisplayName(int index);
    int deviceIndexByDisplayName(const QString &displayName);
    void saveCameraSelection(int index, const QString &name);
    QSize savedResolution(const QString &name);
    void saveResolution(const QString &name, const QSize &size);
    QVector<QSize> supportedResolutions() const { return m_supportedResolutions; }

    bool startCamera(int index);
    void stopCamera();
    // The camera running now, -1 when none.
    int runningCamera() const;

    void setStatus(int kind, const QString &message);
    QString statusText() const;

    // The preview image for a live frame: the frame with the crop frame
    // (and the face) drawn in the current modes.
    cv::Mat drawOverlay(const cv::Mat &frame);
    // The image the preview shows last (unscaled); empty before the first.
    cv::Mat shownImage() const { return m_shownImage; }
    void updateCropRect();
    cv::Rect faceRectWithMargins();
    void detectFaces(const cv::Mat &frame);

    cv::Mat currentFrame() const { return m_currentFrame; }
    cv::Rect cropRect() const;
    cv::Rect faceRect() const;
    bool cropMode() const { return m_cropMode; }
    bool faceMode() const { return m_faceMode; }
    bool photoMode() const { return m_photoMode; }
    CropGeometry::Margins margins() const { return m_margins; }
    QString cascadeName() const { return m_cascadeName; }
    // True when a cascade is loaded and usable.
    bool hasCascade();

public slots:
    void accept() override;

private slots:
    void onCameraChanged(int index);
    void updateFrame(cv::Mat frame);
    void showDeviceProperties();
    QVector<QSize> getSupportedResolutions(int cameraIndex);
    void changeResolution();
    void toggleCrop();
    void toggleFaceDetection();
    void SettingFaceDetection();
    void toggleDisplayMode();

private:
    void loadSettings();
    void saveSettings();
    void loadFaceSettings();
    void saveFaceSettings();
    void setupUi();
    void styleToolButton(QToolButton *button);
    QToolButton *addToolButton(const QString &objectName, const QString &icon, const char *tip,
                               const char *text, bool checkable, bool checked);
    void updateToolButtons();
    void showFrame(const cv::Mat &image);
    // Draws the face and darkens outside the crop of the current modes on
    // the image, without detecting anew.
    cv::Mat drawCrop(const cv::Mat &frame);
    // Starts the crop afresh unless it belongs to this camera and size.
    void followCropSource(int camera, const cv::Size &size);
    // In photo mode with a photo frozen: the crop belongs to that photo.
    bool frozen() const;
    // The frame the crop is found on and OK takes.
    const cv::Mat &cropSource() const;
    void onWorkerError(const QString &message);
    QString comboTextFor(int index) const;
    double targetAspect() const;

    mutable QMutex m_faceLock;
    mutable QMutex m_cascadeLock;
    std::shared_ptr<cv::CascadeClassifier> m_classifier;
    QString m_cascadeName;
    double m_scaleFactor = 1.2;
    int m_minNeighbors = 4;
    QSize m_minFaceSize = QSize(-1, -1);
    QRectF m_targetRect;
    CropGeometry::Margins m_margins;
    bool m_photoMode = false;
    bool m_faceMode = false;
    bool m_cropMode = false;

    QComboBox *m_cameraCombo = nullptr;
    QLabel *m_videoLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QToolButton *m_propertyBtn = nullptr;
    QToolButton *m_resolutionBtn = nullptr;
    QToolButton *m_cropBtn = nullptr;
    QToolButton *m_faceBtn = nullptr;
    QToolButton *m_faceParaBtn = nullptr;
    QToolButton *m_switchBtn = nullptr;
    QToolButton *m_okBtn = nullptr;
    QToolButton *m_cancelBtn = nullptr;

    QThread *m_captureThread = nullptr;
    VideoCaptureWorker *m_captureWorker = nullptr;
    // Counts started cameras: frames and errors of a worker that was
    // stopped since are dropped.
    quint64 m_generation = 0;
    cv::Mat m_currentFrame;
    cv::Mat m_frozenFrame;
    cv::Mat m_shownImage;
    cv::Rect m_faceRect;
    cv::Rect m_cropRect;
    // The camera and frame size the crop and face rectangles belong to.
    int m_cropCamera = -1;
    cv::Size m_cropFrameSize;
    QVector<QSize> m_supportedResolutions;
    cv::Rect m_prevFaceRect;
    float m_smoothingFactor = 0.5f;

    std::shared_ptr<CameraBackend> m_backend;
    // Cameras the worker could not open since the last frame arrived or the
    // user chose a camera: each is tried once per round.
    QSet<int> m_failedCameras;
};
