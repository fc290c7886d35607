/*
 * Builds SIP messages as strings from a phone and a Dialog, through static methods that keep no
 * state between calls. The caller makes one Dialog for a call with NewDialog and passes it to each
 * message of that call. Register needs none, as it makes its own.
 */
#pragma once
#include <string>

class CSimPhone;

// Texts of the SIP messages that the synthesized phones exchange with the PBX.
class CSimSip
{
public:
    // The identifiers that tie the messages of a call together; fromTag marks the phone's side and
    // toTag the PBX's.
    struct Dialog
    {
        std::string callId;
        std::string fromTag;
        std::string toTag;
        std::string branch;
        // Used in the SDP of the INVITE; the 200 reply to it carries this value plus one.
        unsigned session = 0;
    };

    static Dialog NewDialog(const CSimPhone& phone, unsigned serial);

    static std::string Invite(const CSimPhone& phone, const Dialog& dialog);
    static std::string Trying(const CSimPhone& phone, const Dialog& dialog);
    static std::string InviteOk(const CSimPhone& phone, const Dialog& dialog);
    static std::string Ack(const CSimPhone& phone, const Dialog& dialog);
    static std::string Bye(const CSimPhone& phone, const Dialog& dialog);
    static std::string ByeOk(const CSimPhone& phone, const Dialog& dialog);
    static std::string Register(const CSimPhone& phone, unsigned sequence);

private:
    static std::string HostPart(const CSimPhone& phone, bool pbx);
    static std::string User(const CSimPhone& phone);
    static std::string Callee(const CSimPhone& phone);
    static std::string Sdp(const CSimPhone& phone, bool pbx, unsigned session);
    static std::string Via(const CSimPhone& phone, const Dialog& dialog, const char* transport);
    static std::string Headers(const CSimPhone& phone, const Dialog& dialog, bool withToTag, unsigned cseq,
                               const char* method);
    static std::string WithBody(std::string head, const std::string& body);
};
