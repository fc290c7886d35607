#pragma once
// The substitute engine's test hooks (see README.md), exported beside the
// engine entry points.
#include "MultiDnR.h"

extern "C"
{
    MULTIDNR_API int corvane_sim_load_scenario(const char* text);
    MULTIDNR_API void corvane_sim_release(void);
    MULTIDNR_API int corvane_sim_wait_step(int step, int timeoutMs);
    MULTIDNR_API int corvane_sim_steps_done(void);
    MULTIDNR_API int corvane_sim_scenario_error_line(void);
    MULTIDNR_API int corvane_sim_callback_count(void);
    // The settings calls made since the last clear, one a line:
    // "<ms> <entry point> <port> <arguments>"; returns the full length.
    MULTIDNR_API int corvane_sim_calls(char* buffer, int size);
    MULTIDNR_API void corvane_sim_clear_calls(void);
}
