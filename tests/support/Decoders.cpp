/*
 * Reads rendered symbols back with two decoders: zbar for every symbology it knows, libdmtx for
 * the first Data Matrix. Each function converts the image to the pixel format its library takes,
 * copies the rows into a tightly packed buffer, hands that buffer over, collects the decoded text
 * and destroys every library object it created.
 */
#include "Decoders.h"

#include <dmtx.h>
#include <zbar.h>

#include <cstring>

namespace Decoders {

QVector<QPair<QString, QString>> zbar(const QImage &image)
{
    using namespace ::zbar;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels(gray.width() * gray.height(), '\0');
    // Rows are copied one by one because QImage pads each line to four bytes: a width of 5 gives 8
    // bytes a line, while Y800 expects rows of exactly 5.
    for (int y = 0; y < gray.height(); ++y)
        std::memcpy(pixels.data() + y * gray.width(), gray.constScanLine(y), size_t(gray.width()));

    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    // ZBAR_NONE with ZBAR_CFG_ENABLE turns on every symbology at once.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(gray.width()), unsigned(gray.height()));
    // No cleanup handler: pixels owns the buffer and outlives zimage, which is destroyed first.
    zbar_image_set_data(zimage, pixels.constData(), unsigned(pixels.size()), nullptr);
    zbar_scan_image(scanner, zimage);

    QVector<QPair<QString, QString>> found;
    // The symbols belong to zimage, so they are read out before it is destroyed.
    for (const zbar_symbol_t *s = zbar_image_first_symbol(zimage); s; s = zbar_symbol_next(s))
        found.append({QString::fromLatin1(zbar_get_symbol_name(zbar_symbol_get_type(s))),
                      QString::fromUtf8(zbar_symbol_get_data(s),
                                        int(zbar_symbol_get_data_length(s)))});
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return found;
}

QString dataMatrix(const QImage &image)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels(rgb.width() * rgb.height() * 3, '\0');
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(pixels.data() + y * rgb.width() * 3, rgb.constScanLine(y),
                    size_t(rgb.width() * 3));

    DmtxImage *dimage = dmtxImageCreate(reinterpret_cast<unsigned char *>(pixels.data()),
                                        rgb.width(), rgb.height(), DmtxPack24bppRGB);
    dmtxImageSetProp(dimage, DmtxPropImageFlip, DmtxFlipNone);
    // Shrink 1 scans at full resolution.
    DmtxDecode *decode = dmtxDecodeCreate(dimage, 1);
    // A bound for a stuck decoder, not a measure: generous for a loaded machine.
    DmtxTime timeout = dmtxTimeAdd(dmtxTimeNow(), 60000);
    QString result;
    // Only the first region is decoded; none found, or none decodable, leaves the null string.
    if (DmtxRegion *region = dmtxRegionFindNext(decode, &timeout)) {
        if (DmtxMessage *message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined)) {
            result = QString::fromUtf8(reinterpret_cast<const char *>(message->output),
                                       message->outputIdx);
            dmtxMessageDestroy(&message);
        }
        dmtxRegionDestroy(&region);
    }
    dmtxDecodeDestroy(&decode);
    dmtxImageDestroy(&dimage);
    return result;
}

} // namespace Decoders
