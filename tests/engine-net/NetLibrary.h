#pragma once
// The network engine library, <build>/engine-net/libMultiDnR.so, with its
// test hooks. Loaded once per process and kept.

#include "EngineLibrary.h"

#include <string>

class NetLibrary : public EngineLibrary
{
public:
    static std::string Folder() { return CORVANE_NET_ENGINE_DIR; }

    static NetLibrary& Get()
    {
        static NetLibrary library;
        return library;
    }

    int (*WaitIdle)(int);
    long (*Packets)();
    void (*Losses)(long*, long*, long*);
    int (*CallbackCount)();

private:
    NetLibrary() : EngineLibrary(Folder() + "/libMultiDnR.so", "the network engine")
    {
        Resolve(WaitIdle, "corvane_net_wait_idle");
        Resolve(Packets, "corvane_net_packets");
        Resolve(Losses, "corvane_net_losses");
        Resolve(CallbackCount, "corvane_net_callback_count");
    }
};
