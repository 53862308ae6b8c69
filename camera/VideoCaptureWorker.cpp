/*
 * Runs the capture loop of one camera. Other threads set the camera, backend and size under the
 * lock, before and during the loop. startCapture opens the camera through the backend and applies
 * the size. It then reads, emits and pauses in turn until stopCapture sets the stop flag. A
 * counter shared with frameHandled bounds how many emitted frames are still awaiting their
 * receiver.
 */
#include "camera/VideoCaptureWorker.h"

#include "camera/CameraBackend.h"
#include "core/AppTranslation.h"

#include <QDebug>
#include <QThread>

#include <opencv2/videoio.hpp>

VideoCaptureWorker::VideoCaptureWorker(QObject *parent)
    : QObject(parent)
{
    MatImage::registerMetaType();
    qDebug() << "Worker created in thread:" << QThread::currentThreadId();
}

VideoCaptureWorker::~VideoCaptureWorker() = default;

void VideoCaptureWorker::setCameraIndex(int index)
{
    QMutexLocker lock(&m_lock);
    m_cameraIndex = index;
}

int VideoCaptureWorker::cameraIndex() const
{
    QMutexLocker lock(&m_lock);
    return m_cameraIndex;
}

void VideoCaptureWorker::setBackend(std::shared_ptr<CameraBackend> backend)
{
    QMutexLocker lock(&m_lock);
    m_backend = std::move(backend);
}

// A negative limit is stored as 0, which means no limit.
void VideoCaptureWorker::setFrameBacklog(int frames)
{
    m_backlogLimit.storeRelaxed(qMax(0, frames));
}

// fetchAndAddOrdered returns the count before the decrement. If that count was already 0 or less,
// the count is put back to 0, so surplus calls never drive it negative. For example, 0 becomes -1
// and is then reset to 0.
void VideoCaptureWorker::frameHandled()
{
    if (m_framesOut.fetchAndAddOrdered(-1) <= 0)
        m_framesOut.storeRelaxed(0);
}

void VideoCaptureWorker::setResolution(int width, int height)
{
    QMutexLocker lock(&m_lock);
    m_width = width;
    m_height = height;
    m_sizePending = true;
}

QSize VideoCaptureWorker::getResolution()
{
    QMutexLocker lock(&m_lock);
    return QSize(m_width, m_height);
}

void VideoCaptureWorker::stopCapture()
{
    QMutexLocker lock(&m_lock);
    m_stop = true;
    m_wake.wakeAll();
}

// The index, size and backend are read once under the lock. The pending flag is cleared because
// the first set of properties below already applies this size.
void VideoCaptureWorker::startCapture()
{
    qDebug() << "Capture started in thread:" << QThread::currentThreadId();
    int index;
    int width;
    int height;
    std::shared_ptr<CameraBackend> backend;
    {
        QMutexLocker lock(&m_lock);
        index = m_cameraIndex;
        width = m_width;
        height = m_height;
        m_sizePending = false;
        backend = m_backend;
    }
    // A negative index returns without opening anything or emitting a signal.
    if (index < 0)
        return;
    if (!backend)
        backend = CameraBackend::current();

    std::unique_ptr<CameraSource> camera = backend->open(index);
    // A failed open emits one error and returns. The worker is not restarted, so the dialog has to
    // start a new one.
    if (!camera || !camera->isOpened()) {
        emit errorOccurred(AppTranslation::translate(QStringLiteral("Could not open camera")));
        if (camera)
            camera->release();
        return;
    }
    camera->set(cv::CAP_PROP_FRAME_WIDTH, width);
    camera->set(cv::CAP_PROP_FRAME_HEIGHT, height);

    for (;;) {
        bool resize = false;
        {
            QMutexLocker lock(&m_lock);
            if (m_stop)
                break;
            // A size requested during the loop is taken over here and applied on this pass, before
            // the next read.
            if (m_sizePending) {
                resize = true;
                width = m_width;
                height = m_height;
                m_sizePending = false;
            }
        }
        // The camera is asked and read without the lock: a read may block
        // for as long as the device takes.
        if (resize) {
            camera->set(cv::CAP_PROP_FRAME_WIDTH, width);
            camera->set(cv::CAP_PROP_FRAME_HEIGHT, height);
        }
        cv::Mat frame;
        if (camera->read(frame)) {
            // For example, with a limit of 2 and two frames not yet acknowledged, the frame just
            // read is dropped rather than queued.
            const int limit = m_backlogLimit.loadRelaxed();
            if (limit <= 0 || m_framesOut.loadAcquire() < limit) {
                m_framesOut.ref();
                // A pixel buffer of its own, never touched here again.
                emit frameReady(frame.clone());
            }
        }
        // The wait releases the lock while it sleeps, and stopCapture's wakeAll ends it early. The
        // flag check skips the pause when stop arrived during the read.
        QMutexLocker lock(&m_lock);
        if (!m_stop)
            m_wake.wait(&m_lock, kPauseMs);
    }
    // The camera is released only here, after the loop ends on the stop flag.
    camera->release();
}
