// The property panel's tables: the rows of each group, the captions of
// groups, rows and choices, and the editor attributes of the rows.

#include "propertypanel/PropertyControllerPrivate.h"

#include "core/AppTranslation.h"
#include "core/AppUnit.h"

#include <QPointF>
#include <QSizeF>

namespace {

struct Entry
{
    const char *key;
    const char *caption;
};

// The translation of a caption whose leading spaces indent its row under
// the row above: the table holds the text without them.
QString indentedCaption(const char *caption)
{
    const QString english = QString::fromUtf8(caption);
    int indent = 0;
    while (indent < english.size() && english.at(indent) == QLatin1Char(' '))
        ++indent;
    return english.left(indent) + AppTranslation::translate(english.mid(indent));
}

} // namespace

QStringList PropertyControllerPrivate::groupPropertyNames(const QString &group)
{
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
    return lists.value(group);
}

void PropertyControllerPrivate::initCaptions()
{
    // Groups.
    const Entry groups[] = {{"Basic", "Basic"},         {"Outline/Fill", "Outline / Fill"},
                            {"Text", "Text"},           {"Image", "Image"},
                            {"Barcode", "Barcode"},     {"Barcode2D", "2D Barcode"},
                            {"CardSetup", "Card Setup"}, {"Source", "Source"}};
    for (const Entry &e : groups)
        captions[QString::fromLatin1(e.key)] = tr_(e.caption);

    // Rows (a name listed by two groups has one caption).
    const Entry rows[] = {
        {"objectName", "Object name"}, {"islock", "Lock"}, {"isprint", "Print"},
        {"black", "Black Mode"}, {"opacity", "Opacity"}, {"leftTop", "Position"},
        {"widthU", "Width"}, {"heightU", "Height"}, {"horflip", "Flip horizontal"},
        {"verflip", "Flip vertical"}, {"angle", "Rotation"},
        {"viewcolor", "Working space color"}, {"cardcolor", "Card color"},
        {"gridcolor", "Grid color"}, {"gridsize", "Grid gap"}, {"roundEdge", "Card round"},
        {"roundRadius", "Round radius"}, {"carddirection", "Orientation"},
        {"magcardtype", "Magnetic Stripe type"}, {"contactlesscardtype", "Contactless Card type"},
        {"shapetype", "Shape"}, {"shaperoundx", "   Round X"}, {"shaperoundy", "   Round Y"},
        {"penWidth", "Line width"}, {"penstyle", "Line style"}, {"pencapstyle", "Line cap"},
        {"pen", "Line color"}, {"brush", "Fill color"},
        {"textcolor", "Text color"}, {"textfont", "Font"}, {"wordwrap", "Word Wrap"},
        {"letterSpacing", "Letter spacing"}, {"textAlign", "Alignment"}, {"lineType", "Line type"},
        {"fitMode", "Fit mode"}, {"removeBg", "Background Transparent"},
        {"bgColor", "Background Color"}, {"bgColorRange", "Background Color Range"},
        {"barcodeType", "Type"}, {"hideText", "Hide text"}, {"barcodefont", "Font"},
        {"barcodecolor", "Barcode color"}, {"xScale", "Module width"},
        {"whiteSpaceWidth", "White space"}, {"optimize", "Optimize"},
        {"MSIPlesseyCheckDigit", "Check Digit"}, {"checkDigitMod43", "Check Digit"},
        {"checkDigitMod11", "Check Digit"}, {"checkDigitMod16", "Check Digit"},
        {"barcodeType2D", "2D Type"}, {"pdf417mode", "Mode"}, {"pdf417ecl", "EC Level"},
        {"pdf417col", "columns"}, {"microPdf417col", "columns"}, {"HIBCmode", "Mode"},
        {"qrcodeECL", "EC Level"}, {"qrcodesize", "Size"}, {"AztecSize", "Size"},
        {"datamatrixSize", "Size"}, {"datamatrixAutoMode", "Auto mode"},
        {"codablockrows", "Rows"}, {"codablockcols", "columns"}, {"microqrECL", "EC Level"},
        {"microqrsize", "Size"}, {"maxicodeMode", "Mode"},
        {"maxicodePrimaryText", "Primary Message"}, {"addLogo", "Add Logo"},
        {"logoPath", "File name"}, {"logoSize", "Logo Size"}, {"logoHorPos", "Logo pos(H)"},
        {"logoVerPos", "Logo pos(V)"},
        {"textSource", "Source"}, {"textUpdated", "Update"}, {"imageSource", "Source"},
        {"smartCardUIDEncoding", "Output format"}, {"filename", "File name"},
        {"dateTime", "dateTime"}, {"dateFormatList", "date format list"},
        {"dateFormat", "Format"}, {"counterStep", "Step"}, {"counterCurrent", "Current Value"},
        {"counterDigits", "Digits"}, {"dbColumnList", "Database Field name list"},
        {"dbColumn", "Column"}, {"filefolder", "File Folder"}, {"textPrefix", "Prefix"},
        {"ignorePrefix", "No print"}, {"textSuffix", "Suffix"}, {"ignoreSuffix", "No print"},
        {"output2Log", "Output to Log"}};
    for (const Entry &e : rows)
        captions[QString::fromLatin1(e.key)] = indentedCaption(e.caption);

    specialValueTexts[QStringLiteral("xScale")] = tr_("Auto");

    // Choices: translated, then the fixed ones.
    const Entry translatedChoices[] = {
        {"Portrait", "Portrait"}, {"Landscape", "Landscape"}, {"MagNone", "None"},
        {"LOCO", "LOCO"}, {"HICO", "HICO"}, {"CTLNone", "None"}, {"M1", "M1"},
        {"ULNtag", "UL/NTag"}, {"Shape_NO", "None"}, {"Shape_Rect", "Rectangle shape"},
        {"Shape_RoundRect", "Round rectangle shape"}, {"Shape_Elipse", "Elipse shape"},
        {"NoPen", "None"}, {"FlatCap", "Flat Cap"}, {"SquareCap", "Square Cap"},
        {"RoundCap", "Round Cap"},
        {"Align_TopLeft", "Align item to the top-left edge"},
        {"Align_TopHCenter", "Align item to the top edge, centered on the horizontal axis"},
        {"Align_TopRight", "Align item to the top-right edge"},
        {"Align_VCenterLeft", "Align item to the left edge, centered on the vertical axis"},
        {"Align_VCenterHCenter", "Center item on the horizontal and vertical axis"},
        {"Align_VCenterRight", "Align item to the right edge, centered on the vertical axis"},
        {"Align_BottomLeft", "Align item to the bottom-left edge"},
        {"Align_BottomHCenter", "Align item to the bottom edge, centered on the horizontal axis"},
        {"Align_BottomRight", "Align item to the bottom-right edge"},
        {"NO_BORDER", "None"}, {"DOWN", "Down"}, {"BIND", "Up and down"}, {"UP", "Up"},
        {"FitFrame", "Fit to frame"}, {"CutToFit", "Cut to fit"}, {"ShrinkToFit", "Shrink to fit"},
        {"CropWithRatio", "Crop keep ratio"}, {"CropWithoutRatio", "Crop without ratio"},
        {"Keyboard", "Keyboard"}, {"PrintCounter", "Print Counter"}, {"PrintDate", "Print Date"},
        {"Database", "Database"}, {"SmartCardUID", "SmartCard UID"},
        {"doubleclicked", "Double clicked"}, {"beforePrint", "Before Print"},
        {"afterPrint", "After Print"}, {"FromDisk", "Disk"}, {"FromDatabase", "Database"},
        {"FromCamera", "Camera"}, {"Manchestercode", "Manchester code"},
        {"ManchestercodeInv", "Inverse Manchester code"}, {"ABA", "ABA code"},
        {"ABAInv", "Inverse ABA code"}, {"None", "None"}, {"ONEMod_11", "One (Mod-11)"},
        {"TWOMod_11", "Two (Mod-11)"}, {"Standard", "Standard"}, {"Auto", "Auto"},
        {"Low", "Low"}, {"Medium", "Medium"}, {"Quartile", "Quartile"}, {"High", "High"},
        {"NO_DMRE", "NO DMRE"}, {"Square", "Square"}, {"Include_DMRE", "Include DMRE"}};
    for (const Entry &e : translatedChoices)
        enumCaptions[QString::fromLatin1(e.key)] = tr_(e.caption);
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
    for (const Entry &e : fixedChoices)
        enumCaptions[QString::fromLatin1(e.key)] = QString::fromUtf8(e.caption);
    for (int i = 0; i <= 67; ++i)
        enumCaptions[QStringLiteral("I%1").arg(i)] = QString::number(i);
}

void PropertyControllerPrivate::initAttributes()
{
    minimums[QStringLiteral("xScale")] = 0.0;
    minimums[QStringLiteral("whiteSpaceWidth")] = 0;
    minimums[QStringLiteral("gridsize")] = QSizeF(0.02, 0.02);
    for (const char *name : {"roundRadius", "shaperoundx", "shaperoundy", "penWidth"})
        minimums[QString::fromLatin1(name)] = 0.0;
    minimums[QStringLiteral("logoSize")] = 1;
    maximums[QStringLiteral("logoSize")] = 40;
    for (const char *name : {"logoHorPos", "logoVerPos", "opacity", "bgColorRange"}) {
        minimums[QString::fromLatin1(name)] = 0;
        maximums[QString::fromLatin1(name)] = 100;
    }
    minimums[QStringLiteral("counterStep")] = 1;
    minimums[QStringLiteral("counterCurrent")] = 0;
    minimums[QStringLiteral("counterDigits")] = 0;
    maximums[QStringLiteral("counterDigits")] = 16;

    suffixes[QStringLiteral("whiteSpaceWidth")] = QStringLiteral(" X");
    for (const char *name : {"logoSize", "logoHorPos", "logoVerPos"})
        suffixes[QString::fromLatin1(name)] = QStringLiteral(" %");

    // The lengths follow the measurement unit.
    AppUnit::instance();
    const int unit = AppUnit::unit();
    const QString suffix = AppUnit::suffix();
    const double step = AppUnit::step();
    const int decimals = unit == AppUnit::PX ? 0 : unit == AppUnit::IN ? 4 : 2;
    for (const char *name : {"leftTop", "widthU", "heightU", "gridsize", "roundRadius",
                             "shaperoundx", "shaperoundy", "penWidth", "xScale"}) {
        const QString key = QString::fromLatin1(name);
        suffixes[key] = suffix;
        singleSteps[key] = step;
        decimalCounts[key] = decimals;
    }
}
