#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One parsed SIP message with the few headers the engine follows, and the
// audio description of its SDP body. Parsing is bounded and never throws;
// texts keep at most kMaxText characters. Plain value, no thread contract.
class CNetSipMessage
{
public:
    static constexpr size_t kMaxMessage = 65535;
    static constexpr size_t kMaxHeaders = 256;
    static constexpr size_t kMaxText = 256;

    struct Codec
    {
        int payloadType = -1;
        std::string name; // "PCMU", "telephone-event", ...
    };

    // Parses a whole message (start line, headers, body). False when it is not SIP.
    bool Parse(std::string_view text);

    // For stream transports: the length of the first whole message in `buffer`,
    // 0 when more bytes are needed, npos when the buffer cannot start a message.
    static size_t MessageLength(std::string_view buffer);
    // Where a message may start in `buffer` (a start line), npos when nowhere.
    static size_t FindStart(std::string_view buffer);
    // Whether `text` begins with a start line.
    static bool Starts(std::string_view text);

    bool isRequest = false;
    std::string method; // of a request
    int status = 0;     // of a response
    std::string requestUri;
    std::string callId;
    std::string from; // URIs without parameters
    std::string to;
    std::string fromTag;
    std::string toTag;
    std::string cseqMethod;
    long cseqNumber = -1;
    std::string contentType;
    std::string userAgent;
    std::string body;

    // SDP
    bool hasAudio = false;
    std::string mediaAddress; // c= of the audio stream
    bool mediaV6 = false;
    int mediaPort = 0;
    std::vector<Codec> codecs; // in the order of the m= line

    // The user part of a SIP URI ("sip:0123@pbx" -> "0123").
    static std::string UserOf(const std::string& uri);
    // The start line, for the text log.
    std::string Summary() const;

private:
    // Where the SDP parser is: the session part, the audio stream, another stream.
    struct SdpState
    {
        std::string sessionAddress;
        bool sessionV6 = false;
        bool inAudio = false;
        bool audioDone = false;
        bool inMedia = false; // past the session part
    };

    void Header(std::string_view name, std::string_view value);
    void Sdp();
    bool SdpAudio(std::string_view rest);
    static std::string StaticName(int payloadType);
    void SdpConnection(std::string_view value, SdpState& state);
    void SdpRtpmap(std::string_view map);
};
