/*
 * Turns the fields of a print job into the 256-byte block the printer receives with each card, at
 * the offsets the header lists. Bytes the job does not set keep the zero of a fresh block.
 * Multi-byte values go through putInt16.
 */
#include "printing/PrintConfigBlock.h"

#include "printing/PrintOptionData.h"
#include "printing/PrinterCatalog.h"
#include "printing/PrintRecords.h"

void PrintConfigBlock::putInt16(int offset, int value)
{
    LittleEndian::store16(bytes.data() + offset, unsigned(value));
}

PrintConfigBlock buildPrintConfig(const PrintOptionData &job)
{
    PrintConfigBlock b;
    // Only 1 counts as portrait; any other orientation, 0 included, is sent as landscape.
    b[0] = job.Orientation == 1 ? 1 : 2;
    b[13] = uint8_t(job.Resolution);

    // The first matching case wins. A rewritable printer (caps bit 1) gets 255 even when
    // auto-detect is on. Auto-detect sets byte 15 instead of a ribbon code. Otherwise the catalog
    // maps caps and ribbon type to a code.
    if (job.PrinterCaps & 2)
        b[1] = 255;
    else if (job.driverName().contains(QLatin1String("M75S")))
        b[1] = 9;
    else if (job.AutoDetectRibbon)
        b[15] = 1;
    else
        b[1] = uint8_t(PrinterCatalog::ribbonCode(job.PrinterCaps, job.RibbonType));

    b[14] = job.EraseFirst ? 1 : 0;
    if (job.PrintFrontSide) {
        b[2] = 0x01;
        if (job.FrontRotate180)
            b[7] = 0x01;
        if (job.FrontMirror)
            b[16] = 0x01;
        // With auto-detect on, the panel bytes 3 and 4 stay 0 for both sides.
        if (!job.AutoDetectRibbon)
            b[3] = uint8_t(job.PrintPanelFront);
    }
    if (job.PrintBackSide) {
        // Both sides on gives 0x11 in byte 2. The same bit pattern applies to bytes 7 and 16.
        b[2] |= 0x10;
        if (job.BackRotate180)
            b[7] |= 0x10;
        if (job.BackMirror)
            b[16] |= 0x10;
        if (!job.AutoDetectRibbon)
            b[4] = uint8_t(job.PrintPanelBack);
    }

    if (job.CardInOutByDev) {
        b[12] = 1;
    } else {
        b[11] = job.WaitForRemoval ? 1 : 0;
        // A type outside 0-8 leaves the input and output codes at 0.
        if (job.PrinterType >= 0 && job.PrinterType <= 8) {
            b[8] = uint8_t(PrinterCatalog::inputCode(job.PrinterType, job.FeedCard));
            b[10] = uint8_t(PrinterCatalog::outputCode(job.PrinterType, job.EjectCard));
        }
    }

    const int colours[] = {job.Brightness, job.Contrast, job.Sharpness, job.Yellow,
                           job.Magenta,    job.Cyan,     job.Saturation};
    // Seven int16 values at 32, 34 … 44. Saturation (i = 6) lands at 44, just before gamma at 46.
    for (int i = 0; i < 7; ++i)
        b.putInt16(32 + 2 * i, colours[i]);
    // Gamma 1.0 is sent as 100 and 2.35 as 235. The int conversion truncates any further digits.
    b.putInt16(46, int(job.Gamma * 100));
    b[18] = job.GrayMode ? 1 : 0;
    // Energy n goes to byte 47 + n, so 48-57. A negative energy wraps as uint8_t: -5 becomes 251.
    for (int n = 1; n <= 10; ++n)
        b[47 + n] = uint8_t(job.energy(n));
    return b;
}
