#pragma once

#include "database/RowProgress.h"

// Counts the steps of work over rows, and cancels it at the chosen step
// (0: never) and at every step after; and the steps that told more done
// than the work's known total, or less than none.
class CountingProgress : public RowProgress
{
public:
    bool step(qint64 done, qint64 total) override
    {
        ++steps;
        if (done < 0 || (total >= 0 && done > total))
            ++outOfRange;
        lastDone = done;
        lastTotal = total;
        return cancelAt == 0 || steps < cancelAt;
    }
    void finish() override { ++finished; }
    void reset(int cancelAtStep)
    {
        steps = 0;
        finished = 0;
        outOfRange = 0;
        cancelAt = cancelAtStep;
    }

    int cancelAt = 0;
    int steps = 0;
    int finished = 0;
    int outOfRange = 0;
    qint64 lastDone = -1;
    qint64 lastTotal = -2;
};
