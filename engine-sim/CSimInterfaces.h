#pragma once
#include <string>
#include <vector>

// The machine's network interfaces, as the engine offers them for capture.
class CSimInterfaces
{
public:
    struct Interface
    {
        std::string name;
        std::string description;
    };

    // In the system's order, loopback interfaces last.
    static std::vector<Interface> List();
};
