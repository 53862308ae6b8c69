#include "propertybrowser/QtValueRecords.h"

#include "core/AppTranslation.h"

QtFileNameRecord::QtFileNameRecord()
    : filter(QStringLiteral("%1(*.png *.bmp *.jpg *gif *jpeg *.tif *.tiff);;%2(*.*)")
                 .arg(AppTranslation::translate(QStringLiteral("Image Types")),
                      AppTranslation::translate(QStringLiteral("All files"))))
{
}
