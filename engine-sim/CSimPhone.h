#pragma once
#include "CSimFrame.h"

#include <cstdint>
#include <string>

class CSimPort;

// An IP phone as the capture sees it, derived from the call information of
// its port, and the PBX it talks to.
class CSimPhone
{
public:
    // False when the port has no usable phone address (item 7).
    static bool FromPort(const CSimPort& port, CSimPhone& phone);

    int port = 0;
    CSimFrame::Host host;
    CSimFrame::Host pbx;
    std::uint16_t sipPort = 5060;
    std::uint16_t rtpPort = 0;
    std::uint16_t pbxRtpPort = 0;
    int vlan = 0;        // 0: untagged
    std::string address; // as reported, for the log
    std::string uri;
    std::string encoding;
    std::string dialled;
    int payloadType = 0;
    std::string payloadName;
    int payloadBytes = 160; // per 20 ms

    std::string HostText() const;
    std::string PbxText() const;
    // "[v6]:port" or "v4:port" of the PBX's signalling.
    std::string PbxAddress() const;

private:
    static bool ParseAddress(const std::string& text, CSimFrame::Host& host, std::uint16_t& port);
    static bool ParseMac(const std::string& text, std::array<std::uint8_t, 6>& mac);
    void ChooseCodec();
};
