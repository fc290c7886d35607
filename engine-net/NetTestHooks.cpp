// The test hooks: thin forwards to the one network engine.
#include "NetTestHooks.h"

#include "CNetEngine.h"

namespace
{
CNetEngine& Device()
{
    return CNetEngine::Instance();
}
} // namespace

extern "C"
{
    int corvane_net_wait_idle(int timeoutMs)
    {
        return Device().WaitIdle(timeoutMs);
    }

    long corvane_net_packets(void)
    {
        return Device().Packets();
    }

    void corvane_net_losses(long* received, long* kernel, long* engine)
    {
        long r = 0, k = 0, e = 0;
        Device().Losses(r, k, e);
        if (received)
            *received = r;
        if (kernel)
            *kernel = k;
        if (engine)
            *engine = e;
    }

    int corvane_net_callback_count(void)
    {
        return Device().CallbackCount();
    }
}
