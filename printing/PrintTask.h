#pragma once

#include "printing/PrintCard.h"

class QDate;
class QString;

// The printer steps of the print run. DoProcessOneCard runs on a pool thread
// and works only on its card; the other steps are also used by the GUI
// thread before a card (reading the chip UID) and after an error.
namespace PrintTask {

// Every copy of the card: chip, magnetic stripe, print, data log line.
// 0 when every copy succeeded or the job was stopped, else the first
// failing step's code; control.copiesDone counts the copies completed.
unsigned int DoProcessOneCard(const PrintCard &card, PrintRunControl &control);

// The steps of one copy; the log line collects the printed sides' fields.
unsigned int encodeSmartCard(const PrintCard &card);
unsigned int encodeMagStripe(const PrintCard &card, QString *logLine);
unsigned int SendPrintDataToPrinter(const PrintCard &card, QString *logLine);

// Moves a card that is not printed out of the printer as the block says;
// 0 when no command is due.
unsigned int moveCardOut(const PrintOptionData &job);
// Tells the printer where the card comes in, unless the device presets are used.
void applyCardInputConfig(const PrintOptionData &job);
// Whether the printer reports a card reader (a failed question counts as yes).
bool hasCardReader(const PrintOptionData &job);
// Sends a card spoiled on its way to the reject tray: released from the
// encoder when the printer has a reader (1902), else rejected as a card
// still inside (22). Returns the command's result.
unsigned int rejectCard(const PrintOptionData &job);
// Whether a command that takes a card out left none behind: the card went,
// or there was none.
bool tookCardOut(unsigned int result);

// Appends a whole line to the data log of `day` in the card's folder, or in
// the fallback folder when the program folder cannot take it (it cannot be
// opened, or a write or the close fails, a full disk for instance): the line
// is never cut, a failed write is taken off the file again, and the rest of
// the job's lines go to the fallback folder too.
void appendDataLog(const PrintCard &card, PrintRunControl &control, const QString &line, const QDate &day);

} // namespace PrintTask
