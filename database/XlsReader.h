#pragma once

#include "database/TableData.h"
#include "database/WaitNotice.h"
#include "database/XlsFile.h"

#include <QString>
#include <QStringList>

class RowProgress;

// Reads a BIFF workbook (.xls): the sheet names in workbook order and one
// sheet's cells with their types, the first row holding the column names.
// The file is read by a helper process of the program folder (XlsFile), so
// a malformed workbook can fail the read but never harm the program; its
// answer is taken in as it comes (a sheet's rows go on to their sink one
// by one).
//
// The wait for the helper never holds the window: while it runs, the
// program goes on drawing. A helper that says nothing (neither rows nor
// its marks of progress) for Waits::tellAfterMs waits on its file (a share
// or a drive that does not answer): the operator is told so in a dialog
// that offers to cancel, and the wait ends after Waits::giveUpAfterMs of
// silence. Such a refusal says so (unanswered), and while an AnswerScope
// lives the same file, unchanged, is not asked again: it is refused at
// once with the same reason.
class XlsReader
{
public:
    static bool sheetNames(const QString &path, QStringList *names, QString *error = nullptr,
                           bool *unanswered = nullptr);
    // With rows of 0 or more, the header and that many rows only. With a
    // sink, the rows go to it as they come (table keeps the header). With
    // a progress, each answer that comes steps it; a step that is
    // cancelled ends the helper: false, without a reason (and the file is
    // no file that did not answer).
    static bool readSheet(const QString &path, const QString &sheet, TableData *table, QString *error = nullptr,
                          int rows = -1, TableData::RowSink *sink = nullptr, bool *unanswered = nullptr,
                          RowProgress *progress = nullptr);

    // Whether the helper's reply is a success; a failure is one whatever
    // its text says, and one without a text gets a reason that names the
    // file and what was refused (the sheet names, or the sheet).
    static bool outcome(const XlsFile::Reply &reply, const QString &path, const QString &sheet, QString *error);

    // The helper's path.
    static QString helperPath();
    // The helper processes started since the program started.
    static int runCount();

    // In milliseconds of silence (see WaitNotice::Waits).
    using Waits = WaitNotice::Waits;
    static Waits waits();
    static void setWaits(const Waits &waits);
    // Back to the waits the program starts with.
    static void resetWaits();

    // One operation of the operator (a wizard's run with the binding it
    // makes, a binding opened again): within it, a workbook whose helper
    // did not answer, or whose wait was cancelled, is told once. Scopes
    // nest; what they remember goes with the outermost.
    class AnswerScope
    {
    public:
        AnswerScope();
        ~AnswerScope();
        AnswerScope(const AnswerScope &) = delete;
        AnswerScope &operator=(const AnswerScope &) = delete;
    };
};
