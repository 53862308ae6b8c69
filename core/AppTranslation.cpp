/*
 * Keeps one process-wide table of English-to-translation pairs and answers lookups from it.
 * instance() creates the single object on first use; load() and loadIfPresent() find the file
 * through tablePath(), parse it with readTable() and swap the result in under the write lock,
 * while lookup() holds the read lock. tr_() and translate() both go through instance() and
 * lookup(), so any text without a non-empty translation comes back unchanged.
 */
#include "core/AppTranslation.h"

#include "core/AppSettings.h"
#include "core/FileWriteWarning.h"

#include <QAtomicPointer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

namespace {
QMutex s_mutex;
QAtomicPointer<AppTranslation> s_instance;
} // namespace

AppTranslation *AppTranslation::instance()
{
    // Fast path: this acquire load pairs with storeRelease, so a thread that sees the pointer also
    // sees the finished object, and only early calls take the mutex.
    if (AppTranslation *t = s_instance.loadAcquire())
        return t;
    QMutexLocker lock(&s_mutex);
    // Checked again under the mutex because two threads can both miss the fast path, and only the
    // first may create the object.
    if (!s_instance.loadRelaxed())
        s_instance.storeRelease(new AppTranslation);
    return s_instance.loadRelaxed();
}

QString AppTranslation::tablePath(const QString &language)
{
    const QString folder = AppSettings::programDir() + QStringLiteral("/translations/");
    const QString fileName = language + QStringLiteral(".dat");
    const QString exact = folder + fileName;
    if (QFileInfo::exists(exact))
        return exact;
    // Case-insensitive fallback: "de_DE" misses "de_DE.dat" but matches "de_de.dat" here; with no
    // match the exact path is returned, so the failure names it.
    const QStringList entries = QDir(folder).entryList(QStringList() << QStringLiteral("*.dat"),
                                                       QDir::Files);
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return folder + entry;
    }
    return exact;
}

bool AppTranslation::hasTable(const QString &language)
{
    // Whatever stands there under the table's name: a table that cannot be
    // read is told when it is loaded.
    const QFileInfo table(tablePath(language));
    // An empty code gives false whatever file stands in the folder.
    return !language.isEmpty() && (table.exists() || table.isSymLink());
}

QMap<QString, QString> AppTranslation::readTable(QIODevice *device)
{
    QMap<QString, QString> table;
    QTextStream in(device);
    in.setCodec("UTF-8");
    in.setAutoDetectUnicode(true);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char(';')))
            continue;
        if (line.trimmed().isEmpty())
            continue;
        // With SkipEmptyParts, "a==b" still maps a to b, while "a=b=c" (three parts) and "=x" (one
        // part) are skipped, so no translation can contain '='.
        const QStringList pieces = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (pieces.size() != 2)
            continue;
        // A repeated English key keeps the value of its last line.
        table.insert(pieces.at(0).trimmed(), pieces.at(1).trimmed());
    }
    return table;
}

void AppTranslation::load(const QString &language)
{
    QMap<QString, QString> table;
    const QString path = tablePath(language);
    // Opened only when it is a regular file, without waiting on it; anything
    // else in its place is told.
    QFile file;
    if (!openProgramData(path, &file))
        qDebug().noquote() << "Failed to open file:" << path;
    else
        table = readTable(&file);
    // The file is read before the lock is taken, so lookups wait only for the swap; a failed open
    // swaps in an empty table, and every text falls back to English.
    QWriteLocker lock(&m_lock);
    m_table.swap(table);
}

void AppTranslation::loadIfPresent(const QString &language)
{
    if (hasTable(language)) {
        load(language);
        return;
    }
    QWriteLocker lock(&m_lock);
    m_table.clear();
}

QString AppTranslation::lookup(const QString &source) const
{
    QReadLocker lock(&m_lock);
    const auto it = m_table.constFind(source);
    // An empty value can come from a line like "a=   ", whose right part trims to nothing; it
    // counts as no translation.
    if (it == m_table.constEnd() || it.value().isEmpty())
        return source;
    return it.value();
}

QString AppTranslation::translate(const QString &source)
{
    return instance()->lookup(source);
}

QString tr_(const char *english)
{
    return AppTranslation::translate(QString::fromUtf8(english));
}
