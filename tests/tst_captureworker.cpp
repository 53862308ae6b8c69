#include "support/CameraFixture.h"
#include "support/TestHarness.h"

#include "camera/VideoCaptureWorker.h"

#include <QSignalSpy>
#include <QThread>
#include <QtConcurrent>

namespace {

// A worker in a thread of its own, collecting what it emits on the test's
// thread, the way the dialog receives it.
struct RunningWorker
{
    QThread thread;
    VideoCaptureWorker *worker = new VideoCaptureWorker;
    QObject receiver;
    QList<cv::Mat> frames;
    QStringList errors;

    explicit RunningWorker(int index, std::shared_ptr<CameraBackend> backend)
    {
        worker->setCameraIndex(index);
        worker->setBackend(std::move(backend));
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, worker, &VideoCaptureWorker::startCapture);
        QObject::connect(worker, &VideoCaptureWorker::frameReady, &receiver,
                         [this](cv::Mat frame) { frames << frame; });
        QObject::connect(worker, &VideoCaptureWorker::errorOccurred, &receiver,
                         [this](const QString &message) { errors << message; });
    }
    void start() { thread.start(); }
    bool stop()
    {
        worker->stopCapture();
        thread.quit();
        return thread.wait(10000);
    }
    ~RunningWorker()
    {
        stop();
        delete worker;
    }
};

cv::Vec3b centre(const cv::Mat &frame)
{
    return frame.at<cv::Vec3b>(frame.rows / 2, frame.cols / 2);
}

} // namespace

class TestCaptureWorker : public QObject
{
    Q_OBJECT
private slots:
    void newWorkerAsksFor640x480()
    {
        VideoCaptureWorker worker;
        QCOMPARE(worker.getResolution(), QSize(640, 480));
        worker.setResolution(1280, 720);
        QCOMPARE(worker.getResolution(), QSize(1280, 720));
    }

    // The camera reuses its frame buffer for every read, as a driver does:
    // only a copy per frame keeps each picture, in sequence.
    void framesAreIndependentCopies()
    {
        CameraFixture::Camera camera;
        camera.colours = {Qt::red, Qt::green, Qt::blue};
        auto backend = CameraFixture::installOne(camera);
        RunningWorker run(0, backend);
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(run.frames.size() >= 6, TestHarness::EventWaitMs);
        QVERIFY(run.stop());
        QCoreApplication::processEvents();

        const cv::Vec3b colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}; // blue, green, red order
        QSet<const uchar *> buffers;
        for (int i = 0; i < run.frames.size(); ++i) {
            const cv::Mat &frame = run.frames.at(i);
            QCOMPARE(frame.type(), CV_8UC3);
            QCOMPARE(QSize(frame.cols, frame.rows), QSize(640, 480));
            QCOMPARE(centre(frame), colours[i % 3]);
            // Nobody else holds the buffer, and no two frames share one.
            QCOMPARE(frame.u->refcount, 1);
            buffers.insert(frame.data);
        }
        QCOMPARE(buffers.size(), run.frames.size());
    }

    // The size is asked between reads: a request made while a read blocks
    // returns at once, and the frame after that read has the new size.
    void resolutionAppliesBeforeTheNextRead()
    {
        auto backend = CameraFixture::installOne();
        backend->holdReads();
        RunningWorker run(0, backend);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(backend->readsWaiting(), 1, TestHarness::EventWaitMs);

        QFuture<void> request = QtConcurrent::run([&] { run.worker->setResolution(1280, 720); });
        QTRY_VERIFY_WITH_TIMEOUT(request.isFinished(), TestHarness::EventWaitMs);
        QCOMPARE(run.worker->getResolution(), QSize(1280, 720));

        backend->releaseReads();
        QTRY_VERIFY_WITH_TIMEOUT(run.frames.size() >= 3, TestHarness::EventWaitMs);
        QCOMPARE(run.frames.first().size(), cv::Size(640, 480));
        for (int i = 1; i < run.frames.size(); ++i)
            QCOMPARE(run.frames.at(i).size(), cv::Size(1280, 720));
    }

    // Stopping while a read blocks: the call returns at once, and the loop
    // ends after that read without reading again.
    void stopEndsWithinOneIteration()
    {
        auto backend = CameraFixture::installOne();
        RunningWorker run(0, backend);
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(run.frames.size() >= 1, TestHarness::EventWaitMs);
        backend->holdReads();
        QTRY_COMPARE_WITH_TIMEOUT(backend->readsWaiting(), 1, TestHarness::EventWaitMs);
        const int reads = backend->readCount(0);

        QFuture<void> stop = QtConcurrent::run([&] { run.worker->stopCapture(); });
        QTRY_VERIFY_WITH_TIMEOUT(stop.isFinished(), TestHarness::EventWaitMs);
        QVERIFY(run.thread.isRunning());

        backend->releaseReads();
        run.thread.quit();
        QVERIFY(run.thread.wait(10000));
        QCOMPARE(backend->readCount(0), reads + 1);
        QCOMPARE(backend->readsWaiting(), 0);
    }

    void unopenableCameraReportsOnce_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("openTries");
        QTest::newRow("never opens") << 0 << "0" << 1 << 1;
        QTest::newRow("no such camera") << 5 << "1" << 1 << 0;
        QTest::newRow("negative index") << -1 << "1" << 0 << 0;
    }
    void unopenableCameraReportsOnce()
    {
        QFETCH(int, index);
        QFETCH(QString, opens);
        QFETCH(int, errors);
        QFETCH(int, openTries);
        CameraFixture::Camera camera;
        camera.opens = opens;
        auto backend = CameraFixture::installOne(camera);
        RunningWorker run(index, backend);
        QSignalSpy finished(&run.thread, &QThread::finished);
        run.start();
        // The loop returns by itself; the thread then idles until told to quit.
        QTRY_COMPARE_WITH_TIMEOUT(run.errors.size(), errors, TestHarness::EventWaitMs);
        run.thread.quit();
        QVERIFY(run.thread.wait(5000));
        QCoreApplication::processEvents();
        QCOMPARE(run.errors.size(), errors);
        if (errors)
            QCOMPARE(run.errors.first(), QStringLiteral("Could not open camera"));
        QVERIFY(run.frames.isEmpty());
        QCOMPARE(backend->openCount(0), openTries);
    }

    // With a backlog of one, frames are read on but not emitted while the
    // receiver has not handled the one it has.
    void backlogIsBounded()
    {
        auto backend = CameraFixture::installOne();
        RunningWorker run(0, backend);
        run.worker->setFrameBacklog(1);
        run.start();
        // The first frame reaches this thread through its event loop, which
        // the worker's reads may outrun on a busy machine: wait for it, then
        // for the reads after it, and let anything queued arrive.
        QTRY_COMPARE_WITH_TIMEOUT(run.frames.size(), 1, TestHarness::EventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(backend->readCount(0) >= 4, TestHarness::EventWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(run.frames.size(), 1);
        run.worker->frameHandled();
        QTRY_COMPARE_WITH_TIMEOUT(run.frames.size(), 2, TestHarness::EventWaitMs);
    }
};

TOMBRA_TEST_MAIN(TestCaptureWorker)
#include "tst_captureworker.moc"
