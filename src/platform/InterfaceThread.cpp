/*
 * Runs a callable on the thread that owns the Qt application object and blocks the caller until it
 * has finished; other threads post it to that thread's event queue and wait on a future.
 */
#include "platform/InterfaceThread.h"

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <memory>

bool CallOnInterfaceThread(const std::function<void()>& call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    if (QThread::currentThread() == application->thread())
    {
        call();
        return true;
    }
    // A call that Qt drops unrun releases the promise, which wakes the
    // caller as well.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        application,
        [call, done]
        {
            call();
            done->set_value();
        },
        Qt::QueuedConnection);
    // The queued lambda must hold the only reference; otherwise dropping it unrun would not break
    // the promise and get() would wait forever.
    done.reset();
    try
    {
        finished.get();
        return true;
    }
    catch (const std::future_error&)
    {
        return false;
    }
}
