// The rules of the property panel: which rows of a group are shown and
// which may be edited, from the values the rows hold and the shown kind.

#include "propertypanel/PropertyControllerPrivate.h"

#include "propertybrowser/QtVariantPropertyManager.h"

namespace {

// Group keys as the panel uses them; applyRules dispatches on them, and every rule function names
// its group with them.
const QString Basic = QStringLiteral("Basic");
const QString CardSetup = QStringLiteral("CardSetup");
const QString OutlineFill = QStringLiteral("Outline/Fill");
const QString Image = QStringLiteral("Image");
const QString Barcode = QStringLiteral("Barcode");
const QString Barcode2D = QStringLiteral("Barcode2D");
const QString Source = QStringLiteral("Source");

// Symbology numbers of the items' enumerations.
enum Symbology {
    // Compared with the enumeration value a row holds once its position is turned back into a
    // value, never with the position itself.
    Code11 = 1, Code39 = 8, ExCode39 = 9, Codabar = 18, MsiPlessey = 47, Logmars = 50,
    Pdf417 = 55, MaxiCode = 57, QrCode = 58, DataMatrix = 71, CodablockF = 74,
    MicroPdf417 = 84, Aztec = 92, MicroQr = 97
};

} // namespace

void PropertyControllerPrivate::setPropertyVisible(const QString &group, const QString &name,
                                                   bool visible)
{
    // A row the shown object has no property for stays hidden.
    if (QtVariantProperty *target = row(group, name))
        target->setVisible(visible && objectProperty(name).isValid());
}

void PropertyControllerPrivate::setPropertyEnabled(const QString &group, const QString &name,
                                                   bool enabled)
{
    // No permission check here: the callers that open rows return early for a denied group before
    // they get this far.
    if (QtVariantProperty *target = row(group, name))
        enableRow(target, enabled);
}

void PropertyControllerPrivate::enableRow(QtProperty *target, bool enabled)
{
    target->setEnabled(enabled);
    // Recurses through every level, so nested rows follow too.
    for (QtProperty *part : target->subProperties())
        enableRow(part, enabled);
}

int PropertyControllerPrivate::propertyIntValue(const QString &group, const QString &name) const
{
    QtVariantProperty *target = row(group, name);
    if (!target)
        return 0;
    // A choice row holds a position, which is turned back into the enumeration or flag value. With
    // choices 0, 1 and 5, a held 2 returns 5. A missing row gives 0, and a position outside the
    // choices gives -1.
    const int held = target->value().toInt();
    const QMetaProperty mp = metaProperties.value(name);
    if (mp.isFlagType())
        return indexMaskToFlag(mp.enumerator(), held);
    if (mp.isEnumType())
        return indexToEnum(mp.enumerator(), held);
    return held;
}

bool PropertyControllerPrivate::propertyBoolValue(const QString &group, const QString &name) const
{
    QtVariantProperty *target = row(group, name);
    // A missing row reads as false.
    return target && target->value().toBool();
}

void PropertyControllerPrivate::applyRules(const QString &group, int selector)
{
    // Only the outline, barcode and 2D barcode rules use the selector. A group with no rules here
    // is left as it was built.
    if (group == OutlineFill)
        applyOutlineFillRules(selector);
    else if (group == Barcode)
        applyBarcodeRules(selector);
    else if (group == Barcode2D)
        applyBarcode2DRules(selector);
    else if (group == Source)
        applySourceRules();
    else if (group == Basic)
        applyBasicRules();
    else if (group == Image)
        applyImageRules();
    else if (group == CardSetup)
        applyCardSetupRules();
}

void PropertyControllerPrivate::applyBasicRules()
{
    // Kind 7 hides these five rows and the black row; kind 3 hides only the black row.
    const QStringList optional = {"isprint", "opacity", "horflip", "verflip", "angle"};
    for (const QString &name : optional)
        setPropertyVisible(Basic, name, kind != 7);
    setPropertyVisible(Basic, QStringLiteral("black"), kind != 7 && kind != 3);

    // A denied group keeps every row closed, as buildRow made them. Without a lock row, nothing is
    // opened or closed.
    if (isDenied(Basic) || !row(Basic, QStringLiteral("islock")))
        return;
    const bool locked = propertyBoolValue(Basic, QStringLiteral("islock"));
    // Every row that places, sizes, turns or mirrors the item: the item
    // refuses them all while it is locked (GraphicsItem::setItemLock).
    for (const char *name : {"leftTop", "widthU", "heightU", "angle", "horflip", "verflip"})
        setPropertyEnabled(Basic, QString::fromLatin1(name), !locked);
}

void PropertyControllerPrivate::applyOutlineFillRules(int shape)
{
    // Only kinds 2 to 5 show the shape choice. For any other kind, the round corner rows are
    // hidden whatever the shape.
    const bool framed = kind == 2 || kind == 3 || kind == 4 || kind == 5;
    setPropertyVisible(OutlineFill, QStringLiteral("shapetype"), framed);
    // A negative selector means the caller has no value, so the shape is read back from the row.
    if (shape < 0)
        shape = propertyIntValue(OutlineFill, QStringLiteral("shapetype"));
    // Only shape 2 shows the corner radii: a kind 4 item with shape 2 shows both, while with shape
    // 1 it shows neither.
    const bool round = framed && shape == 2;
    setPropertyVisible(OutlineFill, QStringLiteral("shaperoundx"), round);
    setPropertyVisible(OutlineFill, QStringLiteral("shaperoundy"), round);
}

void PropertyControllerPrivate::applyCardSetupRules()
{
    if (isDenied(CardSetup) || !row(CardSetup, QStringLiteral("roundEdge")))
        return;
    // The radius is editable only while round edges are on. Denied groups and groups without that
    // row are left as built.
    setPropertyEnabled(CardSetup, QStringLiteral("roundRadius"),
                       propertyBoolValue(CardSetup, QStringLiteral("roundEdge")));
}

void PropertyControllerPrivate::applyImageRules()
{
    if (isDenied(Image) || !row(Image, QStringLiteral("removeBg")))
        return;
    const bool removeBg = propertyBoolValue(Image, QStringLiteral("removeBg"));
    // Both background rows are open only while background removal is on.
    setPropertyEnabled(Image, QStringLiteral("bgColor"), removeBg);
    setPropertyEnabled(Image, QStringLiteral("bgColorRange"), removeBg);
}

void PropertyControllerPrivate::applySourceRules()
{
    // The update mode is read whatever the source, but it matters only for source 3.
    const int updated = propertyIntValue(Source, QStringLiteral("textUpdated"));
    const bool picture = kind == 3;
    // Kind 3 reads its source from the picture source row and hides the text source rows; every
    // other kind does the reverse.
    const int source = propertyIntValue(Source, picture ? QStringLiteral("imageSource")
                                                        : QStringLiteral("textSource"));
    setPropertyVisible(Source, QStringLiteral("imageSource"), picture);
    for (const char *name : {"textSource", "textPrefix", "ignorePrefix", "textSuffix", "ignoreSuffix"})
        setPropertyVisible(Source, QString::fromLatin1(name), !picture);

    QStringList shown;
    // Source 2 shows the counter rows, 3 the date rows, 4 a file name, 5 a column (plus a folder
    // for pictures) and 6 one encoding row; any other source shows none of them. For example,
    // source 3 with update mode 1 shows dateFormat, textUpdated and dateTime.
    switch (source) {
    case 2:
        shown = QStringList{"counterStep", "counterCurrent", "counterDigits", "textUpdated"};
        break;
    case 3:
        shown = QStringList{"dateFormat", "textUpdated"};
        if (updated == 1)
            shown << "dateTime";
        break;
    case 4:
        shown = QStringList{"filename"};
        break;
    case 5:
        shown = QStringList{"dbColumn"};
        if (picture)
            shown << "filefolder";
        break;
    case 6:
        shown = QStringList{"smartCardUIDEncoding"};
        break;
    default:
        break;
    }
    // Every dependent row is hidden unless the chosen source listed it; rows outside this list are
    // not touched here.
    for (const char *name : {"dateTime", "dateFormat", "counterStep", "counterCurrent",
                             "counterDigits", "dbColumn", "textUpdated", "filename", "filefolder",
                             "smartCardUIDEncoding"}) {
        const QString key = QString::fromLatin1(name);
        setPropertyVisible(Source, key, shown.contains(key));
    }
}

void PropertyControllerPrivate::applyBarcodeRules(int symbology)
{
    // Read back from the row when the caller passes no symbology.
    if (symbology < 0)
        symbology = propertyIntValue(Barcode, QStringLiteral("barcodeType"));
    // Each check digit row appears only for its own symbologies; Code39, ExCode39 and Logmars
    // share the mod 43 row.
    setPropertyVisible(Barcode, QStringLiteral("checkDigitMod11"), symbology == Code11);
    setPropertyVisible(Barcode, QStringLiteral("checkDigitMod43"),
                       symbology == Code39 || symbology == ExCode39 || symbology == Logmars);
    setPropertyVisible(Barcode, QStringLiteral("checkDigitMod16"), symbology == Codabar);
    setPropertyVisible(Barcode, QStringLiteral("MSIPlesseyCheckDigit"), symbology == MsiPlessey);

    static const QList<int> withoutText = {28, 40, 49, 51, 53, 63, 66, 67, 68, 70,
                                           76, 82, 85, 90, 93, 121};
    // Symbologies in this list get neither text row. The rest show hideText, and keep the font row
    // only while the text is not hidden.
    if (withoutText.contains(symbology)) {
        setPropertyVisible(Barcode, QStringLiteral("barcodefont"), false);
        setPropertyVisible(Barcode, QStringLiteral("hideText"), false);
    } else {
        setPropertyVisible(Barcode, QStringLiteral("hideText"), true);
        setPropertyVisible(Barcode, QStringLiteral("barcodefont"),
                           !propertyBoolValue(Barcode, QStringLiteral("hideText")));
    }
}

void PropertyControllerPrivate::applyBarcode2DRules(int symbology)
{
    if (symbology < 0)
        symbology = propertyIntValue(Barcode2D, QStringLiteral("barcodeType2D"));
    QStringList shown;
    // Each symbology names the rows it shows, and HIBCmode is shared by five of them. A symbology
    // outside the switch shows none of these rows.
    switch (symbology) {
    case Pdf417:
        shown = QStringList{"pdf417mode", "pdf417ecl", "pdf417col"};
        break;
    case MaxiCode: {
        shown = QStringList{"maxicodeMode"};
        // MaxiCode shows its primary text only in modes 2 and 3, read from the mode row.
        const int mode = propertyIntValue(Barcode2D, QStringLiteral("maxicodeMode"));
        if (mode == 2 || mode == 3)
            shown << "maxicodePrimaryText";
        break;
    }
    case QrCode:
        shown = QStringList{"HIBCmode", "qrcodeECL", "qrcodesize", "addLogo", "logoPath", "logoSize",
                 "logoHorPos", "logoVerPos"};
        break;
    case DataMatrix:
        shown = QStringList{"HIBCmode", "datamatrixSize", "datamatrixAutoMode"};
        break;
    case CodablockF:
        shown = QStringList{"HIBCmode", "codablockrows", "codablockcols"};
        break;
    case MicroPdf417:
        shown = QStringList{"HIBCmode", "microPdf417col"};
        break;
    case Aztec:
        shown = QStringList{"HIBCmode", "AztecSize"};
        break;
    case MicroQr:
        shown = QStringList{"microqrECL", "microqrsize"};
        break;
    default:
        break;
    }
    // Every listed row is hidden unless the symbology named it.
    for (const char *name : {"HIBCmode", "pdf417mode", "pdf417ecl", "pdf417col", "qrcodeECL",
                             "qrcodesize", "addLogo", "logoPath", "logoSize", "logoHorPos",
                             "logoVerPos", "AztecSize", "datamatrixSize", "datamatrixAutoMode",
                             "codablockrows", "codablockcols", "microqrECL", "microqrsize",
                             "maxicodeMode", "maxicodePrimaryText", "microPdf417col"}) {
        const QString key = QString::fromLatin1(name);
        setPropertyVisible(Barcode2D, key, shown.contains(key));
    }

    // Logo rows open or close only for a QR code, in a group that is not denied and has the
    // addLogo row. For other symbologies they are hidden anyway and keep their state.
    if (symbology != QrCode || isDenied(Barcode2D) || !row(Barcode2D, QStringLiteral("addLogo")))
        return;
    // With addLogo off, the path, size and both position rows are closed.
    const bool logo = propertyBoolValue(Barcode2D, QStringLiteral("addLogo"));
    for (const char *name : {"logoPath", "logoSize", "logoHorPos", "logoVerPos"})
        setPropertyEnabled(Barcode2D, QString::fromLatin1(name), logo);
}
