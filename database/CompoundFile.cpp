/*
 * Reads one stream of a compound file through a descriptor it is given. open() checks the header,
 * gathers the allocation table from the header's list and its chained extension sectors, finds the
 * stream by walking the directory, and turns the stream's chain into a list of file offsets, one
 * per piece: whole sectors, or 64-byte pieces of the mini stream. read() then copies any byte
 * range of the stream through a cache that fillCache() fills with runs of pieces lying back to
 * back in the file. Each failure goes through fail(), so once open() reports anything but Ok,
 * read() refuses everything.
 */
#include "database/CompoundFile.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// kEnd ends a chain. kFree marks an unused slot: takeList skips it, and it ends the extension
// list.
constexpr quint32 kEnd = 0xFFFFFFFEu;
constexpr quint32 kFree = 0xFFFFFFFFu;
// The most bytes one read of the file takes in: a run of pieces that lie
// one after the other in the file is read at once.
constexpr qint64 kCacheSize = 64 * 1024;

// Reads little-endian values at any byte of a buffer, with no alignment needed.
quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p));
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

} // namespace

CompoundFile::CompoundFile(int fd)
    : m_fd(fd)
{
}

// Only the first failure is kept, so the detail of a deeper failure survives the messages of the
// callers that pass it on. It always returns false, so callers can return its result directly.
bool CompoundFile::fail(Status status, const QString &detail)
{
    if (m_status == Ok) {
        m_status = status;
        m_detail = detail;
    }
    return false;
}

// pread may deliver fewer bytes than asked, so the loop goes on from where it stopped and retries
// after EINTR. Zero bytes means the file ended early: it became shorter after fstat measured it.
// Progress is told the whole length only once all of it has arrived.
bool CompoundFile::readAt(qint64 fileOffset, char *out, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, out + done, size_t(length - done), off_t(fileOffset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(Unreadable, QString::fromLocal8Bit(strerror(errno)));
        if (n == 0)
            return fail(Damaged, QStringLiteral("it became shorter while it was read"));
        done += n;
    }
    if (m_progress)
        m_progress(length);
    return true;
}

// Sector n starts at (n+1) times the sector size, because the header fills the first sector's
// place. With 512-byte sectors, sector 3 starts at 2048. For a sector below m_sectors this start
// lies inside the file, and the missing tail of a short last sector is zeroed.
bool CompoundFile::readSector(quint32 sector, QByteArray *out)
{
    out->resize(int(m_sectorSize));
    const qint64 at = (qint64(sector) + 1) * m_sectorSize;
    // The last sector may be cut short by the end of the file.
    const qint64 length = qMin(m_sectorSize, m_fileSize - at);
    if (length < m_sectorSize)
        std::memset(out->data() + length, 0, size_t(m_sectorSize - length));
    return readAt(at, out->data(), length);
}

// Follows the chain from start through the table. With wanted below 0 it runs until kEnd.
// Otherwise it stops after wanted sectors, and reaching kEnd sooner is a failure. The limit keeps
// sector numbers inside the file, and seen catches loops. Example: table {1, kEnd}, start 0,
// wanted -1 gives {0, 1}.
bool CompoundFile::chain(const QVector<quint32> &table, quint32 start, quint32 limit, qint64 wanted,
                         QVector<quint32> *out, const char *what)
{
    std::vector<bool> seen(limit, false);
    quint32 s = start;
    while (wanted < 0 || out->size() < wanted) {
        if (s == kEnd)
            break;
        if (s >= limit || int(s) >= table.size())
            return fail(Damaged, QStringLiteral("%1 leaves the file").arg(QLatin1String(what)));
        if (seen[s])
            return fail(Damaged, QStringLiteral("%1 runs in a loop").arg(QLatin1String(what)));
        seen[s] = true;
        *out << s;
        s = table.at(int(s));
    }
    if (wanted >= 0 && out->size() < wanted)
        return fail(Damaged, QStringLiteral("%1 is shorter than its size").arg(QLatin1String(what)));
    return true;
}

// Takes 4-byte entries sector by sector until the table holds entries values. If the sectors run
// out first, the table stays short, and chain() rejects any number beyond it.
bool CompoundFile::readTable(const QVector<quint32> &sectors, qint64 entries, QVector<quint32> *table)
{
    QByteArray sector;
    for (const quint32 s : sectors) {
        if (!readSector(s, &sector))
            return false;
        for (qint64 i = 0; i < m_sectorSize / 4 && table->size() < entries; ++i)
            *table << u32(sector.constData() + 4 * i);
    }
    return true;
}

CompoundFile::Status CompoundFile::open(const QStringList &names)
{
    struct stat info;
    if (::fstat(m_fd, &info) != 0) {
        fail(Unreadable, QString::fromLocal8Bit(strerror(errno)));
        return m_status;
    }
    m_fileSize = info.st_size;
    char header[512];
    // A file shorter than one 512-byte header cannot be a compound file.
    if (m_fileSize < 512) {
        fail(NotCompound, QString());
        return m_status;
    }
    if (!readAt(0, header, 512))
        return m_status;
    if (std::memcmp(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0) {
        fail(NotCompound, QString());
        return m_status;
    }
    // The shift must give 512- or 4096-byte sectors, and the value at 0x20 must be 6.
    const int shift = u16(header + 0x1E);
    if ((shift != 9 && shift != 12) || u16(header + 0x20) != 6) {
        fail(Damaged, QStringLiteral("its header names sectors of no size a compound file has"));
        return m_status;
    }
    // The version only decides how wide a directory entry's size is.
    const bool version4 = u16(header + 0x1A) == 4;
    m_sectorSize = qint64(1) << shift;
    if (m_fileSize < m_sectorSize) {
        fail(Damaged, QStringLiteral("it is shorter than its header"));
        return m_status;
    }
    // Counts the sectors after the header, rounding up for a short last one. With 512-byte
    // sectors, a file of 2000 bytes has (1488 + 511) / 512 = 3 sectors.
    const qint64 sectors = (m_fileSize - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    // Keeps every sector number below the values kEnd and kFree use.
    if (sectors >= qint64(0xFFFFFFFA)) {
        fail(Damaged, QStringLiteral("it has more sectors than a compound file can number"));
        return m_status;
    }
    m_sectors = quint32(sectors);
    const qint64 perSector = m_sectorSize / 4;

    // The allocation table covers the file's sectors: only the table
    // sectors that do are read, whatever number the header claims.
    const qint64 needed = (qint64(m_sectors) + perSector - 1) / perSector;
    // Only enough table sectors to cover m_sectors are kept, at perSector entries each. For
    // example, 1000 sectors of 512 bytes need 8 table sectors.
    QVector<quint32> fatSectors;
    // Takes the table sectors of a list; false for one outside the file.
    const auto takeList = [&](const char *list, qint64 count) {
        for (qint64 i = 0; i < count && fatSectors.size() < needed; ++i) {
            const quint32 s = u32(list + 4 * i);
            if (s == kFree)
                continue;
            if (s >= m_sectors)
                return fail(Damaged, QStringLiteral("its allocation table lies outside the file"));
            fatSectors << s;
        }
        return true;
    };
    // The header itself lists up to 109 table sectors.
    if (!takeList(header + 0x4C, 109))
        return m_status;
    {
        std::vector<bool> seen(m_sectors, false);
        QByteArray sector;
        // Each extension sector lists perSector - 1 table sectors, and its last four bytes name
        // the next extension sector.
        quint32 list = u32(header + 0x44);
        while (fatSectors.size() < needed && list != kEnd && list != kFree) {
            if (list >= m_sectors) {
                fail(Damaged, QStringLiteral("the list of its allocation table leaves the file"));
                return m_status;
            }
            if (seen[list]) {
                fail(Damaged, QStringLiteral("the list of its allocation table runs in a loop"));
                return m_status;
            }
            seen[list] = true;
            if (!readSector(list, &sector) || !takeList(sector.constData(), perSector - 1))
                return m_status;
            list = u32(sector.constData() + m_sectorSize - 4);
        }
    }
    // m_fat ends up with one entry per file sector, or fewer if the listed sectors fall short.
    if (!readTable(fatSectors, m_sectors, &m_fat))
        return m_status;

    // The directory: each entry of 128 bytes names a stream.
    QVector<quint32> directory;
    // If the chain itself failed, its own detail stays, and this message is dropped by fail().
    if (!chain(m_fat, u32(header + 0x30), m_sectors, -1, &directory, "its directory") || directory.isEmpty()) {
        fail(Damaged, QStringLiteral("it has no directory"));
        return m_status;
    }
    const auto entrySize = [version4](const char *entry) -> qint64 {
        // A version 3 file's sizes are 32 bits; what follows them may be
        // anything.
        return version4 ? qint64(qFromLittleEndian<quint64>(reinterpret_cast<const uchar *>(entry + 0x78)) & 0x7FFFFFFFFFFFFFFFll)
                        : qint64(u32(entry + 0x78));
    };
    QByteArray rootEntry;
    QByteArray found;
    // foundRank starts past the last name, and an entry replaces the one found only under an
    // earlier-ranked name. The result is therefore the first name in the list that any stream
    // bears. Among streams with that name, the first in the directory wins.
    int foundRank = names.size();
    QByteArray sector;
    for (int d = 0; d < directory.size(); ++d) {
        if (!readSector(directory.at(d), &sector))
            return m_status;
        for (qint64 e = 0; e < m_sectorSize / 128; ++e) {
            const char *entry = sector.constData() + 128 * e;
            const int type = uchar(entry[0x42]);
            // The very first entry must be the root, type 5. It is kept because its chain is the
            // mini stream. Later, only type-2 entries are looked at.
            if (d == 0 && e == 0) {
                if (type != 5) {
                    fail(Damaged, QStringLiteral("its directory has no root"));
                    return m_status;
                }
                rootEntry = QByteArray(entry, 128);
                continue;
            }
            if (type != 2)
                continue;
            // The name length is in bytes and counts a terminator. It is capped at 64 bytes, or 32
            // characters. A length of 18 gives 8 characters.
            const int length = qMin<int>(u16(entry + 0x40), 64);
            QString name;
            for (int c = 0; c + 1 < length / 2; ++c)
                name += QChar(u16(entry + 2 * c));
            for (int rank = 0; rank < foundRank; ++rank) {
                if (name.compare(names.at(rank), Qt::CaseInsensitive) == 0) {
                    found = QByteArray(entry, 128);
                    foundRank = rank;
                }
            }
        }
    }
    // A missing stream reports the same as a file of another kind.
    if (found.isEmpty()) {
        fail(NotCompound, QString());
        return m_status;
    }
    m_size = entrySize(found.constData());
    if (m_size > m_fileSize) {
        fail(Damaged, QStringLiteral("its workbook claims to be larger than the file"));
        return m_status;
    }
    const quint32 start = u32(found.constData() + 0x74);
    // A stream smaller than the size the header gives at 0x38 lies in the mini stream.
    if (m_size < qint64(u32(header + 0x38))) {
        // In the mini stream (the root entry's chain), in pieces of 64
        // bytes whose chains the mini table holds.
        m_piece = 64;
        const qint64 rootSize = entrySize(rootEntry.constData());
        if (rootSize > m_fileSize) {
            fail(Damaged, QStringLiteral("its mini stream claims to be larger than the file"));
            return m_status;
        }
        QVector<quint32> container;
        if (!chain(m_fat, u32(rootEntry.constData() + 0x74), m_sectors, (rootSize + m_sectorSize - 1) / m_sectorSize,
                   &container, "its mini stream"))
            return m_status;
        // The mini stream's size bounds the mini piece numbers, and its table is chained from the
        // sector the header names at 0x3C.
        const quint32 miniSectors = quint32(rootSize / 64);
        QVector<quint32> tableSectors;
        if (!chain(m_fat, u32(header + 0x3C), m_sectors, (qint64(miniSectors) + perSector - 1) / perSector,
                   &tableSectors, "its mini allocation table"))
            return m_status;
        QVector<quint32> miniFat;
        if (!readTable(tableSectors, miniSectors, &miniFat))
            return m_status;
        QVector<quint32> pieces;
        if (!chain(miniFat, start, miniSectors, (m_size + 63) / 64, &pieces, "its workbook"))
            return m_status;
        for (const quint32 m : qAsConst(pieces)) {
            const qint64 at = qint64(m) * 64;
            // Mini piece m lies at byte m * 64 of the mini stream. With 512-byte sectors, piece 9
            // sits 64 bytes into the second container sector, at (container[1] + 1) * 512 + 64.
            m_pieces << (qint64(container.at(int(at / m_sectorSize))) + 1) * m_sectorSize + at % m_sectorSize;
        }
    } else {
        m_piece = m_sectorSize;
        QVector<quint32> pieces;
        if (!chain(m_fat, start, m_sectors, (m_size + m_sectorSize - 1) / m_sectorSize, &pieces, "its workbook"))
            return m_status;
        for (const quint32 s : qAsConst(pieces))
            m_pieces << (qint64(s) + 1) * m_sectorSize;
    }
    // Every piece lies within the file (the last sector may be cut short).
    for (int i = 0; i < m_pieces.size(); ++i) {
        // Every piece is checked against the file's end, so read() never runs past it; the last
        // piece holds only the stream's remaining bytes.
        const qint64 length = qMin(m_piece, m_size - qint64(i) * m_piece);
        if (m_pieces.at(i) + length > m_fileSize) {
            fail(Damaged, QStringLiteral("its workbook runs past the end of the file"));
            return m_status;
        }
    }
    return m_status;
}

// With 512-byte pieces, up to 128 adjacent pieces are read at once. The last piece is cut at
// m_size. m_cacheStart is cleared before the read, so a failed read leaves no cache that seems
// valid.
bool CompoundFile::fillCache(qint64 offset)
{
    // From the piece that holds offset, as many pieces as lie one after the
    // other in the file, up to the size of the cache.
    const qint64 first = offset / m_piece;
    qint64 last = first;
    while (last + 1 < m_pieces.size() && (last + 2 - first) * m_piece <= kCacheSize
           && m_pieces.at(int(last + 1)) == m_pieces.at(int(last)) + m_piece)
        ++last;
    const qint64 length = qMin((last + 1) * m_piece, m_size) - first * m_piece;
    m_cache.resize(int(length));
    m_cacheStart = -1;
    if (!readAt(m_pieces.at(int(first)), m_cache.data(), length))
        return false;
    m_cacheStart = first * m_piece;
    return true;
}

// The range must lie inside the stream. Each pass copies what the cache holds from offset and
// refills it at the first byte not yet copied.
bool CompoundFile::read(qint64 offset, char *out, qint64 length)
{
    if (m_status != Ok || offset < 0 || length < 0 || offset + length > m_size)
        return false;
    while (length > 0) {
        if (m_cacheStart < 0 || offset < m_cacheStart || offset >= m_cacheStart + m_cache.size()) {
            if (!fillCache(offset))
                return false;
        }
        const qint64 from = offset - m_cacheStart;
        const qint64 n = qMin(length, qint64(m_cache.size()) - from);
        std::memcpy(out, m_cache.constData() + from, size_t(n));
        out += n;
        offset += n;
        length -= n;
    }
    return true;
}
