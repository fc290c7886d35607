#pragma once
// The substitute engine's test hooks, through a handle of our own on the same
// library file the wrapper loads.
#include "TestLibrary.h"

class SimulatorHooks
{
public:
    SimulatorHooks() : m_library("libMultiDnR.so")
    {
        loadScenario = Resolve<int (*)(const char*)>("corvane_sim_load_scenario");
        release = Resolve<void (*)()>("corvane_sim_release");
        stepsDone = Resolve<int (*)()>("corvane_sim_steps_done");
        callbackCount = Resolve<int (*)()>("corvane_sim_callback_count");
    }
    ~SimulatorHooks() { loadScenario(nullptr); }
    SimulatorHooks(const SimulatorHooks&) = delete;
    SimulatorHooks& operator=(const SimulatorHooks&) = delete;

    int (*loadScenario)(const char*) = nullptr;
    void (*release)() = nullptr;
    int (*stepsDone)() = nullptr;
    int (*callbackCount)() = nullptr;

private:
    template <typename F> F Resolve(const char* symbol) const { return m_library.Resolve<F>(symbol); }

    TestLibrary m_library;
};
