#include "CNetInterfaces.h"

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <system_error>

namespace
{
bool ValidName(const std::string& name)
{
    return !name.empty() && name.size() < 16 && name.find('/') == std::string::npos && name != "." &&
           name != "..";
}

long ReadNumber(const std::filesystem::path& path, long fallback)
{
    std::ifstream file(path);
    long value = fallback;
    if (!(file >> value))
        return fallback;
    return value;
}
} // namespace

std::vector<CNetInterfaces::Interface> CNetInterfaces::List()
{
    std::vector<Interface> result;
    pcap_if_t* devices = nullptr;
    char error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_findalldevs(&devices, error) != 0)
        return result;
    for (pcap_if_t* device = devices; device; device = device->next)
    {
        const std::string name = device->name ? device->name : "";
        std::error_code ignored;
        if (!ValidName(name) ||
            !std::filesystem::exists(std::filesystem::path("/sys/class/net") / name, ignored))
            continue; // pseudo devices: any, nflog, usbmon, dbus ...
        Interface found;
        found.name = name;
        found.loopback = device->flags & PCAP_IF_LOOPBACK;
        found.up = device->flags & PCAP_IF_UP;
        std::string addresses;
        for (pcap_addr_t* address = device->addresses; address; address = address->next)
        {
            if (!address->addr || addresses.size() > 150)
                continue;
            char text[INET6_ADDRSTRLEN] = {};
            const sa_family_t family = address->addr->sa_family;
            const void* bytes = nullptr;
            if (family == AF_INET)
                bytes = &reinterpret_cast<const sockaddr_in*>(address->addr)->sin_addr;
            else if (family == AF_INET6)
                bytes = &reinterpret_cast<const sockaddr_in6*>(address->addr)->sin6_addr;
            if (bytes && inet_ntop(family, bytes, text, sizeof text))
                addresses += (addresses.empty() ? "" : ", ") + std::string(text);
        }
        found.description = name;
        if (device->description && *device->description)
            found.description += std::string(" ") + device->description;
        found.description += " (" + (addresses.empty() ? std::string("no address") : addresses) + ")";
        if (found.loopback)
            found.description += ", loopback";
        if (device->flags & PCAP_IF_WIRELESS)
            found.description += ", wireless";
        if (!found.up)
            found.description += ", down";
        if (found.description.size() > 259)
            found.description.resize(259);
        result.push_back(found);
    }
    pcap_freealldevs(devices);
    std::stable_partition(result.begin(), result.end(), [](const Interface& i) { return !i.loopback; });
    return result;
}

std::string CNetInterfaces::Default()
{
    for (const Interface& each : List())
    {
        if (each.up && !each.loopback)
            return each.name;
    }
    return std::string();
}

int CNetInterfaces::LinkWord(const std::string& name)
{
    if (!ValidName(name))
        return 0;
    const std::filesystem::path sys = std::filesystem::path("/sys/class/net") / name;
    if (ReadNumber(sys / "carrier", 0) != 1)
        return 0;
    const long speed = ReadNumber(sys / "speed", -1);
    int code = 1; // unknown speed (virtual links): 100 Mbit/s
    if (speed >= 10000)
        code = 3;
    else if (speed >= 1000)
        code = 2;
    else if (speed >= 100)
        code = 1;
    else if (speed > 0)
        code = 0;
    return 1 | code << 1;
}
