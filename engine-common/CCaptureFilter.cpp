#include "CCaptureFilter.h"

std::string CCaptureFilter::Name(int filter)
{
    switch (filter)
    {
    case kFilterUdp:
        return "UDP only (1)";
    case kFilterTcp:
        return "TCP only (2)";
    case kFilterUdpTcp:
        return "UDP and TCP (3)";
    default:
        return "everything (255)";
    }
}

int CCaptureFilter::Chosen(int command, const char* argument)
{
    if (command == 0)
        return kFilterAll;
    if (command != 1 || !argument)
        return -1;
    for (int value : {kFilterUdp, kFilterTcp, kFilterUdpTcp, kFilterAll})
    {
        if (std::to_string(value) == argument)
            return value;
    }
    return -1;
}
