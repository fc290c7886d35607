/*
 * Turns libpulse's asynchronous answers into bounded, blocking calls over one threaded main loop
 * and one context. A caller locks the object, gets a ready context from Context(), starts a
 * request and hands the operation to Complete(). Callbacks on the loop's thread store their
 * results and call Signal(), which wakes WaitFor() to test its condition again. The loop's lock
 * guards the context and the results, while two smaller mutexes cover the wake-up count and the
 * loop's creation and release.
 */
#include "platform/audio/CPulseConnection.h"

#include <memory>

namespace
{

constexpr const char* kApplicationName = "Corvane Setup Wizard";

// True once waiting longer is pointless: the context is ready, or it is in a state outside
// connecting, authorizing, setting its name and ready, such as failed or terminated.
bool Settled(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

// A task for the loop thread and whether it ran; shared with the waiter,
// which may have given up by the time it runs.
struct LoopTask
{
    CPulseConnection* connection;
    std::function<void()> task;
    // Shared ownership keeps the flag valid for whichever side finishes last, the waiter or the
    // task.
    std::shared_ptr<bool> ran;
};

} // namespace

CPulseConnection& CPulseConnection::Instance()
{
    // Never destroyed: Release() ends what it holds, in its own order.
    static CPulseConnection* connection = new CPulseConnection;
    return *connection;
}

// Leaves m_loop null on failure, so the next lock() tries again. The pointer is stored only once
// the thread runs, so a loop that failed to start is not kept.
void CPulseConnection::StartLoop()
{
    std::lock_guard create(m_createLock);
    if (m_loop)
        return;
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    pa_threaded_mainloop_set_name(loop, "sound server");
    if (pa_threaded_mainloop_start(loop) < 0)
    {
        pa_threaded_mainloop_free(loop);
        return;
    }
    m_loop = loop;
}

// Without a loop this locks nothing and still returns, which is why Context() and RunOnLoop() test
// m_loop before they use it.
void CPulseConnection::lock()
{
    StartLoop();
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
}

void CPulseConnection::unlock()
{
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}

bool CPulseConnection::OnLoopThread() const
{
    return m_loop && pa_threaded_mainloop_in_thread(m_loop);
}

void CPulseConnection::Signal()
{
    // The count changes under the mutex the waiters sleep on, so a wake-up cannot slip in between
    // a waiter's test and its sleep.
    std::lock_guard wait(m_waitLock);
    ++m_generation;
    m_changed.notify_all();
}

bool CPulseConnection::WaitFor(std::unique_lock<CPulseConnection>& held, const std::function<bool()>& done)
{
    // One deadline covers all rounds, so frequent signals that leave the condition false cannot
    // stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    for (;;)
    {
        // Checked with the loop's lock held, so no callback runs between the
        // check and taking the generation.
        if (done())
            return true;
        unsigned long seen = 0;
        {
            std::lock_guard wait(m_waitLock);
            seen = m_generation;
        }
        // The loop's thread needs this lock to dispatch the awaited callback. A signal arriving
        // between here and the wait below is not lost: if seen is 7 and the count is 8 by then,
        // the wait ends at once.
        held.unlock();
        bool changed = false;
        {
            std::unique_lock wait(m_waitLock);
            changed = m_changed.wait_until(wait, deadline, [&] { return m_generation != seen; });
        }
        held.lock();
        // The condition may have come true just as time ran out, so it is tested once more with
        // the lock held again.
        if (!changed)
            return done();
    }
}

void CPulseConnection::OnContextState(pa_context*, void* self)
{
    static_cast<CPulseConnection*>(self)->Signal();
}

// Several threads may wait here for the same connecting context. A context whose connect call
// failed stays in m_context, but its state is not a good one, so the next call replaces it.
pa_context* CPulseConnection::Context(std::unique_lock<CPulseConnection>& held)
{
    if (!m_loop)
        return nullptr;
    if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
    {
        // The server went away: its streams have failed, a new connection
        // serves the next ones.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (!m_context)
    {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.brennisk.CorvaneSetupWizard");
        m_context =
            pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), kApplicationName, properties);
        pa_proplist_free(properties);
        if (!m_context)
            return nullptr;
        // Set before connecting, so that no state change goes by without a signal.
        pa_context_set_state_callback(m_context, &OnContextState, this);
        // Never start a server of our own.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return nullptr;
    }
    // The wait gives up the lock, and another thread may replace m_context meanwhile. The local
    // copy reveals that, and comparing the pointers first avoids querying a context that was
    // replaced.
    pa_context* context = m_context;
    WaitFor(held, [&] { return context != m_context || Settled(pa_context_get_state(context)); });
    if (context != m_context || pa_context_get_state(context) != PA_CONTEXT_READY)
        return nullptr;
    return context;
}

void CPulseConnection::OnTask(pa_mainloop_api*, void* data)
{
    std::unique_ptr<LoopTask> task(static_cast<LoopTask*>(data));
    task->task();
    *task->ran = true;
    // Comes after the flag is set, so the woken waiter finds it true. The task object, with all
    // that the task captured, is freed on return.
    task->connection->Signal();
}

// A false result does not withdraw the task: it stays queued and may still run later, so whatever
// it refers to must outlive this call. Calling it on the loop's own thread would block the thread
// that has to run the task.
bool CPulseConnection::RunOnLoop(std::unique_lock<CPulseConnection>& held, std::function<void()> task)
{
    if (!m_loop)
        return false;
    auto ran = std::make_shared<bool>(false);
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(m_loop), &OnTask,
                         new LoopTask{this, std::move(task), ran});
    return WaitFor(held, [&] { return *ran; });
}

// Takes over the caller's reference to the operation and drops it on each path. A null operation
// means the request could not be issued.
bool CPulseConnection::Complete(std::unique_lock<CPulseConnection>& held, pa_operation* operation)
{
    if (!operation)
        return false;
    const bool done =
        WaitFor(held, [&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // An operation also stops running when it is cancelled, for instance because the connection
    // broke, so leaving the running state alone does not count as success.
    const bool succeeded = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    // A late answer must not reach a caller that has gone.
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return succeeded;
}

bool CPulseConnection::Sinks(std::vector<Sink>& sinks)
{
    // Lives on this stack frame while the callback writes through it, which works because
    // Complete() does not return with the operation still active.
    struct Listing
    {
        CPulseConnection* connection;
        std::vector<Sink>* sinks;
    } listing{this, &sinks};
    sinks.clear();
    std::unique_lock held(*this);
    pa_context* context = Context(held);
    if (!context)
        return false;
    auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* data)
    {
        auto* listing = static_cast<Listing*>(data);
        // The callback runs once per output with eol at 0, then a last time with a nonzero eol and
        // no output to read.
        if (eol == 0 && info)
        {
            Sink sink;
            sink.name = info->name ? info->name : "";
            sink.description = info->description ? info->description : "";
            // The first key with a non-empty value wins: an empty device.product.name falls
            // through to alsa.card_name, and with neither the product stays empty.
            for (const char* key : {"device.product.name", "alsa.card_name"})
            {
                const char* value = pa_proplist_gets(info->proplist, key);
                if (value && *value)
                {
                    sink.product = value;
                    break;
                }
            }
            listing->sinks->push_back(std::move(sink));
        }
        listing->connection->Signal();
    };
    return Complete(held, pa_context_get_sink_info_list(context, onSink, &listing));
}

// An empty result stands both for a server that has no default output and for one that could not
// be asked.
std::string CPulseConnection::DefaultSinkName()
{
    struct Query
    {
        CPulseConnection* connection;
        std::string name;
    } query{this, {}};
    std::unique_lock held(*this);
    pa_context* context = Context(held);
    if (!context)
        return {};
    auto onInfo = [](pa_context*, const pa_server_info* info, void* data)
    {
        auto* query = static_cast<Query*>(data);
        if (info && info->default_sink_name)
            query->name = info->default_sink_name;
        query->connection->Signal();
    };
    if (!Complete(held, pa_context_get_server_info(context, onInfo, &query)))
        return {};
    return query.name;
}

// Holds m_createLock to the end so that no new loop is started midway. A later lock() may start a
// fresh one.
void CPulseConnection::Release()
{
    std::lock_guard create(m_createLock);
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (m_context)
    {
        // Disconnecting changes the context's state, which would otherwise call back into this
        // object.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
    }
    // Must be released before the stop below, because the loop's thread needs the lock to finish
    // and the join would otherwise never end.
    pa_threaded_mainloop_unlock(m_loop);
    // Joins the loop's thread: nothing dispatches any more.
    pa_threaded_mainloop_stop(m_loop);
    if (m_context)
        pa_context_unref(m_context);
    m_context = nullptr;
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}
