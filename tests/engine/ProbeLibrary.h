#pragma once
// The scriptable probe engine's test controls, reached through a handle of
// our own on the same shared object the binding loads (the loader hands out
// one instance per file, so both talk to the same state).
#include "TestLibrary.h"

#include <string>

class ProbeLibrary
{
public:
    // name: e.g. "libcorvane_probe_engine.so", found in CORVANE_BIN_DIR.
    explicit ProbeLibrary(const std::string& name = "libcorvane_probe_engine.so") : m_library(name)
    {
        reset = Resolve<void (*)()>("probe_reset");
        setCallerId = Resolve<void (*)(int, const char*)>("probe_set_caller_id");
        setCallInfo = Resolve<void (*)(int, int, const char*)>("probe_set_call_info");
        setCallState = Resolve<void (*)(int, int)>("probe_set_call_state");
        setDataFormat = Resolve<void (*)(int)>("probe_set_data_format");
        queueAudio = Resolve<void (*)(int, const unsigned char*, int)>("probe_queue_audio");
        setEndlessAudio = Resolve<void (*)(int, int)>("probe_set_endless_audio");
        queuedAudio = Resolve<int (*)(int)>("probe_queued_audio");
        fire = Resolve<int (*)(int, int, int)>("probe_fire");
        fireLate = Resolve<int (*)(int, int, int)>("probe_fire_late");
        takeLogText = Resolve<const char* (*)()>("probe_take_log");
        reset();
    }

    static std::string PathOf(const std::string& name) { return TestLibrary::PathOf(name); }

    const std::string& Path() const { return m_library.Path(); }
    std::string TakeLog() { return takeLogText(); }

    void (*reset)() = nullptr;
    void (*setCallerId)(int, const char*) = nullptr;
    void (*setCallInfo)(int, int, const char*) = nullptr;
    void (*setCallState)(int, int) = nullptr;
    void (*setDataFormat)(int) = nullptr;
    void (*queueAudio)(int, const unsigned char*, int) = nullptr;
    void (*setEndlessAudio)(int, int) = nullptr;
    int (*queuedAudio)(int) = nullptr;
    int (*fire)(int, int, int) = nullptr;
    int (*fireLate)(int, int, int) = nullptr;

private:
    template <typename F> F Resolve(const char* symbol) const { return m_library.Resolve<F>(symbol); }

    TestLibrary m_library;
    const char* (*takeLogText)() = nullptr;
};
