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

// The two-dimensional symbols zxing-cpp finds (PDF417, Aztec, MaxiCode, QR
// Code, Micro QR Code, Data Matrix; turned ones too), as (zxing's format
// name, data as UTF-8). zxing's one-dimensional reader is left out here, so
// that the rows of a stacked symbol are not read as symbols of their own.
QVector<QPair<QString, QString>> zxing(const QImage &image);

// The one-dimensional symbols zxing-cpp finds, Code 39 read in its extended
// (full ASCII) form, as (zxing's format name, data as UTF-8).
QVector<QPair<QString, QString>> zxingLinear(const QImage &image);

} // namespace Decoders
