#pragma once
// The substitute engine library of the build folder, with its test hooks.

#include "EngineLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class SimLibrary : public EngineLibrary
{
public:
    // In CORVANE_BIN_DIR, else next to the test program (both are in <build>/bin).
    static std::string Path()
    {
        const char* bin = std::getenv("CORVANE_BIN_DIR");
        if (bin && *bin)
            return std::string(bin) + "/libMultiDnR.so";
        std::error_code ignored;
        return (std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "libMultiDnR.so")
            .string();
    }

    // Loaded once per process and kept, as the hooks' scenario lives in it.
    static SimLibrary& Get()
    {
        static SimLibrary library;
        return library;
    }

    int (*LoadScenario)(const char*);
    void (*Release)();
    int (*WaitStep)(int, int);
    int (*StepsDone)();
    int (*ErrorLine)();
    int (*CallbackCount)();

private:
    SimLibrary() : EngineLibrary(Path(), "the engine library")
    {
        Resolve(LoadScenario, "corvane_sim_load_scenario");
        Resolve(Release, "corvane_sim_release");
        Resolve(WaitStep, "corvane_sim_wait_step");
        Resolve(StepsDone, "corvane_sim_steps_done");
        Resolve(ErrorLine, "corvane_sim_scenario_error_line");
        Resolve(CallbackCount, "corvane_sim_callback_count");
    }
};
