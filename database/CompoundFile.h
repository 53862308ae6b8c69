#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// One stream of a compound file (the container an .xls workbook is kept
// in), read from an open file as it is asked for: the file is never held
// whole, only its allocation tables (four bytes for each sector of the
// file) and the place of each piece of the stream. Every chain through the
// tables is checked against the file's own structure before it is used: a
// chain that leaves the file, runs in a loop or ends before the stream's
// claimed size makes the file damaged, told with what is wrong, never read
// in part. Depends on Qt Core only: the .xls helper process builds it in.
class CompoundFile
{
public:
    enum Status {
        Ok,
        NotCompound, // no compound file, or none of the streams asked for
        Damaged,     // its structure contradicts itself (see detail())
        Unreadable,  // the system could not read it (see detail())
    };

    // fd: an open descriptor of a regular file, not owned; read with pread,
    // so the descriptor's own position does not matter.
    explicit CompoundFile(int fd);

    // Reads the header and the tables and finds the first stream of the
    // names given (case ignored), in the order given.
    Status open(const QStringList &names);
    Status status() const { return m_status; }
    // What is wrong, for Damaged ("its allocation table runs in a loop") or
    // Unreadable (the system's reason).
    QString detail() const { return m_detail; }

    // The stream's size in bytes.
    qint64 size() const { return m_size; }
    // Copies length bytes of the stream from offset into out; false past
    // the stream's end, or with status() set when the file cannot be read
    // (or became shorter than it was when it was opened).
    bool read(qint64 offset, char *out, qint64 length);

    // Called with the number of bytes each time the file is read.
    void setProgress(std::function<void(qint64)> progress) { m_progress = std::move(progress); }

private:
    bool fail(Status status, const QString &detail);
    bool readAt(qint64 fileOffset, char *out, qint64 length);
    bool readSector(quint32 sector, QByteArray *out);
    // The sectors of a chain through table from start, at most wanted of
    // them (all with wanted < 0), each below limit; false (Damaged) for a
    // chain that leaves the table, runs in a loop or ends before wanted.
    bool chain(const QVector<quint32> &table, quint32 start, quint32 limit, qint64 wanted, QVector<quint32> *out,
               const char *what);
    bool readTable(const QVector<quint32> &sectors, qint64 entries, QVector<quint32> *table);
    bool fillCache(qint64 offset);

    int m_fd;
    Status m_status = Ok;
    QString m_detail;
    qint64 m_fileSize = 0;
    qint64 m_sectorSize = 512;
    quint32 m_sectors = 0; // whole or partial sectors after the header
    QVector<quint32> m_fat;
    qint64 m_size = 0;
    qint64 m_piece = 512;
    QVector<qint64> m_pieces; // the file offset of each piece of the stream
    QByteArray m_cache;
    qint64 m_cacheStart = -1;
    std::function<void(qint64)> m_progress;
};
