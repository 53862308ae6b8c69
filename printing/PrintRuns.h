#pragma once

#include <QString>

class DrawView;
class QWidget;

// The print jobs that run in the program. While a job runs, the document it
// prints, its printer, the card inside the printer and the card reader at
// the printer's stations are the job's: what the operator does that would
// change or use them is refused, and told why, by the checks here, whatever
// path reaches it (a ribbon command, a dialog's button).
class PrintRuns
{
public:
    // Whether a job runs: one of this document, or (null) any job at all.
    static bool running(const DrawView *document = nullptr);

    // A change of a document (its binding, ...): refused while the document
    // prints. True when refused; the operator has been told why.
    static bool refuseChange(QWidget *parent, const DrawView *document);
    // A use of the card reader or of a printer outside the jobs (a chip
    // dialog's write or read, a card moved or ejected, the reader's test
    // calls): refused while any job runs, whose card may be at the reader.
    // True when refused; the operator has been told why.
    static bool refuseDeviceUse(QWidget *parent);
    // Settings a job depends on (the reader port, ...) saved while jobs
    // run: each running job goes on with those it began with, and the next
    // job takes the new ones. While a job runs, the operator is told so.
    static void noteSettingsSaved(QWidget *parent);

    // One job per printer: the job holding a printer (null: none), a job
    // taking its printer when it starts, and letting go of every printer
    // it holds when it ends.
    static const void *holder(const QString &printer);
    static void claim(const QString &printer, const void *job);
    static void release(const void *job);
};
