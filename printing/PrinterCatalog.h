#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// What the program knows of the maker's card printers: the supported driver
// names, the ribbon types and their panels, and the card entry, exit and
// reject positions of each printer type with the codes of the configuration
// block.
namespace PrinterCatalog {

// Driver names, in the order they are compared (exact, case-sensitive).
const QStringList &supportedDrivers();

struct Entry
{
    const char *text; // English; shown through AppTranslation
    int code;
};

// The ribbon list of a printer: the short list when bit 2 of the
// capabilities is set, else the long one. The index is the ribbon type.
QVector<Entry> ribbonTypes(int printerCaps);
// Ribbon code of a ribbon type; 0 for an index outside the list.
int ribbonCode(int printerCaps, int ribbonType);
// The panels offered for the ribbon shown (its text as the list shows it);
// empty for the single-panel ribbons.
QStringList panelsForRibbon(const QString &shownText);
// The panel list filled in when a printer is chosen.
QStringList defaultPanels(int printerCaps);

struct CardPositions
{
    QVector<Entry> feed;
    int feedOther = 0; // input code of an index outside the feed list
    QVector<Entry> eject;
    int ejectOther = 0;
    QStringList reject;
};
// The lists of a printer type; all empty for a type outside 0-8.
CardPositions cardPositions(int printerType);
// Input and output codes of list indexes; 0 for an unknown type.
int inputCode(int printerType, int feedIndex);
int outputCode(int printerType, int ejectIndex);
// The configuration id that holds the wait for removal at an exit (17, 18
// or 22), or 0 when that exit has none.
int waitConfigId(int printerType, int ejectIndex);
// The exits where the wait-for-removal option is offered.
bool waitOffered(int printerType, int ejectIndex);

} // namespace PrinterCatalog

// Fills the printer and driver names of the installed printers whose driver
// is supported, in the spooler's order, and returns their number; -3012 when
// no printer is installed at all (the lists are then left as they were).
int enumSupportedPrinters(QStringList *printerNames, QStringList *driverNames);
