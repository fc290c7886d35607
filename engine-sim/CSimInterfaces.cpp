/*
 * Lists the machine's network interfaces with a readable description for each. List merges the
 * system's per-address entries into one record per name, moves loopback to the end and lets Kind
 * word the type from the loopback flag and /sys/class/net. If the system query fails, the list is
 * empty.
 */
#include "CSimInterfaces.h"

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <system_error>

namespace
{
struct Found
{
    std::string name;
    bool loopback = false;
    std::string ipv4;
    std::string ipv6;
};

std::string Kind(const Found& found)
{
    if (found.loopback)
        return "Loopback interface";
    std::error_code ignored;
    const std::filesystem::path sys = std::filesystem::path("/sys/class/net") / found.name;
    // Checked before the type, since wireless interfaces usually report type 1 as well. The error
    // code keeps exists from throwing.
    if (std::filesystem::exists(sys / "wireless", ignored))
        return "Wireless adapter";
    std::ifstream typeFile(sys / "type");
    int type = 0;
    // An unreadable file fails the extraction and falls through to the generic wording.
    if (typeFile >> type && type == 1)
        return "Ethernet adapter";
    return "Network interface";
}
} // namespace

std::vector<CSimInterfaces::Interface> CSimInterfaces::List()
{
    std::vector<Found> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0)
    {
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
        {
            if (!entry->ifa_name)
                continue;
            // The system gives a separate entry for each address of an interface, so entries are
            // merged by name.
            auto it = std::find_if(found.begin(), found.end(),
                                   [&](const Found& f) { return f.name == entry->ifa_name; });
            if (it == found.end())
            {
                Found added;
                added.name = entry->ifa_name;
                found.push_back(added);
                it = found.end() - 1;
            }
            if (entry->ifa_flags & IFF_LOOPBACK)
                it->loopback = true;
            // An interface without an address has been recorded by now, so it still gets listed.
            if (!entry->ifa_addr)
                continue;
            char text[INET6_ADDRSTRLEN] = {};
            // The first address of each family wins; later ones are ignored.
            if (entry->ifa_addr->sa_family == AF_INET && it->ipv4.empty())
            {
                const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
                if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
                    it->ipv4 = text;
            }
            else if (entry->ifa_addr->sa_family == AF_INET6 && it->ipv6.empty())
            {
                const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
                if (inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text))
                    it->ipv6 = text;
            }
        }
        freeifaddrs(list);
    }
    // Stable, so the system's order survives within both groups.
    std::stable_partition(found.begin(), found.end(), [](const Found& f) { return !f.loopback; });

    std::vector<Interface> result;
    for (const Found& f : found)
    {
        const std::string& address = !f.ipv4.empty()   ? f.ipv4
                                     : !f.ipv6.empty() ? f.ipv6
                                                       : std::string("no address");
        result.push_back(Interface{f.name, Kind(f) + " " + f.name + " (" + address + ")"});
    }
    return result;
}
