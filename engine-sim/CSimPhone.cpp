/*
 * Turns a port's reported call information into the addresses, ports and codec of a phone and of a
 * made-up PBX beside it. FromPort drives it: ParseAddress must succeed, ParseMac may fail and is
 * then replaced by a generated address, and ChooseCodec runs last on the copied encoding. The text
 * helpers format the stored addresses.
 */
#include "CSimPhone.h"

#include "CSimPort.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>

namespace
{
constexpr int kItemAddress = 7;
constexpr int kItemUri = 8;
constexpr int kItemEncoding = 9;
constexpr int kItemMac = 12;

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string IpText(const CSimFrame::Host& host)
{
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(host.v6 ? AF_INET6 : AF_INET, host.ip.data(), text, sizeof text);
    return text;
}
} // namespace

bool CSimPhone::ParseAddress(const std::string& text, CSimFrame::Host& host, std::uint16_t& port)
{
    // "a.b.c.d:port" or "[v6]:port"; the port is optional.
    std::string address = text;
    std::string portText;
    if (!address.empty() && address.front() == '[')
    {
        const size_t close = address.find(']');
        if (close == std::string::npos)
            return false;
        if (close + 1 < address.size())
        {
            if (address[close + 1] != ':')
                return false;
            portText = address.substr(close + 2);
        }
        address = address.substr(1, close - 1);
    }
    else
    {
        const size_t colon = address.rfind(':');
        // Exactly one colon separates a port; with more, the text is taken as a bare IPv6 address
        // and stays whole.
        if (colon != std::string::npos && address.find(':') == colon)
        {
            portText = address.substr(colon + 1);
            address = address.substr(0, colon);
        }
    }
    // Cleared first, so the 12 bytes behind an IPv4 address are zero.
    host.ip.fill(0);
    if (inet_pton(AF_INET, address.c_str(), host.ip.data()) == 1)
        host.v6 = false;
    else if (inet_pton(AF_INET6, address.c_str(), host.ip.data()) == 1)
        host.v6 = true;
    else
        return false;
    // Stays in force when the port is missing or empty after its colon.
    port = 5060;
    if (!portText.empty())
    {
        unsigned value = 0;
        for (char c : portText)
        {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
            // Checked after each digit, so a long number is refused before it can overflow.
            if (value > 65535)
                return false;
        }
        if (value == 0)
            return false;
        port = static_cast<std::uint16_t>(value);
    }
    return true;
}

bool CSimPhone::ParseMac(const std::string& text, std::array<std::uint8_t, 6>& mac)
{
    unsigned bytes[6] = {};
    // Receives a character left after the sixth byte; sscanf then returns 7 and the text is
    // refused.
    char trailing = 0;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                    &bytes[4], &bytes[5], &trailing) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[static_cast<size_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
    return true;
}

bool CSimPhone::FromPort(const CSimPort& from, CSimPhone& phone)
{
    // Starts from defaults, so nothing of an earlier call remains. On false the phone is left
    // partly filled.
    phone = CSimPhone();
    phone.port = from.number;
    phone.address = from.info[kItemAddress];
    if (!ParseAddress(phone.address, phone.host, phone.sipPort))
        return false;
    // 02 marks a locally administered address, and the port number in the last byte keeps the
    // phones apart: port 3 ends in 03.
    if (!ParseMac(from.info[kItemMac], phone.host.mac))
        phone.host.mac = {0x02, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(from.number)};
    phone.vlan = from.vlan >= 1 && from.vlan <= 4094 ? from.vlan : 0;
    phone.uri = from.info[kItemUri];
    phone.encoding = from.info[kItemEncoding];
    phone.dialled = from.callerId;

    // The PBX: same network, host part 1 (or 254 when the phone itself is 1).
    phone.pbx = phone.host;
    phone.pbx.mac = {0x00, 0x1a, 0x2b, 0x00, 0x00, 0x01};
    if (phone.host.v6)
    {
        // Keeps the upper 64 bits as the network and sets the host part to 1, or to 2 when the
        // phone has that address itself.
        std::fill(phone.pbx.ip.begin() + 8, phone.pbx.ip.end(), 0);
        phone.pbx.ip[15] = 1;
        if (phone.pbx.ip == phone.host.ip)
            phone.pbx.ip[15] = 2;
    }
    else
        phone.pbx.ip[3] = phone.host.ip[3] == 1 ? 254 : 1;

    // Doubling keeps the RTP ports even, with the odd one after each left unused: port 3 gives
    // 16390 and 20006.
    phone.rtpPort = static_cast<std::uint16_t>(16384 + 2 * from.number);
    phone.pbxRtpPort = static_cast<std::uint16_t>(20000 + 2 * from.number);
    if (phone.uri.empty())
        phone.uri = "sip:" + std::to_string(from.number) + "00@" + phone.HostText();
    phone.ChooseCodec();
    return true;
}

void CSimPhone::ChooseCodec()
{
    const std::string name = Upper(encoding);
    payloadBytes = 160;
    // Tested before the plain G711 further down, which would also match G711A and choose PCMU.
    if (name.find("PCMA") != std::string::npos || name.find("ALAW") != std::string::npos ||
        name.find("G711A") != std::string::npos)
    {
        payloadType = 8;
        payloadName = "PCMA";
    }
    else if (name.find("G722") != std::string::npos)
    {
        payloadType = 9;
        payloadName = "G722";
    }
    else if (name.find("G729") != std::string::npos)
    {
        payloadType = 18;
        payloadName = "G729";
        // 20 ms at 8 kbit/s; the other named codecs run at 64 kbit/s and need 160.
        payloadBytes = 20;
    }
    else if (name.empty() || name.find("PCMU") != std::string::npos ||
             name.find("ULAW") != std::string::npos || name.find("G711") != std::string::npos)
    {
        payloadType = 0;
        payloadName = "PCMU";
    }
    else
    {
        // 96 is the first dynamic payload type. Only letters, digits, dashes and dots of an
        // unknown name are kept, so G.726/16 becomes G.72616.
        payloadType = 96;
        payloadName.clear();
        for (char c : encoding)
        {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')
                payloadName += c;
        }
        if (payloadName.empty())
            payloadName = "X-CODEC";
    }
}

std::string CSimPhone::HostText() const
{
    return IpText(host);
}

std::string CSimPhone::PbxText() const
{
    return IpText(pbx);
}

std::string CSimPhone::PbxAddress() const
{
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    return host.v6 ? "[" + PbxText() + "]:5060" : PbxText() + ":5060";
}
