#pragma once
// The substitute engine's test hooks, through a handle of our own on the same
// library file the wrapper loads.
#include "ProbeLibrary.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

class SimulatorHooks
{
public:
    SimulatorHooks() : m_path(ProbeLibrary::PathOf("libMultiDnR.so"))
    {
        m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error("cannot load " + m_path);
        loadScenario = Resolve<int (*)(const char*)>("corvane_sim_load_scenario");
        release = Resolve<void (*)()>("corvane_sim_release");
        stepsDone = Resolve<int (*)()>("corvane_sim_steps_done");
        callbackCount = Resolve<int (*)()>("corvane_sim_callback_count");
    }
    ~SimulatorHooks()
    {
        loadScenario(nullptr);
        ::dlclose(m_handle);
    }
    SimulatorHooks(const SimulatorHooks&) = delete;
    SimulatorHooks& operator=(const SimulatorHooks&) = delete;

    int (*loadScenario)(const char*) = nullptr;
    void (*release)() = nullptr;
    int (*stepsDone)() = nullptr;
    int (*callbackCount)() = nullptr;

private:
    template <typename F> F Resolve(const char* symbol)
    {
        void* address = ::dlsym(m_handle, symbol);
        if (!address)
            throw std::runtime_error(std::string("missing ") + symbol);
        return reinterpret_cast<F>(address);
    }

    std::string m_path;
    void* m_handle = nullptr;
};
