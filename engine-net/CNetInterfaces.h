#pragma once
#include <string>
#include <vector>

// The network interfaces libpcap can open, as the welcome page lists them,
// and the link status word of one of them. Stateless; any thread.
class CNetInterfaces
{
public:
    struct Interface
    {
        std::string name;
        std::string description;
        bool loopback = false;
        bool up = false;
    };

    // Real network interfaces (those the kernel lists in /sys/class/net), loopback last.
    static std::vector<Interface> List();
    // The interface to capture on when none is configured: the first that is up and not loopback.
    static std::string Default();
    // Bits 0 to 7 of the link status word: bit 0 carrier, bits 1-2 speed (10M, 100M, 1G, 10G).
    static int LinkWord(const std::string& name);
};
