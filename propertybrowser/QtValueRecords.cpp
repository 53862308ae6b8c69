/*
 * Gives file name records their default image filter and translates the names of filter entries,
 * leaving their patterns untouched.
 */
#include "propertybrowser/QtValueRecords.h"

#include "core/AppTranslation.h"

QtFileNameRecord::QtFileNameRecord()
    : filter(QStringLiteral("Image Types(*.png *.bmp *.jpg *gif *jpeg *.tif *.tiff);;All files(*.*)"))
{
}

QString QtFileNameRecord::shownFilter(const QString &filter)
{
    QStringList entries = filter.split(QStringLiteral(";;"));
    for (QString &entry : entries) {
        // "Name(*.a *.b)" or "Name (*.a)": the name before the patterns.
        int open = entry.indexOf(QLatin1Char('('));
        if (open < 0)
            open = entry.size();
        const QString name = entry.left(open).trimmed();
        if (name.isEmpty())
            continue;
        // The name is found again in the untrimmed entry, so the spacing around it stays. For
        // "Images (*.png)", "Images" at 0 is replaced and " (*.png)" is kept; an entry with no
        // bracket is all name.
        const int start = entry.indexOf(name);
        entry.replace(start, name.size(), AppTranslation::translate(name));
    }
    return entries.join(QStringLiteral(";;"));
}
