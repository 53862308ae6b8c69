/*
 * Builds, stores and restores the print-job record. A new record is zeroed, and initial() then
 * applies a few defaults and the stored settings. forEachSetting lists every stored field once
 * with its settings group, key, default and whether it is read back. That single list drives
 * loadPrintSettings and savePrintSettings, so both use the same keys in the same order. Names live
 * in fixed UTF-16 arrays that nameText and setNameText convert to and from QString.
 */
#include "printing/PrintOptionData.h"

#include "core/AppSettings.h"

#include <cstring>
#include <type_traits>

PrintOptionData::PrintOptionData()
{
    // A plain record: cleared byte for byte, then the members that are not
    // plain numbers.
    std::memset(static_cast<void *>(this), 0, sizeof *this);
    // Set by assignment after the memset, because neither member is set up by the byte clear.
    Gamma = 0.0;
    PrintConfig = PrintConfigBlock();
}

PrintOptionData PrintOptionData::initial()
{
    PrintOptionData job;
    // These come before loading: DoPrint and the range rows are not stored settings, so they keep
    // these values.
    job.DoPrint = true;
    job.DbRangeMin = 0;
    job.DbRangeMax = 1;
    // UseDatabase, DbRangeMin and DbRangeMax are not read back, so they stay false, 0 and 1 here.
    loadPrintSettings(&job);
    return job;
}

int &PrintOptionData::energy(int n)
{
    int *const all[] = {&Energy1, &Energy2, &Energy3, &Energy4, &Energy5,
                        &Energy6, &Energy7, &Energy8, &Energy9, &Energy10};
    // Out-of-range n is clamped, not rejected: 0 or below gives Energy1, 11 or above gives
    // Energy10.
    return *all[n < 1 ? 0 : n > 10 ? 9 : n - 1];
}

QString PrintOptionData::nameText(const char16_t (&name)[NameUnits])
{
    int n = 0;
    // Stops at the first zero unit or after 255 units, so an unterminated array still yields at
    // most 255 characters.
    while (n < NameUnits - 1 && name[n])
        ++n;
    return QString::fromUtf16(name, n);
}

void PrintOptionData::setNameText(char16_t (&name)[NameUnits], const QString &text)
{
    // Clearing first leaves every unit after the copied text zero. Unit 255 is never written, so
    // the name is always terminated.
    std::memset(name, 0, sizeof name);
    // A 300-unit text keeps its first 255 units.
    const int n = std::min(int(text.size()), NameUnits - 1);
    std::memcpy(name, text.utf16(), size_t(n) * sizeof(char16_t));
}

QVariant groupSettingValue(const QString &group, const QString &key, const QVariant &defaultValue)
{
    return AppSettings::value(group, key, defaultValue);
}

namespace {

const QString kOption = QStringLiteral("PrinterSetting/Option");
const QString kCardInOut = QStringLiteral("PrinterSetting/CardInOut");
const QString kPrintRange = QStringLiteral("PrinterSetting/PrintRange");
const QString kImageColor = QStringLiteral("PrinterSetting/ImageColor");
const QString kEnergy = QStringLiteral("PrinterSetting/Energy");

// Every stored field after the printer name, in the settings' order:
// visit(group, key, field, default, readBack). Keys that are not read back
// are written only.
template <typename Job, typename Visit>
void forEachSetting(Job &job, Visit &&visit)
{
    // The default given here becomes the QVariant type on load, so each default must match its
    // field's type. Gamma uses 1.0, a double, and the bool fields use true or false.
    visit(kOption, "Copies", job.Copies, 1, true);
    visit(kOption, "Resolution", job.Resolution, 0, true);
    visit(kOption, "AutoDetectRibbon", job.AutoDetectRibbon, true, true);
    visit(kOption, "RibbonType", job.RibbonType, 0, true);
    visit(kOption, "EraseFirst", job.EraseFirst, false, true);
    visit(kOption, "PrintFrontSide", job.PrintFrontSide, true, true);
    visit(kOption, "FrontRotate180", job.FrontRotate180, false, true);
    visit(kOption, "FrontMirror", job.FrontMirror, false, true);
    visit(kOption, "PrintPanelFront", job.PrintPanelFront, 0, true);
    visit(kOption, "PrintBackSide", job.PrintBackSide, false, true);
    visit(kOption, "BackRotate180", job.BackRotate180, false, true);
    visit(kOption, "BackMirror", job.BackMirror, false, true);
    visit(kOption, "PrintPanelBack", job.PrintPanelBack, 0, true);
    visit(kCardInOut, "CardInOutByDev", job.CardInOutByDev, true, true);
    visit(kCardInOut, "FeedCard", job.FeedCard, 0, true);
    visit(kCardInOut, "EjectCard", job.EjectCard, 0, true);
    visit(kCardInOut, "WaitForRemoval", job.WaitForRemoval, false, true);
    visit(kCardInOut, "WaitPos", job.WaitPos, 0, true);
    visit(kCardInOut, "WaitTime", job.WaitTime, 0, true);
    visit(kCardInOut, "RejectCard", job.RejectCard, 0, true);
    // Passed with readBack false, UseDatabase and the two range rows are written on save but
    // skipped on load.
    visit(kPrintRange, "UseDatabase", job.UseDatabase, false, false);
    visit(kPrintRange, "DbPrintMode", job.DbPrintMode, 0, true);
    visit(kPrintRange, "DbRangeMin", job.DbRangeMin, 0, false);
    visit(kPrintRange, "DbRangeMax", job.DbRangeMax, 0, false);
    visit(kPrintRange, "KeepDbPosition", job.KeepDbPosition, false, true);
    visit(kPrintRange, "CounterMode", job.CounterMode, 0, true);
    visit(kPrintRange, "CounterCounts", job.CounterCounts, 2, true);
    visit(kImageColor, "Brightness", job.Brightness, 0, true);
    visit(kImageColor, "Contrast", job.Contrast, 0, true);
    visit(kImageColor, "Sharpness", job.Sharpness, 50, true);
    visit(kImageColor, "Yellow", job.Yellow, 0, true);
    visit(kImageColor, "Magenta", job.Magenta, 0, true);
    visit(kImageColor, "Cyan", job.Cyan, 0, true);
    visit(kImageColor, "Saturation", job.Saturation, 0, true);
    visit(kImageColor, "Gamma", job.Gamma, 1.0, true);
    visit(kImageColor, "GrayMode", job.GrayMode, false, true);
    // The key is built as a QString, while the other keys are string literals. The visitors wrap
    // both forms in QString.
    for (int n = 1; n <= 10; ++n)
        visit(kEnergy, QStringLiteral("Energy%1").arg(n), job.energy(n), 0, true);
}

} // namespace

void loadPrintSettings(PrintOptionData *job)
{
    if (!job)
        return;
    const QString name =
        groupSettingValue(kOption, QStringLiteral("PrinterName"), QStringLiteral("DefaultValue")).toString();
    // The default text doubles as the "nothing stored" mark, so an absent name leaves the job's
    // name unchanged.
    if (name != QLatin1String("DefaultValue"))
        job->setPrinterName(name);
    // Field is the member's own type, so each stored value is converted back to exactly that type.
    // A value that does not convert gives that type's default-constructed value.
    forEachSetting(*job, [](const QString &group, const auto &key, auto &field, auto def, bool readBack) {
        using Field = std::remove_reference_t<decltype(field)>;
        if (readBack)
            field = qvariant_cast<Field>(groupSettingValue(group, QString(key), QVariant::fromValue<Field>(def)));
    });
}

void savePrintSettings(const PrintOptionData &job)
{
    AppSettings::setValue(kOption, QStringLiteral("PrinterName"), job.printerName());
    // Every visited field is written, whether or not it is read back, after the printer name.
    forEachSetting(job, [](const QString &group, const auto &key, const auto &field, auto, bool) {
        AppSettings::setValue(group, QString(key), QVariant::fromValue(field));
    });
}
