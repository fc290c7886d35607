#include "CNetSipMessage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace
{
constexpr std::string_view kMethods[] = {"INVITE ",    "ACK ",     "BYE ",   "CANCEL ", "REGISTER ",
                                         "OPTIONS ",   "INFO ",    "PRACK ", "UPDATE ", "NOTIFY ",
                                         "SUBSCRIBE ", "MESSAGE ", "REFER ", "PUBLISH "};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Texts shown to the user and written to logs: bounded, control characters replaced.
std::string Keep(std::string_view text)
{
    std::string kept(text.substr(0, CNetSipMessage::kMaxText));
    for (char& c : kept)
    {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return kept;
}

bool Same(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// The URI of a From/To/Contact value, and its tag parameter.
void NameAddr(std::string_view value, std::string& uri, std::string* tag)
{
    std::string_view rest;
    const size_t open = value.find('<');
    if (open != std::string_view::npos)
    {
        const size_t close = value.find('>', open);
        const std::string_view inside = value.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        rest = close == std::string_view::npos ? std::string_view() : value.substr(close + 1);
        const size_t semicolon = inside.find(';');
        uri = Keep(Trim(inside.substr(0, semicolon)));
    }
    else
    {
        const size_t semicolon = value.find(';');
        uri = Keep(Trim(value.substr(0, semicolon)));
        rest = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon);
    }
    if (!tag)
        return;
    for (size_t at = rest.find(';'); at != std::string_view::npos; at = rest.find(';', at + 1))
    {
        std::string_view parameter = Trim(rest.substr(at + 1, rest.find(';', at + 1) - at - 1));
        if (parameter.size() > 4 && Same(parameter.substr(0, 4), "tag="))
        {
            *tag = Keep(parameter.substr(4));
            return;
        }
    }
}

// Content-Length of a header block, -1 when absent or unreadable.
long ContentLength(std::string_view headers)
{
    size_t at = 0;
    while (at < headers.size())
    {
        size_t end = headers.find('\n', at);
        if (end == std::string_view::npos)
            end = headers.size();
        const std::string_view line = headers.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = Trim(line.substr(0, colon));
        if (!Same(name, "Content-Length") && !Same(name, "l"))
            continue;
        const std::string_view value = Trim(line.substr(colon + 1));
        if (value.empty() || value.size() > 6 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return -1;
        return std::strtol(std::string(value).c_str(), nullptr, 10);
    }
    return -1;
}

bool StartsLine(std::string_view text)
{
    // Every start line begins with a capital: most payloads (audio, TLS) end here.
    if (text.empty() || text[0] < 'A' || text[0] > 'Z')
        return false;
    if (text.substr(0, 8) == "SIP/2.0 ")
        return true;
    for (std::string_view method : kMethods)
    {
        if (text.substr(0, method.size()) == method)
            return true;
    }
    return false;
}
} // namespace

bool CNetSipMessage::Starts(std::string_view text)
{
    return StartsLine(text);
}

size_t CNetSipMessage::FindStart(std::string_view buffer)
{
    size_t at = 0;
    while (true)
    {
        if (StartsLine(buffer.substr(at)))
            return at;
        const size_t newline = buffer.find('\n', at);
        if (newline == std::string_view::npos)
            return std::string_view::npos;
        at = newline + 1;
    }
}

size_t CNetSipMessage::MessageLength(std::string_view buffer)
{
    if (buffer.size() >= 8 && !StartsLine(buffer))
        return std::string_view::npos;
    size_t end = buffer.find("\r\n\r\n");
    size_t separator = 4;
    const size_t bare = buffer.find("\n\n");
    if (bare != std::string_view::npos && (end == std::string_view::npos || bare < end))
    {
        end = bare;
        separator = 2;
    }
    if (end == std::string_view::npos)
        return buffer.size() > kMaxMessage ? std::string_view::npos : 0;
    const long body = ContentLength(buffer.substr(0, end));
    const size_t total = end + separator + static_cast<size_t>(body < 0 ? 0 : body);
    if (total > kMaxMessage)
        return std::string_view::npos;
    return buffer.size() >= total ? total : 0;
}

bool CNetSipMessage::Parse(std::string_view text)
{
    *this = CNetSipMessage();
    if (text.size() > kMaxMessage)
        text = text.substr(0, kMaxMessage);
    size_t lineEnd = text.find('\n');
    const std::string_view start = Trim(text.substr(0, lineEnd));
    if (start.substr(0, 8) == "SIP/2.0 ")
    {
        const std::string_view code = start.substr(8, 3);
        if (code.size() != 3 ||
            !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        status = std::atoi(std::string(code).c_str());
    }
    else
    {
        const size_t space = start.find(' ');
        const size_t version = start.rfind(" SIP/2.0");
        if (space == std::string_view::npos || version == std::string_view::npos || version <= space ||
            !std::all_of(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(space),
                         [](char c) { return c >= 'A' && c <= 'Z'; }))
            return false;
        isRequest = true;
        method = Keep(start.substr(0, space));
        requestUri = Keep(Trim(start.substr(space + 1, version - space - 1)));
        const size_t semicolon = requestUri.find(';');
        if (semicolon != std::string::npos)
            requestUri.resize(semicolon);
    }

    size_t headers = 0;
    size_t at = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    while (at < text.size())
    {
        lineEnd = text.find('\n', at);
        const std::string_view line =
            text.substr(at, lineEnd == std::string_view::npos ? text.size() - at : lineEnd - at);
        at = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        if (Trim(line).empty())
            break;
        if (++headers > kMaxHeaders)
            break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        Header(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    long length = ContentLength(text.substr(0, at));
    std::string_view rest = at < text.size() ? text.substr(at) : std::string_view();
    if (length >= 0 && static_cast<size_t>(length) < rest.size())
        rest = rest.substr(0, static_cast<size_t>(length));
    body.assign(rest.substr(0, kMaxMessage));
    if (contentType.find("application/sdp") != std::string::npos)
        Sdp();
    return true;
}

void CNetSipMessage::Header(std::string_view name, std::string_view value)
{
    if (Same(name, "Call-ID") || Same(name, "i"))
        callId = Keep(value);
    else if (Same(name, "From") || Same(name, "f"))
        NameAddr(value, from, &fromTag);
    else if (Same(name, "To") || Same(name, "t"))
        NameAddr(value, to, &toTag);
    else if (Same(name, "CSeq"))
    {
        const size_t space = value.find(' ');
        if (space != std::string_view::npos)
            cseqMethod = Keep(Trim(value.substr(space + 1)));
        const std::string number(value.substr(0, std::min(space, size_t{10})));
        if (!number.empty() &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            cseqNumber = std::strtol(number.c_str(), nullptr, 10);
    }
    else if (Same(name, "Content-Type") || Same(name, "c"))
    {
        contentType = Keep(value);
        std::transform(contentType.begin(), contentType.end(), contentType.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    else if (Same(name, "User-Agent"))
        userAgent = Keep(value);
}

void CNetSipMessage::Sdp()
{
    SdpState state;
    std::string_view text(body);
    size_t at = 0;
    size_t lines = 0;
    while (at < text.size() && ++lines <= kMaxHeaders)
    {
        size_t end = text.find('\n', at);
        const std::string_view line =
            Trim(text.substr(at, end == std::string_view::npos ? text.size() - at : end - at));
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (line.size() < 2 || line[1] != '=')
            continue;
        const std::string_view value = line.substr(2);
        switch (line[0])
        {
        case 'm':
            state.inAudio = false;
            state.inMedia = true;
            if (!state.audioDone && value.substr(0, 6) == "audio " && SdpAudio(value.substr(6)))
                state.inAudio = state.audioDone = true;
            break;
        case 'c':
            SdpConnection(value, state);
            break;
        case 'a':
            if (state.inAudio && value.substr(0, 7) == "rtpmap:")
                SdpRtpmap(value.substr(7));
            break;
        default:
            break;
        }
    }
    if (mediaAddress.empty())
    {
        mediaAddress = state.sessionAddress;
        mediaV6 = state.sessionV6;
    }
    for (Codec& codec : codecs)
    {
        if (codec.name.empty())
            codec.name = "RTP/" + std::to_string(codec.payloadType);
    }
}

// m=audio PORT PROTO FMT...; false for a declined stream.
bool CNetSipMessage::SdpAudio(std::string_view rest)
{
    const size_t space = rest.find(' ');
    const std::string port(rest.substr(0, std::min(space, size_t{6})));
    const int audioPort = std::atoi(port.c_str());
    // Port 0 is a declined stream (RFC 3264), e.g. the SRTP half of an offer.
    if (audioPort <= 0 || audioPort > 65535)
        return false;
    mediaPort = audioPort;
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    const size_t protoEnd = rest.find(' ');
    rest = protoEnd == std::string_view::npos ? std::string_view() : rest.substr(protoEnd + 1);
    while (!rest.empty() && codecs.size() < 32)
    {
        const size_t next = rest.find(' ');
        const std::string format(rest.substr(0, std::min(next, size_t{4})));
        const int type = std::atoi(format.c_str());
        if (type >= 0 && type < 128 && !format.empty() && std::isdigit(static_cast<unsigned char>(format[0])))
            codecs.push_back(Codec{type, StaticName(type)});
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    hasAudio = true;
    return true;
}

// The static payload types an rtpmap may leave out (RFC 3551).
std::string CNetSipMessage::StaticName(int payloadType)
{
    switch (payloadType)
    {
    case 0:
        return "PCMU";
    case 8:
        return "PCMA";
    case 9:
        return "G722";
    case 18:
        return "G729";
    case 3:
        return "GSM";
    case 4:
        return "G723";
    default:
        return std::string();
    }
}

// c=IN IP4 addr: of the audio stream, or of the session for every stream.
void CNetSipMessage::SdpConnection(std::string_view value, SdpState& state)
{
    if (value.size() < 8 || value.substr(0, 3) != "IN ")
        return;
    const bool v6 = value.substr(3, 4) == "IP6 ";
    std::string address = Keep(Trim(value.substr(7)));
    const size_t slash = address.find('/');
    if (slash != std::string::npos)
        address.resize(slash);
    if (state.inAudio)
    {
        mediaAddress = address;
        mediaV6 = v6;
    }
    else if (!state.inMedia)
    {
        state.sessionAddress = address;
        state.sessionV6 = v6;
    }
}

// a=rtpmap:TYPE NAME/RATE names a format of the audio stream.
void CNetSipMessage::SdpRtpmap(std::string_view map)
{
    const size_t space = map.find(' ');
    if (space == std::string_view::npos)
        return;
    const int type = std::atoi(std::string(map.substr(0, std::min(space, size_t{4}))).c_str());
    const std::string_view encoding = map.substr(space + 1);
    const std::string name = Keep(encoding.substr(0, encoding.find('/')));
    for (Codec& codec : codecs)
    {
        if (codec.payloadType == type)
            codec.name = name;
    }
}

std::string CNetSipMessage::UserOf(const std::string& uri)
{
    const size_t colon = uri.find(':');
    const size_t start = colon == std::string::npos ? 0 : colon + 1;
    const size_t at = uri.find('@', start);
    if (at == std::string::npos)
        return std::string();
    return uri.substr(start, at - start);
}

std::string CNetSipMessage::Summary() const
{
    if (isRequest)
        return method + " " + requestUri;
    return "SIP/2.0 " + std::to_string(status) +
           (cseqMethod.empty() ? std::string() : " (" + cseqMethod + ")");
}
