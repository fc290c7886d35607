/*
 * Builds the texts of the SIP messages for a simulated call and for a phone's registration; it
 * sends nothing and keeps no state. A call starts with NewDialog, and the same Dialog must then go
 * to each message from Invite to ByeOk, so that Call-ID, tags and branch agree. The messages of
 * both sides come from one CSimPhone: in a call the phone stands in From and the PBX in To, for
 * requests and replies alike. WithBody completes each message.
 */
#include "CSimSip.h"

#include "CSimPhone.h"

#include <cstdio>

namespace
{
std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}
} // namespace

CSimSip::Dialog CSimSip::NewDialog(const CSimPhone& phone, unsigned serial)
{
    // The identifiers depend only on port, serial and host, and the unsigned products may wrap.
    // Port 1 with serial 0 gives the seed 9e3779b1, a Call-ID that starts with 9e3779b100000000
    // and the session 436761. Each new call of a phone needs another serial, or it repeats the
    // identifiers of the earlier one.
    const unsigned seed = static_cast<unsigned>(phone.port) * 2654435761u ^ serial * 40503u;
    Dialog dialog;
    dialog.callId = Hex(seed) + Hex(serial) + "@" + phone.HostText();
    dialog.fromTag = Hex(seed ^ 0x5bd1e995u);
    dialog.toTag = Hex(seed ^ 0x1b873593u);
    dialog.branch = "z9hG4bK" + Hex(seed ^ 0xcc9e2d51u);
    dialog.session = seed % 1000000u + 1000u;
    return dialog;
}

std::string CSimSip::HostPart(const CSimPhone& phone, bool pbx)
{
    const std::string host = pbx ? phone.PbxText() : phone.HostText();
    // An IPv6 address needs brackets because a port may follow it, as in [::1]:5060. The phone's
    // address family decides for the PBX too, so both must be of the same one.
    return phone.host.v6 ? "[" + host + "]" : host;
}

std::string CSimSip::User(const CSimPhone& phone)
{
    // From "sip:201@host" the first cut leaves "201@host" and the second "201". If nothing
    // remains, the port number stands in.
    std::string user = phone.uri;
    const size_t colon = user.find(':');
    if (colon != std::string::npos)
        user = user.substr(colon + 1);
    const size_t at = user.find('@');
    if (at != std::string::npos)
        user = user.substr(0, at);
    return user.empty() ? std::to_string(phone.port) : user;
}

std::string CSimSip::Callee(const CSimPhone& phone)
{
    std::string digits;
    for (char c : phone.dialled)
    {
        // Other characters are dropped, so "012-34" becomes 01234. The callee is worked out again
        // for each message, so phone.dialled must not change during a call.
        if ((c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+')
            digits += c;
    }
    return "sip:" + (digits.empty() ? std::string("100") : digits) + "@" + HostPart(phone, true);
}

std::string CSimSip::Sdp(const CSimPhone& phone, bool pbx, unsigned session)
{
    const char* family = phone.host.v6 ? "IP6" : "IP4";
    // SDP takes the bare address, so the brackets that HostPart adds must not appear here.
    const std::string host = pbx ? phone.PbxText() : phone.HostText();
    const int port = pbx ? phone.pbxRtpPort : phone.rtpPort;
    std::string sdp;
    sdp += "v=0\r\n";
    sdp += "o=- " + std::to_string(session) + " " + std::to_string(session) + " IN " + family + " " + host +
           "\r\n";
    sdp += "s=call\r\n";
    sdp += std::string("c=IN ") + family + " " + host + "\r\n";
    sdp += "t=0 0\r\n";
    sdp += "m=audio " + std::to_string(port) + " RTP/AVP " + std::to_string(phone.payloadType) + "\r\n";
    sdp += "a=rtpmap:" + std::to_string(phone.payloadType) + " " + phone.payloadName + "/8000\r\n";
    sdp += "a=ptime:20\r\n";
    sdp += "a=sendrecv\r\n";
    return sdp;
}

std::string CSimSip::Via(const CSimPhone& phone, const Dialog& dialog, const char* transport)
{
    // Replies use this Via with the phone's address as well, because a SIP reply repeats the Via
    // of its request.
    return std::string("Via: SIP/2.0/") + transport + " " + HostPart(phone, false) + ":" +
           std::to_string(phone.sipPort) + ";branch=" + dialog.branch + ";rport\r\n";
}

std::string CSimSip::Headers(const CSimPhone& phone, const Dialog& dialog, bool withToTag, unsigned cseq,
                             const char* method)
{
    std::string head;
    head += Via(phone, dialog, "UDP");
    head += "From: <" + phone.uri + ">;tag=" + dialog.fromTag + "\r\n";
    head += "To: <" + Callee(phone) + ">" + (withToTag ? ";tag=" + dialog.toTag : std::string()) + "\r\n";
    head += "Call-ID: " + dialog.callId + "\r\n";
    head += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
    return head;
}

std::string CSimSip::WithBody(std::string head, const std::string& body)
{
    if (!body.empty())
        head += "Content-Type: application/sdp\r\n";
    // The empty line ends the headers, so a header appended after this call would land in the
    // body.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return head + body;
}

std::string CSimSip::Invite(const CSimPhone& phone, const Dialog& dialog)
{
    std::string head = "INVITE " + Callee(phone) + " SIP/2.0\r\n";
    head += Via(phone, dialog, "UDP");
    head += "Max-Forwards: 70\r\n";
    head += "From: <" + phone.uri + ">;tag=" + dialog.fromTag + "\r\n";
    head += "To: <" + Callee(phone) + ">\r\n";
    head += "Call-ID: " + dialog.callId + "\r\n";
    head += "CSeq: 1 INVITE\r\n";
    head += "Contact: <sip:" + User(phone) + "@" + HostPart(phone, false) + ":" +
            std::to_string(phone.sipPort) + ">\r\n";
    head += "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS\r\n";
    head += "User-Agent: Corvane Phone Simulator\r\n";
    return WithBody(head, Sdp(phone, false, dialog.session));
}

std::string CSimSip::Trying(const CSimPhone& phone, const Dialog& dialog)
{
    return WithBody("SIP/2.0 100 Trying\r\n" + Headers(phone, dialog, false, 1, "INVITE"), "");
}

std::string CSimSip::InviteOk(const CSimPhone& phone, const Dialog& dialog)
{
    std::string head = "SIP/2.0 200 OK\r\n" + Headers(phone, dialog, true, 1, "INVITE");
    head += "Contact: <" + Callee(phone) + ">\r\n";
    return WithBody(head, Sdp(phone, true, dialog.session + 1));
}

std::string CSimSip::Ack(const CSimPhone& phone, const Dialog& dialog)
{
    // The ACK repeats the INVITE's number, 1, under its own method name; the BYE is a new request
    // and takes 2.
    std::string head = "ACK " + Callee(phone) + " SIP/2.0\r\n" + Headers(phone, dialog, true, 1, "ACK");
    head += "Max-Forwards: 70\r\n";
    return WithBody(head, "");
}

std::string CSimSip::Bye(const CSimPhone& phone, const Dialog& dialog)
{
    std::string head = "BYE " + Callee(phone) + " SIP/2.0\r\n" + Headers(phone, dialog, true, 2, "BYE");
    head += "Max-Forwards: 70\r\n";
    return WithBody(head, "");
}

std::string CSimSip::ByeOk(const CSimPhone& phone, const Dialog& dialog)
{
    return WithBody("SIP/2.0 200 OK\r\n" + Headers(phone, dialog, true, 2, "BYE"), "");
}

std::string CSimSip::Register(const CSimPhone& phone, unsigned sequence)
{
    // Serial 0 gives a phone the same Call-ID and From tag at each registration, and the sequence
    // added to the branch tells the requests apart. The reg- prefix below keeps the Call-ID
    // distinct from that of a call with serial 0.
    Dialog dialog = NewDialog(phone, 0);
    dialog.branch += Hex(sequence);
    std::string head = "REGISTER sip:" + HostPart(phone, true) + " SIP/2.0\r\n";
    head += Via(phone, dialog, "TCP");
    head += "Max-Forwards: 70\r\n";
    head += "From: <" + phone.uri + ">;tag=" + dialog.fromTag + "\r\n";
    head += "To: <" + phone.uri + ">\r\n";
    head += "Call-ID: reg-" + dialog.callId + "\r\n";
    head += "CSeq: " + std::to_string(sequence) + " REGISTER\r\n";
    head += "Contact: <sip:" + User(phone) + "@" + HostPart(phone, false) + ":" +
            std::to_string(phone.sipPort) + ";transport=tcp>\r\n";
    head += "Expires: 3600\r\n";
    head += "User-Agent: Corvane Phone Simulator\r\n";
    return WithBody(head, "");
}
