/*
 * Card printer library: the calls the program makes to print a card, move it
 * between the printer's stations, encode its magnetic stripe and ask the
 * printer about itself.
 *
 * Every call takes the printer's queue name first (zero-terminated UTF-16,
 * at most 255 units) and returns an unsigned 32-bit code: 0 for success,
 * otherwise an error code of the printer (0x10001-0x100A7 status,
 * 0x11001-0x11043 function and magnetic errors, 0x12001-0x120FF device
 * errors). The library is safe to call from several threads.
 *
 * Records passed to the print call are byte layouts, little-endian, built
 * and read with explicit stores and loads (see the offsets below). Addresses
 * are stored as 64-bit values.
 */
#ifndef HVXPRINTER_H
#define HVXPRINTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define HVX_API __attribute__((visibility("default")))
#else
#define HVX_API
#endif

typedef char16_t hvx_char;

/* ---- image record: one panel image of one side ---------------------------
 * 32 bytes:
 *   0  uint32  tag HVX_IMAGE_TAG (bytes 0x50 0x52 0 0)
 *   4  uint32  width in pixels
 *   8  uint32  height in pixels
 *  12  uint32  bytes per line
 *  16  uint16  bit plane count (32)
 *  18  uint16  bits per pixel (32)
 *  20  uint32  0
 *  24  uint64  address of the first pixel byte
 * Pixels are premultiplied ARGB, 32 bits, stored as the bytes B, G, R, A,
 * rows from the top. A record of zero bytes stands for a missing image. */
#define HVX_IMAGE_TAG 0x5250u
#define HVX_IMAGE_RECORD_SIZE 32
#define HVX_IMAGE_OFF_TAG 0
#define HVX_IMAGE_OFF_WIDTH 4
#define HVX_IMAGE_OFF_HEIGHT 8
#define HVX_IMAGE_OFF_BYTES_PER_LINE 12
#define HVX_IMAGE_OFF_PLANES 16
#define HVX_IMAGE_OFF_BITS 18
#define HVX_IMAGE_OFF_PIXELS 24

/* ---- side record: the images of one print call --------------------------
 * 256 bytes:
 *   0  uint32  record size, 256
 *  23  uint8   1 when another side of the same card follows in a second call
 *  24  uint64  address of the image record of the colour image
 *  32  uint64  ... of the black image
 *  40  uint64  ... of the overlay image
 *  48  uint64  back colour image (both sides in one call only, else 0)
 *  56  uint64  back black image
 *  64  uint64  back overlay image
 * every other byte 0. A zero address is a missing image. */
#define HVX_SIDES_RECORD_SIZE 256
#define HVX_SIDES_OFF_SIZE 0
#define HVX_SIDES_OFF_NEXT_SIDE 23
#define HVX_SIDES_OFF_IMAGE(slot) (24 + 8 * (slot)) /* slot 0-5 as above */
#define HVX_SIDES_IMAGE_SLOTS 6

/* ---- configuration block --------------------------------------------------
 * 256 bytes that say how the card is printed: orientation (0), ribbon (1),
 * sides (2: bit 0 front, bit 4 back), panels (3, 4), rotation (7), card input
 * (8) and output (10), wait for removal (11), device presets (12),
 * resolution (13: 1 = 300 x 600 dpi), erase (14), ribbon auto-detection (15),
 * mirror (16), gray mode (18), colour corrections (32-47, int16) and head
 * energies (48-57, int8). */
#define HVX_CONFIG_SIZE 256

/* Information ids. */
#define HVX_INFO_CARD_READER 4   /* "0" without a reader, else the card's station */
#define HVX_INFO_CAPABILITIES 801 /* bit 0 both sides in one call, bit 1 rewritable, bit 2 short ribbon list */
#define HVX_INFO_TYPE 802         /* printer type 0-8 */
#define HVX_INFO_RESOLUTION 803   /* 1: 300 x 600 dpi can be chosen */

/* Configuration ids. */
#define HVX_CONFIG_CARD_INPUT 3
#define HVX_CONFIG_WAIT_FRONT 17 /* high 16 bits position in mm, low 16 bits time in 500 ms */
#define HVX_CONFIG_WAIT_BACK 18
#define HVX_CONFIG_WAIT_DOWN 22

/* Prints one card, or one side of it: sides is a side record, config a
 * configuration block; reserved is 0. The records are read during the call
 * only. */
HVX_API uint32_t HVX_PR_PrintOneCard2W(const hvx_char *printer, const void *sides, const void *config,
                                       uint32_t reserved);

/* Runs a printer command (card movement, eject, cancel, clear error). */
HVX_API uint32_t HVX_PR_ExecCommandW(const hvx_char *printer, uint32_t command);

/* Encodes the magnetic stripe: highCoercivity 1 for HICO, 0 for LOCO; each
 * track zero-terminated, empty for a track without data; flags is 1. */
HVX_API uint32_t HVX_PR_EncodeTrackW(const hvx_char *printer, uint32_t highCoercivity, const hvx_char *track1,
                                     const hvx_char *track2, const hvx_char *track3, uint32_t flags);

/* Writes an information value as zero-terminated decimal text into buffer,
 * which holds at least 64 units; at most 63 characters are written. */
HVX_API uint32_t HVX_PR_GetPrinterInfoW(const hvx_char *printer, uint32_t id, hvx_char *buffer);

HVX_API uint32_t HVX_PR_GetPrinterConfigW(const hvx_char *printer, uint32_t id, uint32_t *value);
HVX_API uint32_t HVX_PR_SetPrinterConfigW(const hvx_char *printer, uint32_t id, uint32_t value);

/* Writes the printer's status (0 ready, else an error code) into *status
 * and returns it; a call that fails returns its code and writes nothing. */
HVX_API uint32_t HVX_PR_GetPrinterStatusW(const hvx_char *printer, uint32_t *status);

#ifdef __cplusplus
}
#endif

#endif /* HVXPRINTER_H */
