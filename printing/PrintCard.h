#pragma once

#include "printing/PrintOptionData.h"

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// The chip writes of a card: gathered on the GUI thread when the card is
// rendered (with copies of the write lists and the record), run by the print
// worker at the printer's encoding stations. Each returns the reader's code,
// 0 for success. A card without chip work is not moved to the stations.
struct ChipWork
{
    // Run after the card reached the contactless station (command 3).
    std::function<int()> contactless;
    // Run after the card reached the contact station (command 2).
    std::function<int()> contact;
    // What a chip write refused before writing, and why (the entry and the
    // reason), or, for one that stopped after its writes began, what it
    // wrote and did not write and the reader's reason; for the error box,
    // set by the worker.
    std::shared_ptr<QString> refusal = std::make_shared<QString>();
    // The chip write stopped after its writes began: the card, not the
    // record, failed (a reader error), and the refusal tells what it holds.
    std::shared_ptr<bool> stoppedWhileWriting = std::make_shared<bool>(false);
    // Why the record's chip data cannot be written on any card (a value of
    // the wrong length, a column the data source lacks, a lock the entry may
    // not make), found before a card is fed; empty when it can.
    QString problem;

    bool any() const { return bool(contactless) || bool(contact); }
};

// Everything the print worker needs of one card, taken on the GUI thread:
// the job, the rendered panels, the track texts, the chip work and the data
// log fields. The worker touches nothing of the document.
struct PrintCard
{
    enum Image { FrontColor, FrontBlack, FrontOverlay, BackColor, BackBlack, BackOverlay };

    PrintOptionData job;
    std::array<QImage, 6> images; // null where a side is not printed
    int firstCopy = 0;             // the copies [firstCopy, endCopy) of the card
    int endCopy = 0;

    // Magnetic stripe: the back side has a LOCO or HICO stripe.
    bool magneticStripe = false;
    bool highCoercivity = false;
    QString tracks[3];

    ChipWork chip;

    // Print data log.
    bool writeLog = false;
    bool logTimeStamp = true;
    QString logFolder;         // the program folder
    QString logFallbackFolder; // a writable data folder
    QString logFront;          // the fields of the printed sides
    QString logBack;
    QString logMagnetic;       // the back's track fields

    bool encodesMagnetic() const
    {
        return magneticStripe && (!tracks[0].isEmpty() || !tracks[1].isEmpty() || !tracks[2].isEmpty());
    }
};

// The state a running job shares with its worker: the go-on flag, the pause
// and what the worker reports back. The callbacks run on the worker and
// must only post to the GUI thread.
class PrintRunControl
{
public:
    std::atomic<bool> running{false};
    // Copies the current task has completed.
    std::atomic<int> copiesDone{0};
    // The data log goes to the fallback folder for the rest of this job.
    std::atomic<bool> logFellBack{false};
    // A line could not be written to the fallback folder either.
    std::atomic<bool> logLost{false};

    // The time a copy starts at; the system clock unless a test sets one.
    std::function<QDateTime()> clock;
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }

    std::function<void()> copyPrinted;
    // A data log line went whole into the file at path.
    std::function<void(const QString &path)> logFileUsed;
    // The file at path could not take a line (error: why); writtenTo is the
    // file that took it instead, empty when it was lost. Told once per job
    // for the program folder's file and once for the fallback file.
    std::function<void(const QString &path, const QString &error, const QString &writtenTo)> logWriteFailed;

    void setPaused(bool paused);
    bool isPaused();
    // Holds the calling worker while the job is paused.
    void waitWhilePaused();

private:
    QMutex m_pauseMutex;
    QWaitCondition m_pauseCondition;
    bool m_bPause = false;
};
