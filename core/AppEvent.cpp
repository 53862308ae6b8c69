/*
 * Creates the hub on the first call; later calls return it from the acquire load alone. The mutex
 * and second check keep two first callers from making two hubs.
 */
#include "core/AppEvent.h"

#include <QAtomicPointer>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex s_mutex;
QAtomicPointer<AppEvent> s_instance;
} // namespace

AppEvent *AppEvent::instance()
{
    if (AppEvent *hub = s_instance.loadAcquire())
        return hub;
    QMutexLocker lock(&s_mutex);
    if (!s_instance.loadRelaxed())
        s_instance.storeRelease(new AppEvent);
    return s_instance.loadRelaxed();
}
