#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// FIFOs named like the files a reader takes, and a guard that keeps a test
// from hanging on one.
namespace SpecialFiles {

inline bool makeFifo(const QString &path)
{
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Keeps a test from hanging on a FIFO: when the guard has not been
// dismissed after `timeoutMs`, it opens the FIFO's writing end and closes it
// again, so that a reader blocked in opening the FIFO gets an empty file
// (a path that is no FIFO needs no guard). Guarding a writer, it opens the
// reading end instead and drains what is written until it is dismissed.
// fired() tells whether it had to; a test fails on that.
class FifoGuard
{
public:
    enum Held { Reader, Writer };

    FifoGuard(const QString &path, int timeoutMs, Held held = Reader) : m_path(QFile::encodeName(path))
    {
        struct stat info {};
        if (::stat(m_path.constData(), &info) != 0 || !S_ISFIFO(info.st_mode))
            return; // only a FIFO can hold its reader
        m_thread = std::thread([this, timeoutMs, held] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; }))
                return;
            // Someone is stuck: let them go, until the guard is dismissed.
            int drain = -1;
            while (!m_done) {
                if (held == Writer) {
                    if (drain < 0)
                        drain = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    if (drain >= 0) {
                        m_fired = true;
                        char buffer[65536];
                        while (::read(drain, buffer, sizeof buffer) > 0) {
                        }
                    }
                } else {
                    const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ::close(fd);
                        m_fired = true;
                    }
                }
                m_cv.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; });
            }
            if (drain >= 0)
                ::close(drain);
        });
    }
    ~FifoGuard() { dismiss(); }

    void dismiss()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool fired() const { return m_fired; }

    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace SpecialFiles
