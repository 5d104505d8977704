#pragma once
// Waits until the session workers of a window have run what they were asked for and their answers
// have reached the window (answers that ask for more work are followed too).
#include "Client/SessionWorker.h"
#include "Toolkit/WaitFor.h"

#include <QObject>

inline void settle(QObject* owner, int rounds = 6)
{
    for (int i = 0; i < rounds; ++i) {
        for (CSessionWorker* worker : owner->findChildren<CSessionWorker*>())
            worker->waitForIdle(10000);
        spinFor(5);
    }
}
