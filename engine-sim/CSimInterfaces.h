#pragma once
#include "CEngineDevice.h"

#include <vector>

// The machine's network interfaces, as the engine offers them for capture.
class CSimInterfaces
{
public:
    using Interface = CEngineDevice::Interface;

    // In the system's order, loopback interfaces last.
    static std::vector<Interface> List();
};
