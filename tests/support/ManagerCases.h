#pragma once

#include "SignalSequence.h"

#include <QtTest>

#include <functional>

// One row of a manager table: prepare a new property "p", act, then compare
// the signals of the action and the stored state.
template<class Manager>
struct Case
{
    const char *name;
    std::function<void(Manager &, QtProperty *)> prepare;
    std::function<void(Manager &, QtProperty *)> act;
    QStringList signals_;
    std::function<void(Manager &, QtProperty *)> check;
};

// Runs the rows, each with a manager of its own; stops at the first failure.
template<class Manager>
void runCases(const QList<Case<Manager>> &cases)
{
    for (const Case<Manager> &c : cases) {
        Manager manager;
        QtProperty *p = manager.addProperty("p");
        if (c.prepare)
            c.prepare(manager, p);
        SignalSequence sequence(&manager);
        c.act(manager, p);
        const QStringList got = sequence.take();
        if (got != c.signals_) {
            QFAIL(qPrintable(QString("%1: signals %2, expected %3")
                                 .arg(c.name, got.join(" "), c.signals_.join(" "))));
        }
        if (c.check)
            c.check(manager, p);
        if (QTest::currentTestFailed()) {
            qWarning("in case %s", c.name);
            return;
        }
    }
}
