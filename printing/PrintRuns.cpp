/*
 * Holds the process-wide register of printers claimed by print jobs, keyed by printer name with
 * one holder each. It also holds the checks that refuse a document change or device use with a
 * warning box. With no document given, running reports a job from claim until release.
 */
#include "printing/PrintRuns.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "editor/DrawView.h"

#include <QHash>

namespace {

// The printers in use by a job, one job per printer across documents.
QHash<QString, const void *> &busyPrinters()
{
    static QHash<QString, const void *> printers;
    return printers;
}

// What the operator asked for is refused while printing: the one box.
bool refuse(QWidget *parent, const char *why)
{
    UiPrompt::warning(parent, tr_("Print Warning"), tr_(why));
    // Always true, so each refuse... check can return it directly as its answer.
    return true;
}

} // namespace

bool PrintRuns::running(const DrawView *document)
{
    if (document)
        return document->m_bPrinting;
    // Without a document, any claimed printer counts as a running job; no document flag is read.
    return !busyPrinters().isEmpty();
}

bool PrintRuns::refuseChange(QWidget *parent, const DrawView *document)
{
    // A null document, or one not printing, is never refused and no box is shown.
    if (!document || !running(document))
        return false;
    return refuse(parent, QT_TR_NOOP("Printing is in progress. Do not modify this document."));
}

bool PrintRuns::refuseDeviceUse(QWidget *parent)
{
    // Device use is refused while any printer is claimed, whichever document's job holds it.
    if (!running())
        return false;
    return refuse(parent, QT_TR_NOOP("Printing is in progress. The card reader and the card in the printer are "
                                     "the print job's until it ends: nothing is read, written or moved now."));
}

void PrintRuns::noteSettingsSaved(QWidget *parent)
{
    if (!running())
        return;
    UiPrompt::information(parent, tr_("Print"),
                          tr_("The settings are saved. The print job in progress goes on with the settings it "
                              "began with; the next print job uses the new ones."));
}

const void *PrintRuns::holder(const QString &printer)
{
    // An unclaimed printer gives the hash's default, a null holder.
    return busyPrinters().value(printer);
}

void PrintRuns::claim(const QString &printer, const void *job)
{
    // insert replaces any earlier holder of the same printer name.
    busyPrinters().insert(printer, job);
}

void PrintRuns::release(const void *job)
{
    // A job may hold several printers; erase returns the next entry, so the scan goes on without
    // skipping one.
    for (auto it = busyPrinters().begin(); it != busyPrinters().end();) {
        if (it.value() == job)
            it = busyPrinters().erase(it);
        else
            ++it;
    }
}
