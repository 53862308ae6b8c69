#include "database/XlsBook.h"

#include "database/CompoundFile.h"
#include "database/TableData.h"

#include <QHash>
#include <QSet>
#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

enum RecordId : quint16 {
    Formula = 0x0006,
    EndOfFile = 0x000A,
    DateMode = 0x0022,
    FilePass = 0x002F,
    Continue = 0x003C,
    CodePage = 0x0042,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    RString = 0x00D6,
    ExtendedFormat = 0x00E0,
    SharedStringTable = 0x00FC,
    LabelSst = 0x00FD,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    NumberRecord = 0x0203,
    Array = 0x0221,
    Table = 0x0236,
    Rk = 0x027E,
    Blank = 0x0201,
    MulBlank = 0x00BE,
    Dimensions = 0x0200,
    ColInfo = 0x007D,
    WriteAccess = 0x005C,
    FilterMode = 0x009B,
    AutoFilterInfo = 0x009D,
    RowRecord = 0x0208,
    Format = 0x041E,
    SharedFormula = 0x04BC,
    Bof = 0x0809,
};

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p));
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

double f64(const char *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(reinterpret_cast<const uchar *>(p));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

quint64 bitsOf(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// An RK number: 30 bits of an integer or the high 30 bits of a double,
// divided by 100 when its lowest bit says so.
double rkValue(quint32 rk, bool *whole)
{
    double value;
    if (rk & 2) {
        const qint32 integer = qint32(rk) >> 2;
        value = integer;
        *whole = !(rk & 1);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
        *whole = false;
    }
    return rk & 1 ? value / 100 : value;
}

// The most data one record holds.
constexpr int kMaxRecordData = 8224;
// The numbers of the built-in number formats (those of the East Asian
// versions among them); a workbook defines its own above them (Excel from
// 164, Gnumeric from 50, SheetJS from 56).
constexpr int kLastBuiltInFormat = 58;

// The size of the records of a kind that have one size: the data of a
// record of that kind is always so long (with a range where writers differ
// within what the format allows); -1 for the kinds whose size follows
// from their data, or that are not known here. writers: common writers
// give the kind sizes of their own (a byte left out or one more than the
// format's), so that a record of one of these sizes is one such writer's,
// or another writer's cut short or grown by damage; which it is tells
// itself only after it (XlsBook::inStep).
struct Size
{
    int least;
    int most;
    bool writers = false;
};

Size fixedSize(quint16 id, bool biff8)
{
    switch (id) {
    case EndOfFile:
    case FilterMode:
    case 0x00E2: // INTERFACEEND
    case 0x01C0: // EXCEL9FILE
        return {0, 0};
    case 0x000C: // CALCCOUNT
    case 0x000D: // CALCMODE
    case 0x000E: // PRECISION
    case 0x000F: // REFMODE
    case 0x0011: // ITERATION
    case 0x0012: // PROTECT
    case 0x0013: // PASSWORD
    case 0x0019: // WINDOWPROTECT
    case DateMode:
    case 0x002A: // PRINTHEADERS
    case 0x002B: // PRINTGRIDLINES
    case 0x0040: // BACKUP
    case CodePage:
    case 0x0055: // DEFCOLWIDTH
    case 0x005E: // UNCALCED
    case 0x005F: // SAVERECALC
    case 0x0063: // OBJPROTECT
    case 0x0081: // WSBOOL
    case 0x0082: // GRIDSET
    case 0x0083: // HCENTER
    case 0x0084: // VCENTER
    case 0x008D: // HIDEOBJ
    case 0x0099: // STANDARDWIDTH
    case 0x009C: // FNGROUPCOUNT
    case AutoFilterInfo:
    case 0x00C1: // MMS
    case 0x00DA: // BOOKBOOL
    case 0x00DD: // SCENPROTECT
    case 0x0160: // USESELFS
    case 0x0161: // DSF
    case 0x01AF: // PROT4REV
    case 0x01B7: // REFRESHALL
    case 0x01BC: // PROT4REVPASS
        return {2, 2};
    case 0x00E1: // INTERFACEHDR: its code page in Excel 97 and later
        return biff8 ? Size{2, 2} : Size{0, 0};
    case 0x008C: // COUNTRY
    case 0x00A0: // SCL
    case 0x0225: // DEFAULTROWHEIGHT
        return {4, 4};
    case Blank:
        return {6, 6};
    case 0x0010: // DELTA
    case 0x0026: // LEFTMARGIN
    case 0x0027: // RIGHTMARGIN
    case 0x0028: // TOPMARGIN
    case 0x0029: // BOTTOMMARGIN
    case 0x0080: // GUTS
    case 0x01C1: // RECALCID
        return {8, 8};
    case BoolErr: // LibreOffice's: its value in two bytes, 9 in all
        return {8, 9, true};
    case Rk:
    case LabelSst:
        return {10, 10};
    case 0x0041: // PANE: its last byte unused, left out by some writers
        return {9, 10, true};
    case ColInfo: // its last byte unused, left out by some writers
        return {11, 12, true};
    case NumberRecord:
        return {14, 14};
    case RowRecord:
    case Table:
        return {16, 16};
    case 0x003D: // WINDOW1
        return {18, 18};
    case 0x023E: // WINDOW2: Excel 95's, or a worksheet's in Excel 97 and later
        return biff8 ? Size{10, 18} : Size{10, 10};
    case 0x00A1: // SETUP
        return {34, 34};
    case Dimensions:
        return biff8 ? Size{14, 14} : Size{10, 10};
    case ExtendedFormat:
        return biff8 ? Size{20, 20} : Size{16, 16};
    case Bof:
        // Excel 95's, or Excel 97's and later.
        return {8, 16};
    default:
        return {-1, -1};
    }
}

quint16 u16At(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(data.constData() + at));
}

// The kinds of record of the format, in order: those [MS-XLS] lists (its
// record enumeration, Excel 97 to 2003, charts among them) and those of
// Excel 95 that it leaves out (marked *).
const quint16 kFormatKinds[] = {
    0x0006, 0x000A, 0x000C, 0x000D, // Formula, EOF, CalcCount, CalcMode
    0x000E, 0x000F, 0x0010, 0x0011, // CalcPrecision, CalcRefMode, CalcDelta, CalcIter
    0x0012, 0x0013, 0x0014, 0x0015, // Protect, Password, Header, Footer
    0x0016, 0x0017, 0x0018, 0x0019, // EXTERNCOUNT*, ExternSheet, Lbl, WinProtect
    0x001A, 0x001B, 0x001C, 0x001D, // VerticalPageBreaks, HorizontalPageBreaks, Note, Selection
    0x0022, 0x0023, 0x0026, 0x0027, // Date1904, ExternName, LeftMargin, RightMargin
    0x0028, 0x0029, 0x002A, 0x002B, // TopMargin, BottomMargin, PrintRowCol, PrintGrid
    0x002F, 0x0031, 0x0033, 0x003C, // FilePass, Font, PrintSize, Continue
    0x003D, 0x0040, 0x0041, 0x0042, // Window1, Backup, Pane, CodePage
    0x004D, 0x0050, 0x0051, 0x0052, // Pls, DCon, DConRef, DConName
    0x0055, 0x0056, 0x0059, 0x005A, // DefColWidth, BUILTINFMTCOUNT*, XCT, CRN
    0x005B, 0x005C, 0x005D, 0x005E, // FileSharing, WriteAccess, Obj, Uncalced
    0x005F, 0x0060, 0x0061, 0x0063, // CalcSaveRecalc, Template, Intl, ObjProtect
    0x007D, 0x007F, 0x0080, 0x0081, // ColInfo, IMDATA*, Guts, WsBool
    0x0082, 0x0083, 0x0084, 0x0085, // GridSet, HCenter, VCenter, BoundSheet8
    0x0086, 0x008C, 0x008D, 0x0090, // WriteProtect, Country, HideObj, Sort
    0x0092, 0x0097, 0x0098, 0x0099, // Palette, Sync, LPr, DxGCol
    0x009A, 0x009B, 0x009C, 0x009D, // FnGroupName, FilterMode, BuiltInFnGroupCount, AutoFilterInfo
    0x009E, 0x00A0, 0x00A1, 0x00AB, // AutoFilter, Scl, Setup, GCW*
    0x00AE, 0x00AF, 0x00B0, 0x00B1, // ScenMan, SCENARIO, SxView, Sxvd
    0x00B2, 0x00B4, 0x00B5, 0x00B6, // SXVI, SxIvd, SXLI, SXPI
    0x00B8, 0x00B9, 0x00BD, 0x00BE, // DocRoute, RecipName, MulRk, MulBlank
    0x00BF, 0x00C0, 0x00C1, 0x00C2, // TOOLBARHDR*, TOOLBAREND*, Mms, ADDMENU*
    0x00C3, 0x00C5, 0x00C6, 0x00C7, // DELMENU*, SXDI, SXDB, SXFDB
    0x00C8, 0x00C9, 0x00CA, 0x00CB, // SXDBB, SXNum, SxBool, SxErr
    0x00CC, 0x00CD, 0x00CE, 0x00CF, // SXInt, SXString, SXDtr, SxNil
    0x00D0, 0x00D1, 0x00D2, 0x00D3, // SXTbl, SXTBRGIITM, SxTbpg, ObProj
    0x00D5, 0x00D6, 0x00D7, 0x00D8, // SXStreamID, RSTRING*, DBCell, SXRng
    0x00D9, 0x00DA, 0x00DC, 0x00DD, // SxIsxoper, BookBool, DbOrParamQry, ScenarioProtect
    0x00DE, 0x00E0, 0x00E1, 0x00E2, // OleObjectSize, XF, InterfaceHdr, InterfaceEnd
    0x00E3, 0x00E5, 0x00E9, 0x00EB, // SXVS, MergeCells, BkHim, MsoDrawingGroup
    0x00EC, 0x00ED, 0x00EF, 0x00F0, // MsoDrawing, MsoDrawingSelection, PhoneticInfo, SxRule
    0x00F1, 0x00F2, 0x00F4, 0x00F5, // SXEx, SxFilt, SxDXF, SxItm
    0x00F6, 0x00F7, 0x00F8, 0x00F9, // SxName, SxSelect, SXPair, SxFmla
    0x00FB, 0x00FC, 0x00FD, 0x00FF, // SxFormat, SST, LabelSst, ExtSST
    0x0100, 0x0103, 0x0122, 0x0137, // SXVDEx, SXFormula, SXDBEx, RRDInsDel
    0x0138, 0x013B, 0x013D, 0x013E, // RRDHead, RRDChgCell, RRTabID, RRDRenSheet
    0x013F, 0x0140, 0x014A, 0x014B, // RRSort, RRDMove, RRFormat, RRAutoFmt
    0x014D, 0x014E, 0x014F, 0x0150, // RRInsertSh, RRDMoveBegin, RRDMoveEnd, RRDInsDelBegin
    0x0151, 0x0152, 0x0153, 0x0154, // RRDInsDelEnd, RRDConflict, RRDDefName, RRDRstEtxp
    0x015F, 0x0160, 0x0161, 0x0191, // LRng, UsesELFs, DSF, CUsr
    0x0192, 0x0193, 0x0194, 0x0195, // CbUsr, UsrInfo, UsrExcl, FileLock
    0x0196, 0x0197, 0x0198, 0x01A9, // RRDInfo, BCUsrs, UsrChk, UserBView
    0x01AA, 0x01AB, 0x01AC, 0x01AD, // UserSViewBegin, UserSViewEnd, RRDUserView, Qsi
    0x01AE, 0x01AF, 0x01B0, 0x01B1, // SupBook, Prot4Rev, CondFmt, CF
    0x01B2, 0x01B5, 0x01B6, 0x01B7, // DVal, DConBin, TxO, RefreshAll
    0x01B8, 0x01B9, 0x01BA, 0x01BB, // HLink, Lel, CodeName, SXFDBType
    0x01BC, 0x01BD, 0x01BE, 0x01C0, // Prot4RevPass, ObNoMacros, Dv, Excel9File
    0x01C1, 0x01C2, 0x0200, 0x0201, // RecalcID, EntExU2, Dimensions, Blank
    0x0203, 0x0204, 0x0205, 0x0207, // Number, Label, BoolErr, String
    0x0208, 0x020B, 0x0221, 0x0225, // Row, Index, Array, DefaultRowHeight
    0x0236, 0x023E, 0x027E, 0x0293, // Table, Window2, RK, Style
    0x0418, 0x041E, 0x043C, 0x04BC, // BigName, Format, ContinueBigName, ShrFmla
    0x0800, 0x0801, 0x0802, 0x0803, // HLinkTooltip, WebPub, QsiSXTag, DBQueryExt
    0x0804, 0x0805, 0x0806, 0x0807, // ExtString, TxtQry, Qsir, Qsif
    0x0808, 0x0809, 0x080A, 0x080B, // RRDTQSIF, BOF, OleDbConn, WOpt
    0x080C, 0x080D, 0x080E, 0x080F, // SXViewEx, SXTH, SXPIEx, SXVDTEx
    0x0810, 0x0812, 0x0813, 0x0850, // SXViewEx9, ContinueFrt, RealTimeData, ChartFrtInfo
    0x0851, 0x0852, 0x0853, 0x0854, // FrtWrapper, StartBlock, EndBlock, StartObject
    0x0855, 0x0856, 0x0857, 0x0858, // EndObject, CatLab, YMult, SXViewLink
    0x0859, 0x085A, 0x0862, 0x0863, // PivotChartBits, FrtFontList, SheetExt, BookExt
    0x0864, 0x0865, 0x0866, 0x0867, // SXAddl, CrErr, HFPicture, FeatHdr
    0x0868, 0x086A, 0x086B, 0x086C, // Feat, DataLabExt, DataLabExtContents, CellWatch
    0x0871, 0x0872, 0x0874, 0x0875, // FeatHdr11, Feature11, DropDownObjIds, ContinueFrt11
    0x0876, 0x0877, 0x0878, 0x0879, // DConn, List12, Feature12, CondFmt12
    0x087A, 0x087B, 0x087C, 0x087D, // CF12, CFEx, XFCRC, XFExt
    0x087E, 0x087F, 0x0884, 0x0885, // AutoFilter12, ContinueFrt12, MDTInfo, MDXStr
    0x0886, 0x0887, 0x0888, 0x0889, // MDXTuple, MDXSet, MDXProp, MDXKPI
    0x088A, 0x088B, 0x088C, 0x088D, // MDB, PLV, Compat12, DXF
    0x088E, 0x088F, 0x0890, 0x0892, // TableStyles, TableStyle, TableStyleElement, StyleExt
    0x0893, 0x0894, 0x0895, 0x0896, // NamePublish, NameCmt, SortData, Theme
    0x0897, 0x0898, 0x0899, 0x089A, // GUIDTypeLib, FnGrp12, NameFnGrp12, MTRSettings
    0x089B, 0x089C, 0x089D, 0x089E, // CompressPictures, HeaderFooter, CrtLayout12, CrtMlFrt
    0x089F, 0x08A3, 0x08A4, 0x08A5, // CrtMlFrtContinue, ForceFullCalculation, ShapePropsStream, TextPropsStream
    0x08A6, 0x08A7, 0x1001, 0x1002, // RichTextStream, CrtLayout12A, Units, Chart
    0x1003, 0x1006, 0x1007, 0x1009, // Series, DataFormat, LineFormat, MarkerFormat
    0x100A, 0x100B, 0x100C, 0x100D, // AreaFormat, PieFormat, AttachedLabel, SeriesText
    0x1014, 0x1015, 0x1016, 0x1017, // ChartFormat, Legend, SeriesList, Bar
    0x1018, 0x1019, 0x101A, 0x101B, // Line, Pie, Area, Scatter
    0x101C, 0x101D, 0x101E, 0x101F, // CrtLine, Axis, Tick, ValueRange
    0x1020, 0x1021, 0x1022, 0x1024, // CatSerRange, AxisLine, CrtLink, DefaultText
    0x1025, 0x1026, 0x1027, 0x1032, // Text, FontX, ObjectLink, Frame
    0x1033, 0x1034, 0x1035, 0x103A, // Begin, End, PlotArea, Chart3d
    0x103C, 0x103D, 0x103E, 0x103F, // PicF, DropBar, Radar, Surf
    0x1040, 0x1041, 0x1043, 0x1044, // RadarArea, AxisParent, LegendException, ShtProps
    0x1045, 0x1046, 0x1048, 0x104A, // SerToCrt, AxesUsed, SBaseRef, SerParent
    0x104B, 0x104E, 0x104F, 0x1050, // SerAuxTrend, IFmtRecord, Pos, AlRuns
    0x1051, 0x105B, 0x105C, 0x105D, // BRAI, SerAuxErrBar, ClrtClient, SerFmt
    0x105F, 0x1060, 0x1061, 0x1062, // Chart3DBarShape, Fbi, BopPop, AxcExt
    0x1063, 0x1064, 0x1065, 0x1066, // Dat, PlotGrowth, SIIndex, GelFrame
    0x1067, 0x1068, // BopPopCustom, Fbi2
};

// Whether a record is of a kind of the format: one it lists, or one added
// after them (Excel 2007 and later, numbered from 0x0800), which begins
// with its own number (its FrtHeader).
const std::bitset<65536> kListedKinds = [] {
    std::bitset<65536> kinds;
    for (const quint16 kind : kFormatKinds)
        kinds.set(kind);
    return kinds;
}();

bool formatKind(quint16 id, const QByteArray &data)
{
    if (kListedKinds.test(id))
        return true;
    return id >= 0x0800 && id <= 0x08FF && data.size() >= 4 && u16(data.constData()) == id;
}

// The size of a text whose count of characters (one byte or two) stands
// at at, followed in Excel 97 and later by a byte that says whether the
// characters take one byte or two; -1 where the data ends before.
int textSize(const QByteArray &data, int at, int countBytes, bool biff8)
{
    if (data.size() < at + countBytes + (biff8 ? 1 : 0))
        return -1;
    const int count = countBytes == 1 ? uchar(data.at(at)) : u16At(data, at);
    if (!biff8)
        return countBytes + count;
    return countBytes + 1 + count * (data.at(at + countBytes) & 1 ? 2 : 1);
}

// The bytes a formula's expression (its tokens) takes after it for the
// constant arrays and the areas its tokens name; -1 for tokens not known
// here or an expression that is cut short. Excel 95's tokens hold a
// reference's column in one byte, a text's characters without a byte that
// says their size, and more bytes unused than Excel 97's.
int formulaExtra(const QByteArray &data, int at, int size, bool biff8)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const int end = at + size;
    const int total = data.size();
    QVector<int> extras; // 0: an array, 1: areas, in the order of the tokens
    for (int i = at; i < end;) {
        const uchar token = p[i];
        int length = -1;
        if (token >= 0x03 && token <= 0x16) {
            length = 1;
        } else if (token < 0x20) {
            switch (token) {
            case 0x01: // tExp
            case 0x02: // tTbl
                length = 5;
                break;
            case 0x17: // tStr
                if (!biff8 && i + 1 < end)
                    length = 2 + p[i + 1];
                else if (i + 2 < end)
                    length = 3 + p[i + 1] * (p[i + 2] & 1 ? 2 : 1);
                break;
            case 0x19: // tAttr
                if (i + 3 < end)
                    length = p[i + 1] & 0x04 ? 4 + 2 * (qFromLittleEndian<quint16>(p + i + 2) + 1) : 4;
                break;
            case 0x1C: // tErr
            case 0x1D: // tBool
                length = 2;
                break;
            case 0x1E: // tInt
                length = 3;
                break;
            case 0x1F: // tNum
                length = 9;
                break;
            default:
                break;
            }
        } else if (token < 0x80) {
            switch (token & 0x1F) {
            case 0x00: // tArray
                length = 8;
                extras << 0;
                break;
            case 0x01: // tFunc
            case 0x09: // tMemFunc
            case 0x0E: // tMemAreaN
            case 0x0F: // tMemNoMemN
                length = 3;
                break;
            case 0x02: // tFuncVar
                length = 4;
                break;
            case 0x03: // tName
                length = biff8 ? 5 : 15;
                break;
            case 0x04: // tRef
            case 0x0A: // tRefErr
            case 0x0C: // tRefN
                length = biff8 ? 5 : 4;
                break;
            case 0x05: // tArea
            case 0x0B: // tAreaErr
            case 0x0D: // tAreaN
                length = biff8 ? 9 : 7;
                break;
            case 0x06: // tMemArea
                length = 7;
                extras << 1;
                break;
            case 0x07: // tMemErr
            case 0x08: // tMemNoMem
                length = 7;
                break;
            case 0x19: // tNameX
                length = biff8 ? 7 : 25;
                break;
            case 0x1A: // tRef3d
            case 0x1C: // tRefErr3d
                length = biff8 ? 7 : 18;
                break;
            case 0x1B: // tArea3d
            case 0x1D: // tAreaErr3d
                length = biff8 ? 11 : 21;
                break;
            default:
                break;
            }
        }
        if (length < 0 || i + length > end)
            return -1;
        i += length;
    }
    // What the arrays and areas take, one after the other.
    int after = end;
    for (const int kind : qAsConst(extras)) {
        if (kind == 1) {
            if (after + 2 > total)
                return -1;
            after += 2 + (biff8 ? 8 : 6) * qFromLittleEndian<quint16>(p + after);
            continue;
        }
        if (after + 3 > total)
            return -1;
        // Its columns and rows, each one less in Excel 97 (Excel 95 counts
        // 256 columns as 0).
        const int values = biff8 ? (p[after] + 1) * (qFromLittleEndian<quint16>(p + after + 1) + 1)
                                 : (p[after] ? p[after] : 256) * qFromLittleEndian<quint16>(p + after + 1);
        after += 3;
        for (int v = 0; v < values; ++v) {
            if (after >= total)
                return -1;
            if (p[after] == 0x02 && !biff8) {
                if (after + 2 > total)
                    return -1;
                after += 2 + p[after + 1];
            } else if (p[after] == 0x02) {
                if (after + 4 > total)
                    return -1;
                after += 4 + qFromLittleEndian<quint16>(p + after + 1) * (p[after + 3] & 1 ? 2 : 1);
            } else {
                after += 9;
            }
        }
    }
    return after - end;
}

// The whole size of a formula's data whose expression (of size bytes)
// begins at at: with what its tokens take after it where they are known,
// else at least the expression.
bool formulaFits(const QByteArray &data, int at, bool biff8)
{
    if (data.size() < at)
        return false;
    const int size = u16At(data, at - 2);
    if (data.size() < at + size)
        return false;
    const int extra = formulaExtra(data, at, size, biff8);
    return extra < 0 || data.size() == at + size + extra;
}

// Whether a record of that kind can hold length bytes of data: the records
// of one size have that size, the others what their data says they hold
// (a MULRK or MULBLANK its cells whole, a formula its expression and what
// its tokens take, a font or a style its name, a list its entries). A kind
// whose size is not known here may hold any.
bool lengthFits(quint16 id, const QByteArray &data, bool biff8, const Size &size)
{
    const int length = data.size();
    if (size.least >= 0) {
        if (length < size.least || length > size.most)
            return false;
        // Excel 95's beginning, or Excel 97's and later.
        if (id == Bof)
            return length == 8 || length == 16;
        // LibreOffice's boolean holds its value in two bytes (the second
        // 0), then whether it is an error.
        return id != BoolErr || length == 8 || (data.at(7) == 0 && uchar(data.at(8)) <= 1);
    }
    switch (id) {
    case WriteAccess:
        // A user name (a byte string in Excel 95) padded to the size Excel
        // gives the record; Gnumeric's Excel 95 pads it a byte short.
        if (biff8)
            return length == 112;
        return length >= 1 && length <= 32 && 1 + uchar(data.at(0)) <= length;
    case MulRk:
    case MulBlank: {
        // The row, the first column, the cells (six bytes or two each), the
        // last column.
        const int each = id == MulRk ? 6 : 2;
        if (length < 6 + each || (length - 6) % each != 0)
            return false;
        const int first = u16At(data, 2);
        const int last = u16At(data, length - 2);
        return last - first + 1 == (length - 6) / each;
    }
    case Formula:
        return length >= 22 && formulaFits(data, 22, biff8);
    case SharedFormula:
        return length >= 10 && formulaFits(data, 10, biff8);
    case Array:
        return length >= 14 && formulaFits(data, 14, biff8);
    case Label:
    case String:
    case Format:
    case BoundSheet: {
        // A text after a head of its own. The record holds it whole, or (a
        // long one) its first part with the rest in CONTINUE records.
        const int head = id == Label ? 6 : id == String ? 0 : id == Format ? 2 : 6;
        const int count = id == BoundSheet || (id == Format && !biff8) ? 1 : 2;
        const int whole = textSize(data, head, count, biff8);
        if (whole < 0)
            return false;
        if (!biff8)
            return length == head + whole;
        return id == BoundSheet || id == Format ? length == head + whole : length <= head + whole;
    }
    case RString:
        // Its text and its runs are read to their end where the cell is
        // read (XlsBook::inlineText).
        return length >= (biff8 ? 9 : 8);
    case 0x0031: { // FONT: its name after 14 bytes
        const int name = textSize(data, 14, 1, biff8);
        return name >= 0 && length == 14 + name;
    }
    case 0x0293: // STYLE: a built-in one's number and level, or a name
        if (length < 2)
            return false;
        if (u16At(data, 0) & 0x8000)
            return length == 4;
        return length == 2 + textSize(data, 2, biff8 ? 2 : 1, biff8);
    case 0x0014: // HEADER
    case 0x0015: // FOOTER
        return length == 0 || length == textSize(data, 0, biff8 ? 2 : 1, biff8);
    case 0x0092: // PALETTE: a count of colours, four bytes each
        return length >= 2 && length == 2 + 4 * u16At(data, 0);
    case 0x00E5: // MERGEDCELLS: a count of areas, eight bytes each
        return length >= 2 && length == 2 + 8 * u16At(data, 0);
    case 0x001D: // SELECTION: the active cell, a count of areas, six bytes each
        return length >= 9 && length == 9 + 6 * u16At(data, 7);
    case 0x0017: // EXTERNSHEET (Excel 97 and later): six bytes a sheet
        return !biff8 || (length >= 2 && length == 2 + 6 * u16At(data, 0));
    case 0x001A: // VERTICALPAGEBREAKS
    case 0x001B: // HORIZONTALPAGEBREAKS
        return length >= 2 && length == 2 + (biff8 ? 6 : 2) * u16At(data, 0);
    case 0x013D: // TABID: two bytes a sheet
        return length % 2 == 0;
    case 0x00FF: // EXTSST: eight bytes a bucket after its size
        return length >= 2 && (length - 2) % 8 == 0;
    case 0x020B: // INDEX: the places of the row blocks, four bytes each
        return length >= (biff8 ? 16 : 12) && (length - (biff8 ? 16 : 12)) % 4 == 0;
    case 0x00D7: // DBCELL: two bytes a row
        return length >= 4 && length % 2 == 0;
    default:
        return true;
    }
}

bool lengthFits(quint16 id, const QByteArray &data, bool biff8)
{
    return lengthFits(id, data, biff8, fixedSize(id, biff8));
}

// Whether the reader takes anything from records of that kind: the
// workbook's settings, formats, sheets and strings, a sheet's cells, area
// and index of its rows, and the records that carry a formula's result.
// Every other kind (a user name, column widths, a window, a drawing) is
// passed over, at whatever length its writer gives it, as long as the
// records after it follow in step.
bool readKind(quint16 id)
{
    switch (id) {
    case Formula:
    case EndOfFile:
    case DateMode:
    case FilePass:
    case CodePage:
    case BoundSheet:
    case MulRk:
    case RString:
    case ExtendedFormat:
    case SharedStringTable:
    case LabelSst:
    case Label:
    case BoolErr:
    case String:
    case NumberRecord:
    case Array:
    case Table:
    case Rk:
    case Blank:
    case MulBlank:
    case Dimensions:
    case RowRecord:
    case 0x020B: // INDEX
    case 0x00D7: // DBCELL
    case Format:
    case SharedFormula:
    case Bof:
        return true;
    default:
        return false;
    }
}

// Whether common writers give records of that kind sizes of their own,
// and the sizes a record of it can have (its user name's for Excel 95's
// WRITEACCESS).
bool writersSizes(quint16 id, const QByteArray &data, bool biff8, const Size &size, int *least, int *most)
{
    if (id == WriteAccess && !biff8 && !data.isEmpty()) {
        *least = 1 + uchar(data.at(0));
        *most = 32;
        return true;
    }
    *least = size.least;
    *most = size.most;
    return size.writers;
}

// What a sheet's own records say of its layout, gathered as they are read
// and held against its cells: every worksheet has its DIMENSIONS record
// (every writer writes it, before the cells), whose area holds every cell,
// and the blocks of rows are where the INDEX record puts their DBCELL
// records, each of which points back at its first ROW record. A reader
// that went out of step, or a record that swallowed the ones after it,
// breaks one of them: a record of a kind read nowhere that grew over the
// first cells swallowed the area too, also in a sheet that LibreOffice
// writes without an index. The columns a ROW record names are a hint only:
// writers give the first as 0 whatever the row holds, the sheet's width as
// its end, or none at all for a row that only sets its height.
class SheetLayout
{
public:
    explicit SheetLayout(bool biff8)
        : m_biff8(biff8)
    {
    }

    // Whether a record of that kind belongs to the table of cells: the
    // rows, the cells, the index of a block of rows, and what follows a
    // formula.
    static bool inTable(quint16 id)
    {
        switch (id) {
        case Formula:
        case MulRk:
        case MulBlank:
        case RString:
        case LabelSst:
        case Blank:
        case NumberRecord:
        case Label:
        case BoolErr:
        case Rk:
        case RowRecord:
        case 0x00D7: // DBCELL
        case Continue:
        case String:
        case Array:
        case SharedFormula:
        case Table:
            return true;
        default:
            return false;
        }
    }

    // Each record of the sheet itself (a part inside it, a chart, counts
    // at its beginning), in order: the table of cells stands together, as
    // every writer writes it; a record of another kind among its records
    // (a cell whose kind was changed) is damage. False with what is wrong.
    bool among(quint16 id, QString *wrong)
    {
        if (inTable(id)) {
            if (m_after >= 0) {
                *wrong = QStringLiteral("has a record of another kind (0x%1) among its cells")
                             .arg(m_after, 4, 16, QLatin1Char('0'));
                return false;
            }
            m_table = true;
        } else if (m_table && m_after < 0) {
            m_after = id;
        }
        return true;
    }

    // A cell record (of a value or blank) at row and column, at its place.
    void cell(quint32 row, quint16 column, qint64 at)
    {
        if (m_blockCell < 0)
            m_blockCell = at;
        m_cells = true;
        m_firstRow = qMin(m_firstRow, row);
        m_lastRow = qMax(m_lastRow, row);
        m_firstColumn = qMin(m_firstColumn, column);
        m_lastColumn = qMax(m_lastColumn, column);
    }

    // Any other record of the sheet, at its place in the stream; false
    // with what is wrong.
    bool record(quint16 id, qint64 at, const QByteArray &data, QString *wrong)
    {
        const char *d = data.constData();
        switch (id) {
        case Dimensions:
            m_dimensions = true;
            if (m_biff8) {
                m_rows[0] = u32(d);
                m_rows[1] = u32(d + 4);
                m_columns[0] = u16(d + 8);
                m_columns[1] = u16(d + 10);
            } else {
                m_rows[0] = u16(d);
                m_rows[1] = u16(d + 2);
                m_columns[0] = u16(d + 4);
                m_columns[1] = u16(d + 6);
            }
            break;
        case RowRecord:
            // Whether the row declares columns (one that only sets its
            // height declares none).
            m_rowRecords.insert(at, u16(d + 2) < u16(d + 4));
            m_blockCell = -1;
            break;
        case 0x020B: // INDEX
            if (m_index) {
                *wrong = QStringLiteral("has two indexes of its rows");
                return false;
            }
            m_index = true;
            for (int i = m_biff8 ? 16 : 12; i + 4 <= data.size(); i += 4)
                m_blocks.push_back(u32(d + i));
            break;
        case 0x00D7: { // DBCELL
            if (m_index && (m_nextBlock >= m_blocks.size() || qint64(m_blocks.at(m_nextBlock)) != at)) {
                *wrong = QStringLiteral("has a block of rows where its index has none");
                return false;
            }
            ++m_nextBlock;
            const quint32 back = u32(d);
            if (back != 0 && (qint64(back) > at || !m_rowRecords.contains(at - qint64(back)))) {
                *wrong = QStringLiteral("has a block of rows whose first row is not where its records say");
                return false;
            }
            // The block's first cell is where its index says (counted from
            // the second row's record), where its first row declares cells.
            const qint64 firstRow = at - qint64(back);
            if (back != 0 && data.size() >= 6 && m_rowRecords.value(firstRow) && m_blockCell >= 0
                && firstRow + 20 + u16(d + 4) != m_blockCell) {
                *wrong = QStringLiteral("has a block of rows whose first cell is not where its index says");
                return false;
            }
            m_blockCell = -1;
            break;
        }
        default:
            break;
        }
        return true;
    }

    // At the sheet's end: false with what is wrong.
    bool finish(QString *wrong) const
    {
        if (!m_dimensions) {
            *wrong = QStringLiteral("lacks the record of its area (DIMENSIONS)");
            return false;
        }
        if (m_index && m_nextBlock != m_blocks.size()) {
            *wrong = QStringLiteral("lacks a block of rows its index lists");
            return false;
        }
        if (m_dimensions && m_cells && !holds(0) && !holds(1)) {
            *wrong = QStringLiteral("has a cell outside the area its records declare");
            return false;
        }
        return true;
    }

private:
    // Whether the area holds the cells, its first column counted from 0 as
    // the format counts it, or (from 1) from 1 as PhpSpreadsheet and
    // PHPExcel write it (they count the end from 1 too, one past the last
    // column, but no further than the format's last column, 256).
    bool holds(int from) const
    {
        return m_firstRow >= m_rows[0] && m_lastRow < m_rows[1] && m_columns[0] >= from
               && m_firstColumn >= m_columns[0] - from && m_lastColumn < m_columns[1];
    }

    const bool m_biff8;
    bool m_cells = false;
    quint32 m_firstRow = std::numeric_limits<quint32>::max();
    quint32 m_lastRow = 0;
    quint16 m_firstColumn = 0xFFFF;
    quint16 m_lastColumn = 0;
    bool m_dimensions = false;
    quint32 m_rows[2] = {0, 0};
    quint16 m_columns[2] = {0, 0};
    QHash<qint64, bool> m_rowRecords; // where each is, whether it declares columns
    qint64 m_blockCell = -1; // the first cell after the last row's record
    bool m_table = false; // the table of cells began
    int m_after = -1; // the first kind of record after it
    bool m_index = false;
    std::vector<quint32> m_blocks;
    size_t m_nextBlock = 0;
};

QString cellName(quint32 row, quint16 column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name + QString::number(qint64(row) + 1);
}

QTextCodec *codecOf(int codePage)
{
    // Code pages by the numbers Windows gives them; 1252 (Western
    // European) is the one of a workbook that names none.
    QByteArray name;
    switch (codePage) {
    case 367:
        name = "ISO-8859-1";
        break;
    case 932:
        name = "Shift_JIS";
        break;
    case 936:
        name = "GBK";
        break;
    case 949:
        name = "CP949";
        break;
    case 950:
        name = "Big5";
        break;
    case 1200:
        name = "UTF-16LE";
        break;
    case 10000:
    case 32768:
        name = "Apple Roman";
        break;
    case 32769:
        name = "windows-1252";
        break;
    case 65001:
        name = "UTF-8";
        break;
    default:
        if (codePage >= 1250 && codePage <= 1258)
            name = "windows-" + QByteArray::number(codePage);
        else if (codePage > 0)
            name = "IBM" + QByteArray::number(codePage);
        break;
    }
    QTextCodec *codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name);
    if (!codec && codePage > 0 && codePage < 1250)
        codec = QTextCodec::codecForName("CP" + QByteArray::number(codePage));
    return codec ? codec : QTextCodec::codecForName("windows-1252");
}

// Characters of two bytes each, little-endian, as a text.
QString wideText(const char *data, int count)
{
    QString text(count, Qt::Uninitialized);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    std::memcpy(text.data(), data, size_t(count) * 2);
#else
    for (int i = 0; i < count; ++i)
        text[i] = QChar(u16(data + 2 * i));
#endif
    return text;
}

// A BIFF8 string's characters as Continued::characters() gave them.
QString rawText(const QByteArray &raw, bool wide)
{
    return wide ? wideText(raw.constData(), raw.size() / 2) : QString::fromLatin1(raw);
}

void appendCount(QByteArray *pool, quint32 value)
{
    do {
        const uchar low = value & 0x7F;
        value >>= 7;
        pool->append(char(value ? low | 0x80 : low));
    } while (value);
}

// What appendCount wrote at *p; *p moves past it.
quint32 takeCount(const char **p)
{
    quint32 value = 0;
    for (int shift = 0;; shift += 7) {
        const uchar b = uchar(*(*p)++);
        value |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80))
            return value;
    }
}

} // namespace

// What the reader judged of a record, each once: its length against its
// kind's, and for a record read ahead whether the reader stays in step
// over it (XlsBook::inStep).
struct XlsBook::Judged
{
    enum Step : qint8 { Unjudged = -1, OutOfStep, InStep, Stops, Ends };
    qint8 fits = -1; // whether its length fits its kind, -1 not yet judged
    Step step = Unjudged;
    Size size = {-1, -1}; // its kind's, once fits is judged
};

// The records of the stream one after the other, from a place in it.
class XlsBook::Record
{
public:
    enum Result : qint8 { Read, End, Broken, TooLong };
    Record(CompoundFile *stream, qint64 at)
        : m_stream(stream)
        , m_next(at)
    {
    }
    // Reads the next record, or takes it as it was read ahead.
    Result next()
    {
        at = m_next;
        if (m_ahead && m_ahead->queued > 0)
            return takeAhead();
        judged = Judged();
        if (at + 4 > m_stream->size())
            return End;
        char header[4];
        if (!m_stream->read(at, header, 4))
            return Broken;
        id = u16(header);
        const int length = u16(header + 2);
        if (length > kMaxRecordData)
            return TooLong;
        if (at + 4 + length > m_stream->size())
            return Broken;
        if (data.size() != length)
            data.resize(length);
        if (!m_stream->read(at + 4, data.data(), length))
            return Broken;
        m_next = at + 4 + length;
        return Read;
    }
    qint64 at = 0; // where the record begins
    quint16 id = 0;
    QByteArray data;
    Judged judged; // judged while it was ahead, or since it was read

    // A record after this one, read before next() reaches it.
    struct Ahead
    {
        qint64 at = 0;
        quint16 id = 0;
        Result result = End;
        Judged judged;
        QByteArray data;
    };
    // The nth record after this one (0 the next), read before next()
    // reaches it, which then takes it as it was read and judged; n <
    // XlsBook::kInStep, and each record before it Read.
    Ahead &ahead(int n)
    {
        if (!m_ahead)
            m_ahead.reset(new Ahead_);
        Ahead_ &a = *m_ahead;
        while (a.queued <= n) {
            qint64 from = m_next;
            if (a.queued > 0) {
                const Ahead &last = a.places[(a.first + a.queued - 1) & kMask];
                from = last.at + 4 + last.data.size();
            }
            Ahead &slot = a.places[(a.first + a.queued) & kMask];
            slot.at = from;
            slot.judged = Judged();
            slot.result = readAhead(from, &slot.id, &slot.data);
            ++a.queued;
        }
        return a.places[(a.first + n) & kMask];
    }
    // How many of the records ahead, from the next on, were judged
    // InStep (XlsBook::inStep goes on from there).
    int steady = 0;
    // A reader of the records after this one, apart from it.
    Record following() const { return Record(m_stream, m_next); }

private:
    Result takeAhead()
    {
        Ahead_ &a = *m_ahead;
        Ahead &ahead = a.places[a.first];
        a.first = (a.first + 1) & kMask;
        --a.queued;
        if (steady > 0)
            --steady;
        id = ahead.id;
        judged = ahead.judged;
        data.swap(ahead.data);
        if (ahead.result == Read)
            m_next = at + 4 + data.size();
        return ahead.result;
    }
    Result readAhead(qint64 from, quint16 *id, QByteArray *data)
    {
        if (from + 4 > m_stream->size())
            return End;
        if (!holdBytes(from, 4))
            return Broken;
        const Ahead_ &a = *m_ahead;
        const char *header = a.bytes.constData() + (from - a.bytesAt);
        *id = u16(header);
        const int length = u16(header + 2);
        if (length > kMaxRecordData)
            return TooLong;
        if (from + 4 + length > m_stream->size() || !holdBytes(from, 4 + length))
            return Broken;
        if (data->size() != length)
            data->resize(length);
        std::memcpy(data->data(), a.bytes.constData() + (from + 4 - a.bytesAt), size_t(length));
        return Read;
    }
    // Whether the bytes read ahead hold length bytes from from on; read
    // from the next record on where they do not.
    bool holdBytes(qint64 from, int length)
    {
        Ahead_ &a = *m_ahead;
        if (from >= a.bytesAt && from + length <= a.bytesEnd)
            return true;
        const qint64 start = m_next;
        const qint64 end = qMin(m_stream->size(), qMax(from + length, start + kBytesAhead));
        a.bytes.resize(int(end - start));
        a.bytesAt = start;
        a.bytesEnd = m_stream->read(start, a.bytes.data(), end - start) ? end : start;
        return a.bytesEnd == end;
    }

    static constexpr int kMask = 7; // the places ahead, in a ring
    static_assert(kMask + 1 >= XlsBook::kInStep, "the ring holds the records ahead");
    // Read ahead at a time, where the records ahead are shorter.
    static constexpr int kBytesAhead = 4096;
    // The records read ahead, made when the reader first looks ahead.
    struct Ahead_
    {
        Ahead places[kMask + 1];
        int first = 0;
        int queued = 0;
        QByteArray bytes; // the stream's bytes from bytesAt to bytesEnd
        qint64 bytesAt = 0;
        qint64 bytesEnd = 0;
    };
    CompoundFile *m_stream;
    qint64 m_next; // where the record after this one begins
    std::unique_ptr<Ahead_> m_ahead;
};

// A record and the CONTINUE records that carry on its data, read as one
// run of bytes. Characters of a BIFF8 string that go on in the next record
// are preceded there by a byte that says whether they take one byte or
// two; nothing else is.
class XlsBook::Continued
{
public:
    Continued(CompoundFile *stream, qint64 at)
        : m_record(stream, at)
    {
        m_ok = m_record.next() == Record::Read;
    }
    bool ok() const { return m_ok; }
    // Whether the bytes go on (in this record or in a CONTINUE record).
    bool more()
    {
        while (m_ok && m_pos >= m_record.data.size()) {
            if (!nextRecord())
                return false;
        }
        return m_ok;
    }
    // n bytes into out, or passed over without out.
    bool bytes(char *out, qint64 n)
    {
        while (n > 0) {
            if (!more())
                return false;
            const int take = int(qMin<qint64>(n, m_record.data.size() - m_pos));
            if (out) {
                std::memcpy(out, m_record.data.constData() + m_pos, size_t(take));
                out += take;
            }
            m_pos += take;
            n -= take;
        }
        return true;
    }
    bool skip(qint64 n) { return bytes(nullptr, n); }
    // Whether every byte of the record and its CONTINUE records was read:
    // a record that holds more than its data says is damaged (a CONTINUE
    // that grew over the record after it among them).
    bool finished() const
    {
        if (!m_ok || m_pos != m_record.data.size())
            return false;
        Record after = m_record.following();
        return after.next() != Record::Read || after.id != Continue;
    }
    bool byte(quint8 *value)
    {
        char c;
        if (!bytes(&c, 1))
            return false;
        *value = quint8(c);
        return true;
    }
    bool word(quint16 *value)
    {
        char c[2];
        if (!bytes(c, 2))
            return false;
        *value = u16(c);
        return true;
    }
    bool dword(quint32 *value)
    {
        char c[4];
        if (!bytes(c, 4))
            return false;
        *value = u32(c);
        return true;
    }
    // count characters of a BIFF8 string whose first part is wide or not,
    // appended to raw as one-byte characters or, once any part is wide, as
    // UTF-16 (what came before widened).
    bool characters(int count, bool wide, QByteArray *raw, bool *rawWide)
    {
        *rawWide = false;
        while (count > 0) {
            if (m_pos >= m_record.data.size()) {
                // Goes on in the next record, after a byte of its own.
                if (!nextRecord())
                    return false;
                quint8 flags = 0;
                if (!byte(&flags))
                    return false;
                wide = flags & 1;
            }
            const int size = wide ? 2 : 1;
            const int take = qMin(count, (m_record.data.size() - m_pos) / size);
            if (take == 0) {
                // Half a character left in this record.
                m_pos = m_record.data.size();
                continue;
            }
            const char *from = m_record.data.constData() + m_pos;
            if (wide && !*rawWide) {
                QByteArray widened(raw->size() * 2, '\0');
                for (int i = 0; i < raw->size(); ++i)
                    widened[2 * i] = raw->at(i);
                *raw = widened;
                *rawWide = true;
            }
            if (*rawWide && !wide) {
                const int at = raw->size();
                raw->resize(at + 2 * take);
                for (int i = 0; i < take; ++i) {
                    (*raw)[at + 2 * i] = from[i];
                    (*raw)[at + 2 * i + 1] = '\0';
                }
            } else {
                raw->append(from, take * size);
            }
            m_pos += take * size;
            count -= take;
        }
        return true;
    }

private:
    bool nextRecord()
    {
        if (m_record.next() != Record::Read || m_record.id != Continue) {
            m_ok = false;
            return false;
        }
        m_pos = 0;
        return true;
    }
    Record m_record;
    int m_pos = 0;
    bool m_ok = false;
};

XlsBook::XlsBook(CompoundFile *stream)
    : m_stream(stream)
    , m_codec(codecOf(1252))
{
}

double XlsBook::Cell::number() const
{
    double value;
    std::memcpy(&value, &payload, sizeof value);
    return value;
}

QString XlsBook::damaged(const QString &what) const
{
    return QStringLiteral("The workbook %1 is damaged: %2.").arg(m_fileName, what);
}

inline bool XlsBook::fits(quint16 id, const QByteArray &data, Judged *judged) const
{
    if (judged->fits < 0) {
        judged->size = fixedSize(id, m_biff8);
        judged->fits = lengthFits(id, data, m_biff8, judged->size);
    }
    return judged->fits;
}

bool XlsBook::nextRecord(Record *record, const QString &part, const QString &noEnd, QString *reason) const
{
    Record::Result result = record->next();
    // The padding of zeros after the last sheet is no record.
    if (result == Record::Read && record->at >= m_dataEnd)
        result = Record::End;
    if (result == Record::Read) {
        const bool fit = fits(record->id, record->data, &record->judged);
        if (!readKind(record->id))
            return passedOver(record, fit, part, reason);
        if (fit)
            return inWritersStep(record, part, reason);
    }
    switch (result) {
    case Record::Read:
        *reason = cannotBe(*record, part);
        break;
    case Record::End:
        *reason = damaged(noEnd);
        break;
    case Record::TooLong:
        *reason = damaged(QStringLiteral("a record of %1 is longer than a record can be").arg(part));
        break;
    case Record::Broken:
        *reason = damaged(QStringLiteral("a record runs past the end of its workbook"));
        break;
    }
    return false;
}

QString XlsBook::cannotBe(const Record &record, const QString &part) const
{
    return damaged(QStringLiteral("a record of %1 is %2 bytes long, which a record of its kind (0x%3) cannot be")
                       .arg(part)
                       .arg(record.data.size())
                       .arg(record.id, 4, 16, QLatin1Char('0')));
}

bool XlsBook::inWritersStep(Record *record, const QString &part, QString *reason) const
{
    // A record of a kind common writers give sizes of their own is one of
    // theirs where the reader stays in step after it, at least as well as
    // it would after the record at any other of these sizes. One cut short
    // or grown by a byte would leave the reader a byte out of step, taking
    // the bytes that follow for records of no kind (which could swallow the
    // records after them, cells among them, without a word). (Two sizes
    // after which the reader stays in step alike differ in the bytes of
    // one short record at most, never in a cell.) The records after it at
    // its own size are those the reader reads next: read ahead once,
    // next() takes them as read.
    int least = 0;
    int most = 0;
    const int size = record->data.size();
    if (!writersSizes(record->id, record->data, m_biff8, record->judged.size, &least, &most))
        return true;
    const int claimed = inStep(record);
    int other = 0;
    for (int length = least; length <= most && claimed < kInStep; ++length) {
        if (length != size) {
            Record elsewhere(m_stream, record->at + 4 + length);
            other = qMax(other, inStep(&elsewhere));
        }
    }
    if (claimed > 0 && claimed >= other)
        return true;
    *reason = damaged(QStringLiteral("a record of %1 (0x%2) is %3 bytes long, and no record follows it there")
                          .arg(part)
                          .arg(record->id, 4, 16, QLatin1Char('0'))
                          .arg(size));
    return false;
}

bool XlsBook::passedOver(Record *record, bool fit, const QString &part, QString *reason) const
{
    // The reader takes nothing from such a record: it is as long as its
    // writer made it, wherever the records after it follow in step. But a
    // record whose data ends in whole records of the format, one the reader
    // reads among them, has grown over them (they would go unread: the
    // workbook's formats or a sheet's cells).
    if (swallows(*record)) {
        *reason = damaged(QStringLiteral("a record of %1 (0x%2) is %3 bytes long, which runs over the records after it")
                              .arg(part)
                              .arg(record->id, 4, 16, QLatin1Char('0'))
                              .arg(record->data.size()));
        return false;
    }
    if (!formatKind(record->id, record->data)) {
        // No writer writes a record of no kind of the format: a reader out
        // of step reads one, or a record whose kind was changed (a cell, a
        // number format: what the workbook shows would change).
        *reason = damaged(QStringLiteral("a record of %1 is of no kind (0x%2)")
                              .arg(part)
                              .arg(record->id, 4, 16, QLatin1Char('0')));
        return false;
    }
    if (fit)
        return inWritersStep(record, part, reason);
    // At a length its kind does not give it (SheetJS's Excel 95 user name
    // of 54 bytes): taken where the records after it follow in step, and
    // follow better than after the record at any of its kind's own sizes.
    const int claimed = inStep(record);
    int other = 0;
    int least = record->judged.size.least;
    int most = record->judged.size.most;
    writersSizes(record->id, record->data, m_biff8, record->judged.size, &least, &most);
    if (record->id == WriteAccess && m_biff8)
        least = most = 112;
    for (int length = qMax(0, least); least >= 0 && length <= most && other < claimed; ++length) {
        Record elsewhere(m_stream, record->at + 4 + length);
        other = qMax(other, inStep(&elsewhere));
    }
    if (claimed > 0 && claimed > other)
        return true;
    *reason = cannotBe(*record, part);
    return false;
}

bool XlsBook::swallows(const Record &record) const
{
    // ends[i]: the bytes from i on are whole records of the format, one
    // after the other, to the record's end (an end of a part aside: its
    // four bytes are a common number, and a part that ended inside a
    // record is told where the part's end is looked for).
    const QByteArray &data = record.data;
    const int size = data.size();
    if (size < 4)
        return false;
    std::vector<bool> ends(size_t(size) + 1, false);
    ends[size_t(size)] = true;
    for (int at = size - 4; at >= 0; --at) {
        const quint16 id = u16(data.constData() + at);
        const int length = u16(data.constData() + at + 2);
        if (at + 4 + length > size || !ends[size_t(at + 4 + length)] || id == EndOfFile
            || !(kListedKinds.test(id) || (id >= 0x0800 && id <= 0x08FF)))
            continue;
        const QByteArray inner = QByteArray::fromRawData(data.constData() + at + 4, length);
        if (formatKind(id, inner) && lengthFits(id, inner, m_biff8))
            ends[size_t(at)] = true;
    }
    // (Records the reader takes nothing from may go: what it reads stays
    // as it was.)
    for (int at = 0; at < size; ++at) {
        if (ends[size_t(at)] && readKind(u16(data.constData() + at)))
            return true;
    }
    return false;
}

int XlsBook::inStep(Record *record) const
{
    // (The records judged in step before are not judged again: the reader
    // meets them one after the other.)
    for (int n = record->steady; n < kInStep; ++n) {
        Record::Ahead &ahead = record->ahead(n);
        Judged &judged = ahead.judged;
        if (judged.step == Judged::Unjudged) {
            if (ahead.result != Record::Read) {
                judged.step = Judged::OutOfStep;
            } else {
                if (!formatKind(ahead.id, ahead.data))
                    judged.step = Judged::OutOfStep;
                else if (ahead.id == EndOfFile)
                    judged.step = Judged::Ends;
                else if (!fits(ahead.id, ahead.data, &judged))
                    judged.step = Judged::Stops; // of a kind of the format, damaged where it is
                else
                    judged.step = Judged::InStep;
            }
        }
        switch (judged.step) {
        case Judged::OutOfStep:
            return n;
        case Judged::Stops:
            return n + 1;
        case Judged::Ends:
            return kInStep;
        default:
            record->steady = n + 1;
            break;
        }
    }
    return kInStep;
}

QString XlsBook::bytesText(const char *data, int length) const
{
    return m_codec->toUnicode(data, length);
}

QString XlsBook::errorText(int code)
{
    static const struct
    {
        int code;
        const char *text;
    } errors[] = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
                  {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},    {0x2B, "#GETTING_DATA"}};
    for (const auto &error : errors) {
        if (error.code == code)
            return QString::fromLatin1(error.text);
    }
    return QString();
}

bool XlsBook::open(const QString &fileName, QString *reason)
{
    m_fileName = fileName;
    Record record(m_stream, 0);
    if (record.next() != Record::Read || record.id != Bof || !lengthFits(Bof, record.data, true)) {
        *reason = damaged(QStringLiteral("its workbook does not begin as a workbook does"));
        return false;
    }
    const quint16 version = u16(record.data.constData());
    if (version != 0x0600 && version != 0x0500) {
        *reason = QStringLiteral("The workbook %1 was saved by an Excel older than Excel 95, which is not read; "
                                 "save it as an Excel 97-2003 workbook or as an .xlsx.")
                      .arg(fileName);
        return false;
    }
    m_biff8 = version == 0x0600;
    // What follows the last sheet is nothing, or padding of zeros.
    m_dataEnd = m_stream->size();
    for (char tail[512]; m_dataEnd > 0;) {
        const qint64 from = qMax<qint64>(0, m_dataEnd - qint64(sizeof tail));
        if (!m_stream->read(from, tail, m_dataEnd - from)) {
            *reason = damaged(QStringLiteral("a record runs past the end of its workbook"));
            return false;
        }
        qint64 n = m_dataEnd - from;
        while (n > 0 && tail[n - 1] == 0)
            --n;
        m_dataEnd = from + n;
        if (n > 0)
            break;
    }
    int codePage = 1252;
    QHash<int, QString> formatCodes;
    QHash<int, QByteArray> formatBytes; // BIFF5, in the code page
    QVector<int> xfFormats;
    QVector<QByteArray> sheetBytes; // BIFF5 sheet names, in the code page
    QVector<QPair<quint32, quint8>> sheetKinds; // where each sheet begins, and its kind
    int sheets = 0;
    const QString globals = QStringLiteral("its globals");
    for (;;) {
        if (!nextRecord(&record, globals, QStringLiteral("its workbook has no end"), reason))
            return false;
        const QByteArray &data = record.data;
        const char *d = data.constData();
        if (record.id == EndOfFile)
            break;
        switch (record.id) {
        case FilePass:
            *reason = QStringLiteral("The workbook %1 is protected by a password and cannot be read.").arg(fileName);
            return false;
        case DateMode:
            m_date1904 = data.size() >= 2 && u16(d) == 1;
            break;
        case CodePage:
            if (data.size() >= 2)
                codePage = u16(d);
            break;
        case ExtendedFormat:
            if (data.size() < 4) {
                *reason = damaged(QStringLiteral("a cell format is cut short"));
                return false;
            }
            xfFormats << u16(d + 2);
            break;
        case Format: {
            if (data.size() < 3) {
                *reason = damaged(QStringLiteral("a number format is cut short"));
                return false;
            }
            const int index = u16(d);
            if (m_biff8) {
                Continued text(m_stream, record.at);
                quint16 count = 0;
                quint8 flags = 0;
                QByteArray raw;
                bool wide = false;
                if (!text.skip(2) || !text.word(&count) || !text.byte(&flags)
                    || !text.characters(count, flags & 1, &raw, &wide) || !text.finished()) {
                    *reason = damaged(QStringLiteral("a number format is cut short"));
                    return false;
                }
                formatCodes.insert(index, rawText(raw, wide));
            } else {
                formatBytes.insert(index, data.mid(3, qMin<int>(uchar(d[2]), data.size() - 3)));
            }
            break;
        }
        case BoundSheet: {
            if (data.size() < 8) {
                *reason = damaged(QStringLiteral("a sheet's entry is cut short"));
                return false;
            }
            if (++sheets > TableData::MaxSheets) {
                *reason = TableData::tooManySheetsText();
                return false;
            }
            m_starts << u32(d);
            sheetKinds << qMakePair(u32(d), quint8(d[5]));
            // Worksheets only: chart sheets, macro sheets and modules have
            // no table.
            if (uchar(d[5]) != 0)
                break;
            Sheet sheet;
            sheet.offset = u32(d);
            const int count = uchar(d[6]);
            if (m_biff8) {
                const bool wide = d[7] & 1;
                if (data.size() < 8 + count * (wide ? 2 : 1)) {
                    *reason = damaged(QStringLiteral("a sheet's name is cut short"));
                    return false;
                }
                sheet.name = wide ? wideText(d + 8, count) : QString::fromLatin1(d + 8, count);
                sheetBytes << QByteArray();
            } else {
                if (data.size() < 7 + count) {
                    *reason = damaged(QStringLiteral("a sheet's name is cut short"));
                    return false;
                }
                sheetBytes << data.mid(7, count);
            }
            m_sheets << sheet;
            break;
        }
        case SharedStringTable:
            if (m_biff8 && !readSharedStrings(record.at, reason))
                return false;
            break;
        default:
            break;
        }
    }
    if (sheets == 0) {
        *reason = damaged(QStringLiteral("it has no sheet"));
        return false;
    }
    // A sheet follows the globals: a reader that went out of step and took
    // a stray end for theirs finds no sheet's beginning after it. Each
    // sheet has bytes of its own, after the globals.
    std::sort(m_starts.begin(), m_starts.end());
    if (std::adjacent_find(m_starts.cbegin(), m_starts.cend()) != m_starts.cend()
        || m_starts.first() < quint32(record.at + 4)) {
        *reason = damaged(QStringLiteral("two of its sheets, or a sheet and its globals, share their bytes"));
        return false;
    }
    // Each sheet begins as a sheet of the kind the workbook says (a
    // worksheet, a chart, a macro sheet, a module): one that begins as
    // another would be read as another, or left out of the names.
    for (const auto &entry : qAsConst(sheetKinds)) {
        static const QHash<quint8, quint16> bofKinds{{0, 0x0010}, {1, 0x0040}, {2, 0x0020}, {6, 0x0006}};
        char head[8];
        const auto kind = bofKinds.constFind(entry.second);
        // (A sheet that does not begin there at all is told when it is
        // read.)
        if (m_stream->read(entry.first, head, 8) && u16(head) == Bof && (u16(head + 2) == 8 || u16(head + 2) == 16)
            && kind != bofKinds.constEnd() && u16(head + 6) != *kind) {
            *reason = damaged(QStringLiteral("a sheet begins as another kind of sheet than the workbook says"));
            return false;
        }
    }
    char next[4];
    if (!m_stream->read(record.at + 4, next, 4) || u16(next) != Bof || (u16(next + 2) != 8 && u16(next + 2) != 16)) {
        *reason = damaged(QStringLiteral("its globals do not end where a sheet begins"));
        return false;
    }
    m_codec = codecOf(m_biff8 ? 1252 : codePage);
    for (int i = 0; i < m_sheets.size(); ++i) {
        if (!m_biff8)
            m_sheets[i].name = bytesText(sheetBytes.at(i).constData(), sheetBytes.at(i).size());
        const QString refusal = TableData::sheetNameRefusal(m_sheets.at(i).name);
        if (!refusal.isEmpty()) {
            *reason = refusal;
            return false;
        }
    }
    for (auto it = formatBytes.cbegin(); it != formatBytes.cend(); ++it)
        formatCodes.insert(it.key(), bytesText(it.value().constData(), it.value().size()));
    m_xfKinds.reserve(xfFormats.size());
    QHash<int, WorkbookValue::Kind> kinds; // each format looked at once
    for (const int format : qAsConst(xfFormats)) {
        // A format of the workbook's own (the built-in ones are numbered
        // below) that a cell format names is there, or what the cells show
        // would change without a word.
        if (format > kLastBuiltInFormat && !formatCodes.contains(format)) {
            *reason = damaged(QStringLiteral("a cell format names the number format %1, which it does not hold")
                                  .arg(format));
            return false;
        }
        auto known = kinds.constFind(format);
        if (known == kinds.constEnd()) {
            // The format the workbook holds under the number, or the
            // built-in one where it holds none.
            const auto code = formatCodes.constFind(format);
            known = kinds.insert(format, code != formatCodes.constEnd() ? WorkbookValue::formatKind(*code)
                                                                        : WorkbookValue::builtInKind(format));
        }
        m_xfKinds << known.value();
    }
    return true;
}

bool XlsBook::readSharedStrings(qint64 at, QString *reason)
{
    Continued table(m_stream, at);
    quint32 total = 0;
    quint32 unique = 0;
    if (!table.dword(&total) || !table.dword(&unique)) {
        *reason = damaged(QStringLiteral("its shared strings are cut short"));
        return false;
    }
    // Room for what the records can hold (three bytes a string at least),
    // whatever the count claims.
    m_strings.reserve(int(qMin<qint64>(unique, qMax<qint64>(0, m_stream->size() - at) / 3)));
    QByteArray raw;
    for (quint32 i = 0; i < unique && table.more(); ++i) {
        quint16 count = 0;
        quint8 flags = 0;
        quint16 runs = 0;
        quint32 extra = 0;
        bool wide = false;
        raw.clear();
        if (!table.word(&count) || !table.byte(&flags) || ((flags & 0x08) && !table.word(&runs))
            || ((flags & 0x04) && !table.dword(&extra)) || !table.characters(count, flags & 1, &raw, &wide)
            || !table.skip(qint64(runs) * 4) || !table.skip(extra)) {
            *reason = damaged(QStringLiteral("its shared strings are cut short"));
            return false;
        }
        if (m_pool.size() > std::numeric_limits<int>::max() - raw.size() - 8) {
            *reason = damaged(QStringLiteral("its shared strings are larger than a workbook holds"));
            return false;
        }
        m_strings << quint32(m_pool.size());
        appendCount(&m_pool, quint32(count) << 1 | (wide ? 1 : 0));
        m_pool.append(raw);
    }
    if (!table.finished()) {
        *reason = damaged(QStringLiteral("its shared strings do not end where their records do"));
        return false;
    }
    m_pool.squeeze();
    return true;
}

QString XlsBook::sharedString(quint32 index) const
{
    const char *p = m_pool.constData() + m_strings.at(int(index));
    const quint32 header = takeCount(&p);
    const int count = int(header >> 1);
    return header & 1 ? wideText(p, count) : QString::fromLatin1(p, count);
}

bool XlsBook::inlineText(qint64 at, QString *text, QString *reason)
{
    Continued record(m_stream, at);
    Record head(m_stream, at);
    if (!record.ok() || head.next() != Record::Read) {
        *reason = damaged(QStringLiteral("a record runs past the end of its workbook"));
        return false;
    }
    // A label's text follows its cell's place and format; a formula's
    // result text is all its record holds.
    const int skip = head.id == String ? 0 : 6;
    quint16 count = 0;
    bool read = record.skip(skip) && record.word(&count);
    if (read && m_biff8) {
        quint8 flags = 0;
        QByteArray raw;
        bool wide = false;
        read = record.byte(&flags) && record.characters(count, flags & 1, &raw, &wide);
        if (read)
            *text = rawText(raw, wide);
    } else if (read) {
        QByteArray raw(count, Qt::Uninitialized);
        read = record.bytes(raw.data(), count);
        if (read)
            *text = bytesText(raw.constData(), raw.size());
    }
    // A text with runs of formatting holds them after it; then the record
    // and its CONTINUE records end.
    if (read && head.id == RString) {
        quint16 runs = 0;
        quint8 fewRuns = 0;
        read = m_biff8 ? record.word(&runs) && record.skip(qint64(runs) * 4)
                       : record.byte(&fewRuns) && record.skip(qint64(fewRuns) * 2);
    }
    const QString how = !read ? QStringLiteral("is cut short") : QStringLiteral("does not end where its records do");
    if (!read || !record.finished()) {
        // (A STRING record holds no cell's place.)
        *reason = head.id == String
            ? damaged(QStringLiteral("a formula's text on the sheet %1 %2").arg(m_visitedSheet, how))
            : damaged(QStringLiteral("the text of the cell %1 of the sheet %2 %3")
                          .arg(cellName(u16(head.data.constData()), u16(head.data.constData() + 2)), m_visitedSheet,
                               how));
        return false;
    }
    return true;
}

QStringList XlsBook::worksheetNames() const
{
    QStringList names;
    for (const Sheet &sheet : m_sheets)
        names << sheet.name;
    return names;
}

int XlsBook::worksheetIndex(const QString &name) const
{
    for (int i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool XlsBook::scan(int worksheet, const std::function<bool(const Cell &)> &visit, QString *reason)
{
    const Sheet &sheet = m_sheets.at(worksheet);
    m_visitedSheet = sheet.name;
    Record record(m_stream, sheet.offset);
    if (record.next() != Record::Read || record.id != Bof || !lengthFits(Bof, record.data, m_biff8)
        || u16(record.data.constData() + 2) != 0x0010) {
        *reason = damaged(QStringLiteral("the sheet %1 does not begin where the workbook says").arg(sheet.name));
        return false;
    }
    // Where the next part of the workbook begins: the sheet's own end
    // comes just before it.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), sheet.offset);
    const QString part = QStringLiteral("the sheet %1").arg(sheet.name);
    const QString noEnd = QStringLiteral("the sheet %1 has no end").arg(sheet.name);
    SheetLayout layout(m_biff8);
    QString wrong;
    const auto broken = [&] {
        *reason = damaged(QStringLiteral("the sheet %1 %2").arg(sheet.name, wrong));
        return false;
    };
    // Every cell names a cell format (XF) the workbook holds: one it lacks
    // is damage (its formats went unread), never a number shown plain.
    const auto formatHeld = [&](quint16 xf, quint32 row, quint16 column) {
        if (xf < m_xfKinds.size())
            return true;
        *reason = damaged(QStringLiteral("the cell %1 of the sheet %2 names the cell format %3, which it does not hold")
                              .arg(cellName(row, column), sheet.name)
                              .arg(xf));
        return false;
    };
    int depth = 0; // of charts and other parts inside the sheet
    bool pending = false; // a formula whose text follows
    Cell formula;
    QString text;
    Cell cell;
    const auto visitText = [&](const Cell &c) {
        m_visitedText = &text;
        m_visitedAt = c.payload;
        const bool goOn = visit(c);
        m_visitedText = nullptr;
        return goOn;
    };
    for (;;) {
        if (!nextRecord(&record, part, noEnd, reason))
            return false;
        const QByteArray &data = record.data;
        const char *d = data.constData();
        if (pending && record.id != String && record.id != Array && record.id != SharedFormula
            && record.id != Table && record.id != Continue) {
            *reason = damaged(QStringLiteral("the text of the formula in the cell %1 of the sheet %2 is missing")
                                  .arg(cellName(formula.row, formula.column), sheet.name));
            return false;
        }
        if (depth == 0 && record.id != EndOfFile && !layout.among(record.id, &wrong))
            return broken();
        if (record.id == Bof) {
            ++depth;
            continue;
        }
        if (record.id == EndOfFile) {
            if (depth > 0) {
                --depth;
                continue;
            }
            const qint64 end = record.at + 4;
            if (after != m_starts.cend() ? end != *after : end < m_dataEnd) {
                *reason = damaged(QStringLiteral("the sheet %1 does not end where the workbook says").arg(sheet.name));
                return false;
            }
            return layout.finish(&wrong) || broken();
        }
        if (depth > 0)
            continue;
        switch (record.id) {
        case NumberRecord:
        case Rk:
        case LabelSst:
        case BoolErr:
        case Formula:
        case Label:
        case RString:
        case Blank:
            layout.cell(u16(d), u16(d + 2), record.at);
            if (!formatHeld(u16(d + 4), u16(d), u16(d + 2)))
                return false;
            break;
        case MulRk:
        case MulBlank: {
            layout.cell(u16(d), u16(d + 2), record.at);
            layout.cell(u16(d), u16(d + data.size() - 2), record.at);
            const int each = record.id == MulRk ? 6 : 2;
            for (int i = 0, count = (data.size() - 6) / each; i < count; ++i) {
                if (!formatHeld(u16(d + 4 + each * i), u16(d), quint16(u16(d + 2) + i)))
                    return false;
            }
            break;
        }
        default:
            if (!layout.record(record.id, record.at, data, &wrong))
                return broken();
            break;
        }
        switch (record.id) {
        case NumberRecord:
        case Rk:
        case LabelSst:
        case BoolErr:
        case Formula:
        case Label:
        case RString:
            // (Each is long enough for its cell: nextRecord() checked.)
            cell.row = u16(d);
            cell.column = u16(d + 2);
            cell.shown = quint8(m_xfKinds.at(u16(d + 4)));
            break;
        default:
            break;
        }
        // Each record that gives one cell sets it and breaks to its visit.
        switch (record.id) {
        case NumberRecord:
            cell.kind = XlsBook::Number;
            cell.payload = bitsOf(f64(d + 6));
            break;
        case Rk: {
            bool whole = false;
            cell.payload = bitsOf(rkValue(u32(d + 6), &whole));
            cell.kind = whole ? Whole : XlsBook::Number;
            break;
        }
        case MulRk: {
            cell.row = u16(d);
            const int count = (data.size() - 6) / 6;
            for (int i = 0; i < count; ++i) {
                bool whole = false;
                cell.column = quint16(u16(d + 2) + i);
                cell.shown = quint8(m_xfKinds.at(u16(d + 4 + 6 * i)));
                cell.payload = bitsOf(rkValue(u32(d + 6 + 6 * i), &whole));
                cell.kind = whole ? Whole : XlsBook::Number;
                if (!visit(cell))
                    return false;
            }
            continue;
        }
        case LabelSst:
            cell.kind = Shared;
            cell.payload = u32(d + 6);
            if (cell.payload >= quint64(m_strings.size())) {
                *reason = damaged(QStringLiteral("the cell %1 of the sheet %2 shows a shared string that is not there")
                                      .arg(cellName(cell.row, cell.column), sheet.name));
                return false;
            }
            break;
        case BoolErr:
            // (LibreOffice's holds the value in two bytes.)
            cell.kind = d[data.size() - 1] ? Error : Flag;
            cell.payload = uchar(d[6]);
            break;
        case Formula:
            if (u16(d + 12) != 0xFFFF) {
                cell.kind = XlsBook::Number;
                cell.payload = bitsOf(f64(d + 6));
                break;
            }
            switch (uchar(d[6])) {
            case 0: // a text, in the STRING record that follows
                formula = cell;
                pending = true;
                continue;
            case 1:
                cell.kind = Flag;
                cell.payload = uchar(d[8]) ? 1 : 0;
                break;
            case 2:
                cell.kind = Error;
                cell.payload = uchar(d[8]);
                break;
            case 3:
                cell.kind = Empty;
                break;
            default:
                *reason = damaged(QStringLiteral("the formula in the cell %1 of the sheet %2 has a result of no kind")
                                      .arg(cellName(cell.row, cell.column), sheet.name));
                return false;
            }
            break;
        case String:
            if (!pending)
                continue;
            pending = false;
            cell = formula;
            Q_FALLTHROUGH();
        case Label:
        case RString:
            cell.kind = Inline;
            cell.payload = quint64(record.at);
            if (!inlineText(record.at, &text, reason))
                return false;
            if (!visitText(cell))
                return false;
            continue;
        default:
            continue;
        }
        if (cell.kind == Error && errorText(int(cell.payload)).isEmpty()) {
            *reason = damaged(QStringLiteral("the cell %1 of the sheet %2 holds an error Excel does not have")
                                  .arg(cellName(cell.row, cell.column), sheet.name));
            return false;
        }
        if (!visit(cell))
            return false;
    }
}

bool XlsBook::isEmpty(const Cell &cell) const
{
    switch (cell.kind) {
    case Shared:
        return m_pool.at(int(m_strings.at(int(cell.payload)))) == 0; // a count of no characters
    case Inline:
        return visiting(cell) && m_visitedText->isEmpty();
    case Empty:
        return true;
    default:
        return false;
    }
}

int XlsBook::textLength(const Cell &cell) const
{
    if (cell.kind == Inline)
        return visiting(cell) ? m_visitedText->size() : 0;
    if (cell.kind != Shared)
        return 0;
    const char *p = m_pool.constData() + m_strings.at(int(cell.payload));
    return int(takeCount(&p) >> 1);
}

bool XlsBook::value(const Cell &cell, QVariant *value, QString *reason)
{
    switch (cell.kind) {
    case Number:
    case Whole: {
        const double number = cell.number();
        if (cell.shown != WorkbookValue::NumberFormat) {
            *value = WorkbookValue::of(number, WorkbookValue::Kind(cell.shown), m_date1904);
            // What is no date or time keeps its number.
            if (!value->isNull())
                return true;
        }
        if (cell.kind == Whole)
            *value = qlonglong(number);
        else
            *value = number == 0 ? 0.0 : number; // a negative zero is the zero Excel shows
        return true;
    }
    case Shared: {
        const QString text = sharedString(quint32(cell.payload));
        *value = text.isEmpty() ? QVariant() : QVariant(text);
        return true;
    }
    case Inline: {
        QString text;
        if (visiting(cell))
            text = *m_visitedText;
        else if (!inlineText(qint64(cell.payload), &text, reason))
            return false;
        *value = text.isEmpty() ? QVariant() : QVariant(text);
        return true;
    }
    case Flag:
        *value = cell.payload != 0;
        return true;
    case Error:
        *value = errorText(int(cell.payload));
        return true;
    case Empty:
        break;
    }
    *value = QVariant();
    return true;
}
