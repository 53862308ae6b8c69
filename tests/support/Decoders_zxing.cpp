// zxing-cpp's reader apart from the others: its headers and zbar's C++
// headers cannot meet in one file.

#include "Decoders.h"

// Results give their text as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace Decoders {

namespace {

QVector<QPair<QString, QString>> read(const QImage &image, const ZXing::DecodeHints &hints)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The row stride is given as bytesPerLine, so QImage's padded lines need no copy; gray stays
    // alive for as long as view is read.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    QVector<QPair<QString, QString>> found;
    // Results that failed to decode are dropped, so only symbols with text reach the list.
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            found.append({QString::fromLatin1(ZXing::ToString(result.format())),
                          QString::fromStdString(result.text())});
    }
    return found;
}

} // namespace

QVector<QPair<QString, QString>> zxing(const QImage &image)
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::PDF417 | ZXing::BarcodeFormat::Aztec | ZXing::BarcodeFormat::MaxiCode
                     | ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::MicroQRCode
                     | ZXing::BarcodeFormat::DataMatrix);
    // Trying harder and turned images costs time, but turned symbols are then found too.
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    return read(image, hints);
}

QVector<QPair<QString, QString>> zxingLinear(const QImage &image)
{
    ZXing::DecodeHints hints;
    // Only one-dimensional formats, so each row of a stacked symbol is never reported apart from
    // it.
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    hints.setTryHarder(true);
    // Extended mode reads Code 39's shift pairs as full ASCII characters.
    hints.setTryCode39ExtendedMode(true);
    return read(image, hints);
}

} // namespace Decoders
