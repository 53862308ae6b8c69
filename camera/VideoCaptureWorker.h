#pragma once

#include "camera/MatImage.h"

#include <QAtomicInt>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QWaitCondition>

#include <memory>

#include <opencv2/core.hpp>

class CameraBackend;

// Owns one camera while the acquisition dialog shows it: lives in a thread
// of its own, reads frames in a paced loop and hands a copy of each frame to
// the dialog. A worker is never restarted.
//
// The lock guards the stop flag, the requested size and the camera index;
// it is never held while the camera is read or the loop pauses, so
// stopCapture and setResolution return at once from any thread.
class VideoCaptureWorker : public QObject
{
    Q_OBJECT
public:
    explicit VideoCaptureWorker(QObject *parent = nullptr);
    ~VideoCaptureWorker() override;

    // Called before the thread starts.
    void setCameraIndex(int index);
    int cameraIndex() const;
    // The cameras to open from (default: CameraBackend::current()).
    void setBackend(std::shared_ptr<CameraBackend> backend);

    // Bounds the frames on their way to a receiver: with a limit, a frame
    // is emitted only while fewer than that many emitted frames await
    // frameHandled(); the others are read and dropped. 0 (the default):
    // every frame is emitted.
    void setFrameBacklog(int frames);
    void frameHandled();

signals:
    void frameReady(cv::Mat frame);
    void errorOccurred(QString message);

public slots:
    void startCapture();
    void stopCapture();
    void setResolution(int width, int height);
    QSize getResolution();

private:
    // How long one pause of the loop lasts.
    static constexpr int kPauseMs = 30;

    bool m_stop = false;
    mutable QMutex m_lock;
    int m_width = 640;
    int m_height = 480;
    bool m_sizePending = false;
    int m_cameraIndex = 0;
    QWaitCondition m_wake; // ends a pause early when the loop is stopped
    std::shared_ptr<CameraBackend> m_backend;
    QAtomicInt m_backlogLimit = 0;
    QAtomicInt m_framesOut = 0;
};
