#pragma once

#include <QImage>
#include <QPair>
#include <QString>
#include <QVector>

// Independent readers of rendered symbols.
namespace Decoders {

// Every symbol zbar finds, as (zbar's symbology name, data).
QVector<QPair<QString, QString>> zbar(const QImage &image);

// The data of the first Data Matrix symbol libdmtx finds, or a null string.
QString dataMatrix(const QImage &image);

} // namespace Decoders
