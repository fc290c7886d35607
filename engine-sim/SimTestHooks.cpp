// The test hooks: thin forwards to the one simulated device and its call log.
#include "SimTestHooks.h"

#include "CSimCallLog.h"
#include "CSimDevice.h"

#include <cstdio>

namespace
{
CSimDevice& Device()
{
    return CSimDevice::Instance();
}
} // namespace

// C linkage keeps the exported names unmangled, so that they can be looked up by name.
extern "C"
{
    int corvane_sim_load_scenario(const char* text)
    {
        return Device().LoadScenario(text);
    }

    void corvane_sim_release(void)
    {
        Device().Release();
    }

    int corvane_sim_wait_step(int step, int timeoutMs)
    {
        return Device().WaitStep(step, timeoutMs);
    }

    int corvane_sim_steps_done(void)
    {
        return Device().StepsDone();
    }

    int corvane_sim_scenario_error_line(void)
    {
        return Device().ScenarioErrorLine();
    }

    int corvane_sim_callback_count(void)
    {
        return Device().CallbackCount();
    }

    int corvane_sim_calls(char* buffer, int size)
    {
        // Fetched once, so the returned length belongs to the same text that is written.
        const std::string text = CSimCallLog::Instance().Text();
        // snprintf writes at most size - 1 characters and a closing NUL: with size 8, a text of 12
        // characters gives 7 of them and the return value 12. With a null buffer or a size of 0
        // the call only reports the length.
        if (buffer && size > 0)
            std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
        return static_cast<int>(text.size());
    }

    void corvane_sim_clear_calls(void)
    {
        CSimCallLog::Instance().Clear();
    }
}
