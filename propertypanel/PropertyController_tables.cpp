// The property panel's tables: the rows of each group, the captions of
// groups, rows and choices, and the editor attributes of the rows.

#include "propertypanel/PropertyControllerPrivate.h"

#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsTextItem.h"

#include <QPointF>
#include <QSizeF>

namespace {

// Pairs a map key with its English text. QT_TR_NOOP only marks the text for extraction; the loops
// below pass it through tr_ or indentedCaption when they fill a map, except the fixed choices,
// which are stored as written.
struct Entry
{
    // The row, group or choice name, turned into a QString with QString::fromLatin1 before it is
    // used as a map key.
    const char *key;
    // English text; leading blanks mark an indented row, and a fixed choice's text may be empty.
    const char *caption;
};

// The translation of a caption whose leading spaces indent its row under
// the row above: the table holds the text without them.
QString indentedCaption(const char *caption)
{
    const QString english = QString::fromUtf8(caption);
    // Counts leading blanks only. For "   Round X" indent becomes 3, "Round X" alone is
    // translated, and the three blanks are put back in front, so the translated text never has to
    // carry them.
    int indent = 0;
    while (indent < english.size() && english.at(indent) == QLatin1Char(' '))
        ++indent;
    return english.left(indent) + AppTranslation::translate(english.mid(indent));
}

} // namespace

// Gives the rows of one group in the order written here. Four names (barcodecolor, xScale,
// whiteSpaceWidth, optimize) sit in both Barcode and Barcode2D, so they share one caption and one
// set of editor attributes, because both maps are keyed by name alone.
QStringList PropertyControllerPrivate::groupPropertyNames(const QString &group)
{
    // A function-local static, built on the first call; later calls only look it up.
    static const QMap<QString, QStringList> lists = {
        {QStringLiteral("Basic"),
         {"objectName", "islock", "isprint", "black", "opacity", "leftTop", "widthU", "heightU",
          "horflip", "verflip", "angle"}},
        {QStringLiteral("CardSetup"),
         {"viewcolor", "cardcolor", "gridcolor", "gridsize", "roundEdge", "roundRadius",
          "carddirection", "magcardtype", "contactlesscardtype"}},
        {QStringLiteral("Outline/Fill"),
         {"shapetype", "shaperoundx", "shaperoundy", "penWidth", "penstyle", "pencapstyle", "pen",
          "brush"}},
        {QStringLiteral("Text"),
         {"textcolor", "textfont", "wordwrap", "letterSpacing", "textAlign", "lineType"}},
        {QStringLiteral("Image"), {"fitMode", "removeBg", "bgColor", "bgColorRange"}},
        {QStringLiteral("Barcode"),
         {"barcodeType", "hideText", "barcodefont", "barcodecolor", "xScale", "whiteSpaceWidth",
          "optimize", "MSIPlesseyCheckDigit", "checkDigitMod43", "checkDigitMod11",
          "checkDigitMod16"}},
        {QStringLiteral("Barcode2D"),
         {"barcodeType2D", "barcodecolor", "xScale", "whiteSpaceWidth", "optimize", "pdf417mode",
          "pdf417ecl", "pdf417col", "microPdf417col", "HIBCmode", "qrcodeECL", "qrcodesize",
          "AztecSize", "datamatrixSize", "datamatrixAutoMode", "codablockrows", "codablockcols",
          "microqrECL", "microqrsize", "maxicodeMode", "maxicodePrimaryText", "addLogo",
          "logoPath", "logoSize", "logoHorPos", "logoVerPos"}},
        {QStringLiteral("Source"),
         {"textSource", "textUpdated", "imageSource", "smartCardUIDEncoding", "filename",
          "dateTime", "dateFormatList", "dateFormat", "counterStep", "counterCurrent",
          "counterDigits", "dbColumnList", "dbColumn", "filefolder", "textPrefix", "ignorePrefix",
          "textSuffix", "ignoreSuffix", "output2Log"}},
    };
    // An unknown key gives an empty list, and so does a caption used in place of its key: "Outline
    // / Fill" is the caption, while the key is "Outline/Fill".
    return lists.value(group);
}

// Fills maps keyed by name: captions for groups and rows, specialValueTexts, and enumCaptions for
// choices. Each assignment replaces what the key held, so a key written twice keeps the later
// text.
void PropertyControllerPrivate::initCaptions()
{
    // Groups.
    const Entry groups[] = {{"Basic", QT_TR_NOOP("Basic")},         {"Outline/Fill", QT_TR_NOOP("Outline / Fill")},
                            {"Text", QT_TR_NOOP("Text")},           {"Image", QT_TR_NOOP("Image")},
                            {"Barcode", QT_TR_NOOP("Barcode")},     {"Barcode2D", QT_TR_NOOP("2D Barcode")},
                            {"CardSetup", QT_TR_NOOP("Card Setup")}, {"Source", QT_TR_NOOP("Source")}};
    // Group keys and row keys share the captions map. No row name below equals a group key, so
    // neither overwrites the other.
    for (const Entry &e : groups)
        captions[QString::fromLatin1(e.key)] = tr_(e.caption);

    // Rows (a name listed by two groups has one caption).
    const Entry rows[] = {
        {"objectName", QT_TR_NOOP("Object name")}, {"islock", QT_TR_NOOP("Lock")}, {"isprint", QT_TR_NOOP("Print")},
        {"black", QT_TR_NOOP("Black Mode")}, {"opacity", QT_TR_NOOP("Opacity")}, {"leftTop", QT_TR_NOOP("Position")},
        {"widthU", QT_TR_NOOP("Width")}, {"heightU", QT_TR_NOOP("Height")}, {"horflip", QT_TR_NOOP("Flip horizontal")},
        {"verflip", QT_TR_NOOP("Flip vertical")}, {"angle", QT_TR_NOOP("Rotation")},
        {"viewcolor", QT_TR_NOOP("Working space color")}, {"cardcolor", QT_TR_NOOP("Card color")},
        {"gridcolor", QT_TR_NOOP("Grid color")}, {"gridsize", QT_TR_NOOP("Grid gap")}, {"roundEdge", QT_TR_NOOP("Card round")},
        {"roundRadius", QT_TR_NOOP("Round radius")}, {"carddirection", QT_TR_NOOP("Orientation")},
        {"magcardtype", QT_TR_NOOP("Magnetic Stripe type")}, {"contactlesscardtype", QT_TR_NOOP("Contactless Card type")},
        {"shapetype", QT_TR_NOOP("Shape")}, {"shaperoundx", QT_TR_NOOP("   Round X")}, {"shaperoundy", QT_TR_NOOP("   Round Y")},
        {"penWidth", QT_TR_NOOP("Line width")}, {"penstyle", QT_TR_NOOP("Line style")}, {"pencapstyle", QT_TR_NOOP("Line cap")},
        {"pen", QT_TR_NOOP("Line color")}, {"brush", QT_TR_NOOP("Fill color")},
        {"textcolor", QT_TR_NOOP("Text color")}, {"textfont", QT_TR_NOOP("Font")}, {"wordwrap", QT_TR_NOOP("Word Wrap")},
        {"letterSpacing", QT_TR_NOOP("Letter spacing")}, {"textAlign", QT_TR_NOOP("Alignment")}, {"lineType", QT_TR_NOOP("Line type")},
        {"fitMode", QT_TR_NOOP("Fit mode")}, {"removeBg", QT_TR_NOOP("Background Transparent")},
        {"bgColor", QT_TR_NOOP("Background Color")}, {"bgColorRange", QT_TR_NOOP("Background Color Range")},
        {"barcodeType", QT_TR_NOOP("Type")}, {"hideText", QT_TR_NOOP("Hide text")}, {"barcodefont", QT_TR_NOOP("Font")},
        {"barcodecolor", QT_TR_NOOP("Barcode color")}, {"xScale", QT_TR_NOOP("Module width")},
        {"whiteSpaceWidth", QT_TR_NOOP("White space")}, {"optimize", QT_TR_NOOP("Optimize")},
        {"MSIPlesseyCheckDigit", QT_TR_NOOP("Check Digit")}, {"checkDigitMod43", QT_TR_NOOP("Check Digit")},
        {"checkDigitMod11", QT_TR_NOOP("Check Digit")}, {"checkDigitMod16", QT_TR_NOOP("Check Digit")},
        {"barcodeType2D", QT_TR_NOOP("2D Type")}, {"pdf417mode", QT_TR_NOOP("Mode")}, {"pdf417ecl", QT_TR_NOOP("EC Level")},
        {"pdf417col", QT_TR_NOOP("columns")}, {"microPdf417col", QT_TR_NOOP("columns")}, {"HIBCmode", QT_TR_NOOP("Mode")},
        {"qrcodeECL", QT_TR_NOOP("EC Level")}, {"qrcodesize", QT_TR_NOOP("Size")}, {"AztecSize", QT_TR_NOOP("Size")},
        {"datamatrixSize", QT_TR_NOOP("Size")}, {"datamatrixAutoMode", QT_TR_NOOP("Auto mode")},
        {"codablockrows", QT_TR_NOOP("Rows")}, {"codablockcols", QT_TR_NOOP("columns")}, {"microqrECL", QT_TR_NOOP("EC Level")},
        {"microqrsize", QT_TR_NOOP("Size")}, {"maxicodeMode", QT_TR_NOOP("Mode")},
        {"maxicodePrimaryText", QT_TR_NOOP("Primary Message")}, {"addLogo", QT_TR_NOOP("Add Logo")},
        {"logoPath", QT_TR_NOOP("File name")}, {"logoSize", QT_TR_NOOP("Logo Size")}, {"logoHorPos", QT_TR_NOOP("Logo pos(H)")},
        {"logoVerPos", QT_TR_NOOP("Logo pos(V)")},
        {"textSource", QT_TR_NOOP("Source")}, {"textUpdated", QT_TR_NOOP("Update")}, {"imageSource", QT_TR_NOOP("Source")},
        {"smartCardUIDEncoding", QT_TR_NOOP("Output format")}, {"filename", QT_TR_NOOP("File name")},
        {"dateTime", QT_TR_NOOP("dateTime")}, {"dateFormatList", QT_TR_NOOP("date format list")},
        {"dateFormat", QT_TR_NOOP("Format")}, {"counterStep", QT_TR_NOOP("Step")}, {"counterCurrent", QT_TR_NOOP("Current Value")},
        {"counterDigits", QT_TR_NOOP("Digits")}, {"dbColumnList", QT_TR_NOOP("Database Field name list")},
        {"dbColumn", QT_TR_NOOP("Column")}, {"filefolder", QT_TR_NOOP("File Folder")}, {"textPrefix", QT_TR_NOOP("Prefix")},
        {"ignorePrefix", QT_TR_NOOP("No print")}, {"textSuffix", QT_TR_NOOP("Suffix")}, {"ignoreSuffix", QT_TR_NOOP("No print")},
        {"output2Log", QT_TR_NOOP("Output to Log")}};
    // Rows go through indentedCaption rather than tr_, so Round X and Round Y keep their leading
    // blanks around the translated text. Keys that share an English text ("Check Digit" under four
    // keys, "Size" under four) still get one entry each.
    for (const Entry &e : rows)
        captions[QString::fromLatin1(e.key)] = indentedCaption(e.caption);

    // xScale is the only row given a special value text here; initAttributes gives it a minimum of
    // 0.0.
    specialValueTexts[QStringLiteral("xScale")] = tr_("Auto");

    // Choices: translated, then the fixed ones.
    const Entry translatedChoices[] = {
        {"Portrait", QT_TR_NOOP("Portrait")}, {"Landscape", QT_TR_NOOP("Landscape")}, {"MagNone", QT_TR_NOOP("None")},
        {"LOCO", QT_TR_NOOP("LOCO")}, {"HICO", QT_TR_NOOP("HICO")}, {"CTLNone", QT_TR_NOOP("None")}, {"M1", QT_TR_NOOP("M1")},
        {"ULNtag", QT_TR_NOOP("UL/NTag")}, {"Shape_NO", QT_TR_NOOP("None")}, {"Shape_Rect", QT_TR_NOOP("Rectangle shape")},
        {"Shape_RoundRect", QT_TR_NOOP("Round rectangle shape")}, {"Shape_Elipse", QT_TR_NOOP("Elipse shape")},
        {"NoPen", QT_TR_NOOP("None")}, {"FlatCap", QT_TR_NOOP("Flat Cap")}, {"SquareCap", QT_TR_NOOP("Square Cap")},
        {"RoundCap", QT_TR_NOOP("Round Cap")},
        {"Align_TopLeft", QT_TR_NOOP("Align item to the top-left edge")},
        {"Align_TopHCenter", QT_TR_NOOP("Align item to the top edge, centered on the horizontal axis")},
        {"Align_TopRight", QT_TR_NOOP("Align item to the top-right edge")},
        {"Align_VCenterLeft", QT_TR_NOOP("Align item to the left edge, centered on the vertical axis")},
        {"Align_VCenterHCenter", QT_TR_NOOP("Center item on the horizontal and vertical axis")},
        {"Align_VCenterRight", QT_TR_NOOP("Align item to the right edge, centered on the vertical axis")},
        {"Align_BottomLeft", QT_TR_NOOP("Align item to the bottom-left edge")},
        {"Align_BottomHCenter", QT_TR_NOOP("Align item to the bottom edge, centered on the horizontal axis")},
        {"Align_BottomRight", QT_TR_NOOP("Align item to the bottom-right edge")},
        {"NO_BORDER", QT_TR_NOOP("None")}, {"DOWN", QT_TR_NOOP("Down")}, {"BIND", QT_TR_NOOP("Up and down")}, {"UP", QT_TR_NOOP("Up")},
        {"FitFrame", QT_TR_NOOP("Fit to frame")}, {"CutToFit", QT_TR_NOOP("Cut to fit")}, {"ShrinkToFit", QT_TR_NOOP("Shrink to fit")},
        {"CropWithRatio", QT_TR_NOOP("Crop keep ratio")}, {"CropWithoutRatio", QT_TR_NOOP("Crop without ratio")},
        {"Keyboard", QT_TR_NOOP("Keyboard")}, {"PrintCounter", QT_TR_NOOP("Print Counter")}, {"PrintDate", QT_TR_NOOP("Print Date")},
        {"Database", QT_TR_NOOP("Database")}, {"SmartCardUID", QT_TR_NOOP("SmartCard UID")},
        {"doubleclicked", QT_TR_NOOP("Double clicked")}, {"beforePrint", QT_TR_NOOP("Before Print")},
        {"afterPrint", QT_TR_NOOP("After Print")}, {"FromDisk", QT_TR_NOOP("Disk")}, {"FromDatabase", QT_TR_NOOP("Database")},
        {"FromCamera", QT_TR_NOOP("Camera")}, {"Manchestercode", QT_TR_NOOP("Manchester code")},
        {"ManchestercodeInv", QT_TR_NOOP("Inverse Manchester code")}, {"ABA", QT_TR_NOOP("ABA code")},
        {"ABAInv", QT_TR_NOOP("Inverse ABA code")}, {"None", QT_TR_NOOP("None")}, {"ONEMod_11", QT_TR_NOOP("One (Mod-11)")},
        {"TWOMod_11", QT_TR_NOOP("Two (Mod-11)")}, {"Standard", QT_TR_NOOP("Standard")}, {"Auto", QT_TR_NOOP("Auto")},
        {"Low", QT_TR_NOOP("Low")}, {"Medium", QT_TR_NOOP("Medium")}, {"Quartile", QT_TR_NOOP("Quartile")}, {"High", QT_TR_NOOP("High")},
        {"NO_DMRE", QT_TR_NOOP("NO DMRE")}, {"Square", QT_TR_NOOP("Square")}, {"Include_DMRE", QT_TR_NOOP("Include DMRE")}};
    // Several keys have "None" as their English text (MagNone, CTLNone, Shape_NO, NoPen,
    // NO_BORDER, None); each is stored under its own key.
    for (const Entry &e : translatedChoices)
        enumCaptions[QString::fromLatin1(e.key)] = tr_(e.caption);
    // These are stored through QString::fromUtf8 and never translated: YMC+K, the check digit
    // methods and the symbology names. The five line styles get empty text.
    const Entry fixedChoices[] = {
        {"YMCK", "YMC+K"}, {"SolidLine", ""}, {"DashLine", ""}, {"DotLine", ""},
        {"DashDotLine", ""}, {"DashDotDotLine", ""}, {"Mod10", "Mod-10"},
        {"Mod10_Mod10", "Mod-10 & Mod-10"}, {"Mod11", "Mod-11"}, {"Mod11_Mod10", "Mod-11 & Mod-10"},
        {"Mod_43", "Mod-43"}, {"Mod_16", "Mod-16"},
        // One-dimensional symbologies.
        {"AUSREDIRECT", "Australia Post Redir"}, {"AUSREPLY", "Australia Post RP"},
        {"AUSROUTE", "Australia Post Route"}, {"AUSPOST", "Australia Post SC"},
        {"CODABAR", "Codabar"}, {"CODE11", "Code 11"}, {"CODE128", "Code 128 (ISO 15417)"},
        {"CODE128B", "Code 128 B"}, {"C25LOGIC", "Code 2 of 5 Data Logic"},
        {"C25IATA", "Code 2 of 5 IATA"}, {"C25IND", "Code 2 of 5 Industrial"},
        {"C25INTER", "Code 2 of 5 Interleaved"}, {"C25MATRIX", "Code 2 of 5 Matrix"},
        {"CODE32", "Code 32 (Italian Pharmacode)"}, {"CODE39", "Code 39 (ISO 16388)"},
        {"EXCODE39", "Code 39 Extended"}, {"CODE93", "Code 93"}, {"DAFT", "DAFT Code"},
        {"DPIDENT", "Deutsche Post I"}, {"DPLEIT", "Deutsche Post L"}, {"DPD", "DPD Code"},
        {"KIX", "Dutch Post KIX"}, {"EAN14", "EAN-14"}, {"EANX", "EAN"},
        {"FLAT", "Flattermarken"}, {"EAN128", "GS1-128"}, {"RSS14", "GS1 DataBar"},
        {"RSS_EXP", "GS1 DataBar (E)"}, {"RSS_LTD", "GS1 DataBar (L)"},
        {"HIBC_128", "HIBC LIC 128"}, {"HIBC_39", "HIBC LIC 39"}, {"ISBNX", "ISBN"},
        {"ITF14", "ITF-14"}, {"JAPANPOST", "Japanese Postal"}, {"KOREAPOST", "Korean Postal"},
        {"LOGMARS", "LOGMARS"}, {"MSI_PLESSEY", "MSI Plessey"}, {"NVE18", "NVE-18 (SSCC-18)"},
        {"PHARMA", "Pharmacode"}, {"PHARMA_TWO", "Pharmacode 2-track"}, {"PZN", "PZN"},
        {"RM4SCC", "Royal Mail 4 SCC"}, {"MAILMARK", "Royal Mail 4 SM"},
        {"TELEPEN", "Telepen"}, {"TELEPEN_NUM", "Telepen Numeric"}, {"PLESSEY", "UK Plessey"},
        {"UPCA", "UPC-A"}, {"UPCE", "UPC-E"}, {"FIM", "USPS FIM"}, {"ONECODE", "USPS IM"},
        {"PLANET", "USPS Planet"}, {"POSTNET", "USPS Postnet"},
        // Two-dimensional symbologies.
        {"AZTEC", "Aztec Code (ISO 24778)"}, {"AZRUNE", "Aztec Runes"},
        {"CODABLOCK", "Codablock-F"}, {"CODE16K", "Code 16k"}, {"CODE49", "Code 49"},
        {"DATAMATRIX", "Data Matrix (ISO 16022)"}, {"RSS14STACK", "GS1 DataBar (S)"},
        {"RSS14STACK_OMNI", "GS1 DataBar (S+T)"}, {"MAXICODE", "Maxicode (ISO 16023)"},
        {"MICROPDF417", "MicroPDF417 (ISO 24728)"}, {"MICROQR", "Micro QR Code"},
        {"PDF417", "PDF417 (ISO 15438)"}, {"QRCODE", "QR Code (ISO 18004)"}};
    // Runs after the translated loop, so a key that appeared in both lists would end with the
    // fixed text; none of the keys shown appears in both.
    for (const Entry &e : fixedChoices)
        enumCaptions[QString::fromLatin1(e.key)] = QString::fromUtf8(e.caption);
    // The bound is inclusive, so this gives 68 numeric choices, I0 through I67, each showing its
    // own number; for example "I12" becomes "12".
    for (int i = 0; i <= 67; ++i)
        enumCaptions[QStringLiteral("I%1").arg(i)] = QString::number(i);
}

// Fills minimums, maximums, suffixes, singleSteps and decimalCounts, all keyed by row name; a row
// missing from a map gets no such attribute here. The stored kind follows the literal: 0 is an
// int, 0.0 a double, and gridsize gets a QSizeF.
void PropertyControllerPrivate::initAttributes()
{
    // The ranges the items keep and a document holds.
    minimums[QStringLiteral("xScale")] = 0.0;
    // The upper bound is the barcode item's own constant rather than a number written here, so the
    // two stay equal if the constant changes.
    minimums[QStringLiteral("whiteSpaceWidth")] = 0;
    maximums[QStringLiteral("whiteSpaceWidth")] = GraphicsBarCodeItem::MaxWhiteSpace;
    // Symmetric range: letter spacing may be as far below zero as above it, with both ends taken
    // from GraphicsSimpleTextItem.
    minimums[QStringLiteral("letterSpacing")] = -GraphicsSimpleTextItem::MaxLetterSpacing;
    maximums[QStringLiteral("letterSpacing")] = GraphicsSimpleTextItem::MaxLetterSpacing;
    // The width and the height of the grid gap both have 0.02 as their floor.
    minimums[QStringLiteral("gridsize")] = QSizeF(0.02, 0.02);
    // Corner radii and line width may be zero but not negative; their suffix, step and decimals
    // come from the unit loop at the end.
    for (const char *name : {"roundRadius", "shaperoundx", "shaperoundy", "penWidth"})
        minimums[QString::fromLatin1(name)] = 0.0;
    // Logo size runs from 1 to 40 and gets the " %" suffix below.
    minimums[QStringLiteral("logoSize")] = 1;
    maximums[QStringLiteral("logoSize")] = 40;
    // These four rows share the range 0..100. Of them, only logoHorPos and logoVerPos also get the
    // " %" suffix; opacity and bgColorRange get none.
    for (const char *name : {"logoHorPos", "logoVerPos", "opacity", "bgColorRange"}) {
        minimums[QString::fromLatin1(name)] = 0;
        maximums[QString::fromLatin1(name)] = 100;
    }
    // counterStep starts at 1 and counterCurrent at 0, and neither has a maximum here;
    // counterDigits is held to 0..16.
    minimums[QStringLiteral("counterStep")] = 1;
    minimums[QStringLiteral("counterCurrent")] = 0;
    minimums[QStringLiteral("counterDigits")] = 0;
    maximums[QStringLiteral("counterDigits")] = 16;

    // The leading blank keeps the suffix apart from the number: a value of 3 followed by it reads
    // "3 X".
    suffixes[QStringLiteral("whiteSpaceWidth")] = QStringLiteral(" X");
    for (const char *name : {"logoSize", "logoHorPos", "logoVerPos"})
        suffixes[QString::fromLatin1(name)] = QStringLiteral(" %");

    // The lengths follow the measurement unit.
    AppUnit::instance();
    // The AppUnit::instance() call above discards its result; it comes before these three static
    // reads.
    const int unit = AppUnit::unit();
    const QString suffix = AppUnit::suffix();
    const double step = AppUnit::step();
    // Pixels take whole numbers, inches four decimals, and any other unit two.
    const int decimals = unit == AppUnit::PX ? 0 : unit == AppUnit::IN ? 4 : 2;
    // The nine length rows take the current unit's suffix, step and decimals. None of them got a
    // suffix above, so nothing set earlier is replaced.
    for (const char *name : {"leftTop", "widthU", "heightU", "gridsize", "roundRadius",
                             "shaperoundx", "shaperoundy", "penWidth", "xScale"}) {
        const QString key = QString::fromLatin1(name);
        suffixes[key] = suffix;
        singleSteps[key] = step;
        decimalCounts[key] = decimals;
    }
}
