#pragma once
// The network engine's test hooks, exported beside the engine entry points.
#include "MultiDnR.h"

extern "C"
{
    // Waits until a capture file has been read to its end (or the capture
    // ended) and every queued event was delivered; 1 then, 0 after the timeout.
    MULTIDNR_API int corvane_net_wait_idle(int timeoutMs);
    // Packets read since MP_Open.
    MULTIDNR_API long corvane_net_packets(void);
    // The kernel capture's packets (its drops included), its drops and the
    // engine's (a full ring), as far as the helper told them.
    MULTIDNR_API void corvane_net_losses(long* received, long* kernel, long* engine);
    // Callbacks made since MP_Open.
    MULTIDNR_API int corvane_net_callback_count(void);
}
