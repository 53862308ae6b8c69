#pragma once

#include "printing/PrintConfigBlock.h"

#include <QString>
#include <QVariant>

// The print job of one open document: the printer, how each side prints, how
// cards enter and leave the printer, which cards print, colour corrections,
// head energies and the configuration block sent with every card. A plain
// record, copied whole between the document and the print options dialog.
struct PrintOptionData
{
    static constexpr int NameUnits = 256;

    char16_t PrinterName[NameUnits]; // print-queue name, zero-terminated, at most 255 units
    char16_t DriverName[NameUnits];  // never stored in the settings
    int Orientation;                 // 1 portrait, 2 landscape
    int Copies;
    int PrinterCaps;      // bit 0 both sides in one call, bit 1 rewritable, bit 2 short ribbon list
    int PrinterType;      // 0-8
    int ResolutionChoice; // 1: 300 x 600 dpi offered
    int Resolution;       // 0 300 x 300, 1 300 x 600
    bool AutoDetectRibbon;
    int RibbonType;
    bool EraseFirst;
    bool PrintFrontSide;
    bool FrontRotate180;
    bool FrontMirror;
    int PrintPanelFront;
    bool PrintBackSide;
    bool BackRotate180;
    bool BackMirror;
    int PrintPanelBack;
    bool CardInOutByDev;
    int FeedCard;
    int EjectCard;
    bool WaitForRemoval;
    int WaitPos;  // mm
    int WaitTime; // units of 500 ms
    int RejectCard;
    int CounterMode; // 0 one card, 1 CounterCounts cards
    int CounterCounts;
    bool UseDatabase;
    bool KeepDbPosition;
    bool NoCheckedRows;
    int DbPrintMode; // 0 current, 1 all, 2 ticked, 3 range
    int DbRangeMin;  // rows from 0, inclusive
    int DbRangeMax;
    int Brightness;
    int Contrast;
    int Sharpness;
    int Yellow;
    int Magenta;
    int Cyan;
    int Saturation;
    double Gamma;
    bool GrayMode;
    int Energy1, Energy2, Energy3, Energy4, Energy5, Energy6, Energy7, Energy8, Energy9, Energy10;
    bool DoPrint;
    bool DoMagEncoding;
    bool DoContactEncoding;
    bool DoContactlessEncoding;
    PrintConfigBlock PrintConfig;

    // A cleared record: names empty, numbers 0, flags false, block zero.
    PrintOptionData();
    // The record a new document starts with: cleared, printing on, range
    // rows 0 to 1, then the stored settings.
    static PrintOptionData initial();

    QString printerName() const { return nameText(PrinterName); }
    QString driverName() const { return nameText(DriverName); }
    void setPrinterName(const QString &name) { setNameText(PrinterName, name); }
    void setDriverName(const QString &name) { setNameText(DriverName, name); }
    // The range of records a print takes: DbPrintMode, but Print current
    // while no record is ticked and the choice is Print selected (the
    // options could not offer it); the choice itself stays as it is.
    int printedRange() const { return DbPrintMode == 2 && NoCheckedRows ? 0 : DbPrintMode; }
    // Energy n (1-10).
    int &energy(int n);
    int energy(int n) const { return const_cast<PrintOptionData *>(this)->energy(n); }

    static QString nameText(const char16_t (&name)[NameUnits]);
    // Cuts to 255 units and terminates.
    static void setNameText(char16_t (&name)[NameUnits], const QString &text);
};

// The stored value under a key of a group path, or the default when absent.
QVariant groupSettingValue(const QString &group, const QString &key, const QVariant &defaultValue);

// Reads the stored print settings into job (a null job does nothing); a
// stored printer name "DefaultValue" stands for none and leaves the name.
void loadPrintSettings(PrintOptionData *job);
// Writes the job's stored fields, in the settings' order.
void savePrintSettings(const PrintOptionData &job);
