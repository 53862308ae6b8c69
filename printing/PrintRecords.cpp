/*
 * Fills the byte records the printer library reads. PrintImageInfo describes one QImage and points
 * at its pixels, and PrintSideImages holds the addresses of up to six such records plus the
 * next-side flag. Only raw addresses are stored, so the images and info records have to outlive
 * any call given these bytes.
 */
#include "printing/PrintRecords.h"

#include <QImage>

void PrintImageInfo::fill(const QImage *image)
{
    // The record is left as it was, all zero when new, which marks a missing image.
    if (!image || image->isNull())
        return;
    uint8_t *b = bytes.data();
    LittleEndian::store32(b + HVX_IMAGE_OFF_TAG, HVX_IMAGE_TAG);
    LittleEndian::store32(b + HVX_IMAGE_OFF_WIDTH, uint32_t(image->width()));
    LittleEndian::store32(b + HVX_IMAGE_OFF_HEIGHT, uint32_t(image->height()));
    LittleEndian::store32(b + HVX_IMAGE_OFF_BYTES_PER_LINE, uint32_t(image->bytesPerLine()));
    LittleEndian::store16(b + HVX_IMAGE_OFF_PLANES, unsigned(image->bitPlaneCount()));
    LittleEndian::store16(b + HVX_IMAGE_OFF_BITS, unsigned(image->depth()));
    // The pixel address takes a 64-bit field whatever the pointer width.
    LittleEndian::store64(b + HVX_IMAGE_OFF_PIXELS, uint64_t(reinterpret_cast<uintptr_t>(image->constBits())));
}

PrintSideImages::PrintSideImages()
{
    // Only the size field is set here; every slot starts as a zero address.
    LittleEndian::store32(bytes.data() + HVX_SIDES_OFF_SIZE, HVX_SIDES_RECORD_SIZE);
}

void PrintSideImages::setImage(int slot, const PrintImageInfo *info)
{
    // A slot outside 0 to HVX_SIDES_IMAGE_SLOTS-1 is ignored without notice.
    if (slot < 0 || slot >= HVX_SIDES_IMAGE_SLOTS)
        return;
    // A null info stores address 0, the same as an untouched slot.
    LittleEndian::store64(bytes.data() + HVX_SIDES_OFF_IMAGE(slot),
                          info ? uint64_t(reinterpret_cast<uintptr_t>(info->data())) : 0);
}

void PrintSideImages::setAnotherSideFollows(bool follows)
{
    bytes[HVX_SIDES_OFF_NEXT_SIDE] = follows ? 1 : 0;
}
