#include "CNetDatagram.h"

#include <arpa/inet.h>

std::string CNetAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(v6 ? AF_INET6 : AF_INET, bytes, text, sizeof text))
        return std::string();
    return text;
}

std::string CNetAddress::TextWithPort(int port) const
{
    return v6 ? "[" + Text() + "]:" + std::to_string(port) : Text() + ":" + std::to_string(port);
}
