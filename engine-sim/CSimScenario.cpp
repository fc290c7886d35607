#include "CSimScenario.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace
{
constexpr long long kMaxDelayMs = 3600000;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads one scenario line token by token.
class LineCursor
{
public:
    explicit LineCursor(const std::string& line) : m_line(line) {}

    void SkipBlanks()
    {
        while (m_pos < m_line.size() && IsBlank(m_line[m_pos]))
            ++m_pos;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return m_pos >= m_line.size();
    }
    std::string Peek()
    {
        const size_t saved = m_pos;
        std::string token = Next();
        m_pos = saved;
        return token;
    }
    std::string Next()
    {
        SkipBlanks();
        const size_t start = m_pos;
        while (m_pos < m_line.size() && !IsBlank(m_line[m_pos]))
            ++m_pos;
        return m_line.substr(start, m_pos - start);
    }
    // A quoted text or the rest of the line without the blanks at its ends.
    bool Text(std::string& text, std::string& error)
    {
        SkipBlanks();
        text.clear();
        if (m_pos < m_line.size() && m_line[m_pos] == '"')
        {
            ++m_pos;
            bool closed = false;
            while (m_pos < m_line.size())
            {
                const char c = m_line[m_pos++];
                if (c == '"')
                {
                    closed = true;
                    break;
                }
                if (c == '\\' && m_pos < m_line.size() && (m_line[m_pos] == '"' || m_line[m_pos] == '\\'))
                {
                    text += m_line[m_pos++];
                    continue;
                }
                text += c;
            }
            if (!closed)
            {
                error = "unterminated text";
                return false;
            }
        }
        else
        {
            size_t end = m_line.size();
            while (end > m_pos && IsBlank(m_line[end - 1]))
                --end;
            text = m_line.substr(m_pos, end - m_pos);
            m_pos = m_line.size();
        }
        if (text.size() > static_cast<size_t>(CSimScenario::MaxText))
        {
            error = "text longer than " + std::to_string(CSimScenario::MaxText) + " characters";
            return false;
        }
        return true;
    }

private:
    const std::string& m_line;
    size_t m_pos = 0;
};

std::optional<long long> ToNumber(const std::string& token)
{
    if (token.empty())
        return std::nullopt;
    size_t pos = 0;
    bool negative = false;
    if (token[0] == '-')
    {
        negative = true;
        pos = 1;
    }
    int base = 10;
    if (token.size() > pos + 2 && token[pos] == '0' && (token[pos + 1] == 'x' || token[pos + 1] == 'X'))
    {
        base = 16;
        pos += 2;
    }
    long long value = 0;
    const char* first = token.data() + pos;
    const char* last = token.data() + token.size();
    if (first == last || *first == '-' || *first == '+')
        return std::nullopt;
    auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<long long> ToDelay(const std::string& token)
{
    size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
        ++digits;
    if (digits == 0 || digits > 10)
        return std::nullopt;
    long long value = std::stoll(token.substr(0, digits));
    const std::string suffix = token.substr(digits);
    if (suffix == "s")
        value *= 1000;
    else if (!suffix.empty() && suffix != "ms")
        return std::nullopt;
    if (value > kMaxDelayMs)
        return std::nullopt;
    return value;
}

std::optional<int> ToChannel(const std::string& token, bool allowAll)
{
    if (token == "mic")
        return CSimStep::Mic;
    if (token == "ear")
        return CSimStep::Ear;
    if (token == "line")
        return CSimStep::Line;
    if (allowAll && token == "all")
        return CSimStep::All;
    return std::nullopt;
}

// A number argument within limits; error tells what is wrong with it.
bool ToBounded(const std::string& what, const std::string& text, long long low, long long high, int& out,
               std::string& error)
{
    auto value = ToNumber(text);
    if (!value)
    {
        error = what + " '" + text + "' is not a number";
        return false;
    }
    if (*value < low || *value > high)
    {
        error = what + " " + text + " out of range " + std::to_string(low) + ".." + std::to_string(high);
        return false;
    }
    out = static_cast<int>(*value);
    return true;
}

// The complaint about a word that is missing or not one of the choices.
std::string NotOneOf(const std::string& token, const char* missing, const char* choices)
{
    return token.empty() ? std::string(missing) : "'" + token + "' is not " + choices;
}

// The rest of an audio step after its port: channel, source and options.
bool ReadAudio(LineCursor& cursor, CSimStep& step, std::string& error)
{
    const std::string channel = cursor.Next();
    auto parsedChannel = ToChannel(channel, true);
    if (!parsedChannel)
    {
        error = NotOneOf(channel, "missing channel", "mic, ear, line or all");
        return false;
    }
    step.channel = *parsedChannel;
    const std::string source = cursor.Next();
    if (source == "silence")
        step.source = CSimAudioSource::Kind::Silence;
    else if (source == "tone")
        step.source = CSimAudioSource::Kind::Tone;
    else if (source == "speech")
        step.source = CSimAudioSource::Kind::Speech;
    else
    {
        error = NotOneOf(source, "missing source", "silence, tone or speech");
        return false;
    }
    step.level = step.source == CSimAudioSource::Kind::Speech ? 85 : 40;
    while (!cursor.AtEnd())
    {
        const std::string option = cursor.Next();
        const size_t equals = option.find('=');
        const std::string key = option.substr(0, equals);
        const std::string valueText = equals == std::string::npos ? "" : option.substr(equals + 1);
        bool known = equals != std::string::npos;
        bool ok = false;
        if (known && key == "freq")
            ok = ToBounded(key, valueText, 50, 3800, step.frequency, error);
        else if (known && key == "level")
            ok = ToBounded(key, valueText, 0, 100, step.level, error);
        else
            error = "unexpected '" + option + "' (freq=HZ or level=PERCENT)";
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

bool CSimScenario::Parse(const std::string& text)
{
    m_steps.clear();
    m_loopStart = -1;
    m_errorLine = 0;
    m_errorMessage.clear();
    m_errorText.clear();

    int number = 0;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        if (!ParseLine(text.substr(start, end - start), number))
        {
            m_steps.clear();
            m_loopStart = -1;
            return false;
        }
        start = end + 1;
    }

    if (m_loopStart >= 0)
    {
        // A repeated part that takes no time would spin; flood is the way to ask for speed.
        bool takesTime = false;
        for (size_t i = static_cast<size_t>(m_loopStart); i < m_steps.size(); ++i)
        {
            const CSimStep& step = m_steps[i];
            if (step.delayMs > 0 || step.kind == CSimStep::Kind::Wait || step.kind == CSimStep::Kind::Flood)
                takesTime = true;
        }
        if (m_loopStart == static_cast<int>(m_steps.size()))
            m_loopStart = -1; // nothing to repeat
        else if (!takesTime)
        {
            m_steps.clear();
            m_loopStart = -1;
            m_errorLine = m_loopLine;
            m_errorText = "loop";
            m_errorMessage = "the repeated part takes no time; add a delay, a wait or a flood";
            return false;
        }
    }
    return true;
}

bool CSimScenario::Fail(int number, const std::string& line, const std::string& message)
{
    m_errorLine = number;
    m_errorMessage = message;
    m_errorText = line;
    return false;
}

bool CSimScenario::ParseLine(const std::string& line, int number)
{
    LineCursor cursor(line);
    if (cursor.AtEnd() || cursor.Peek()[0] == '#')
        return true;

    CSimStep step;
    step.line = number;

    std::string token = cursor.Next();
    if (std::isdigit(static_cast<unsigned char>(token[0])))
    {
        auto delay = ToDelay(token);
        if (!delay)
            return Fail(number, line,
                        "bad delay '" + token + "' (milliseconds, or with ms or s, at most 1 hour)");
        step.delayMs = static_cast<int>(*delay);
        token = cursor.Next();
        if (token.empty())
            return Fail(number, line, "missing step after the delay");
    }
    const std::string command = token;

    // Reads a number argument within limits.
    auto number_arg = [&](const char* what, long long low, long long high, int& out) -> bool
    {
        const std::string arg = cursor.Next();
        if (arg.empty())
            return Fail(number, line, std::string("missing ") + what);
        std::string error;
        return ToBounded(what, arg, low, high, out, error) || Fail(number, line, error);
    };
    auto port_arg = [&]() -> bool { return number_arg("port", 1, MaxPort, step.port); };
    auto text_arg = [&]() -> bool
    {
        std::string error;
        if (!cursor.Text(step.text, error))
            return Fail(number, line, error);
        return true;
    };
    auto done = [&]() -> bool
    {
        if (!cursor.AtEnd())
            return Fail(number, line, "unexpected '" + cursor.Next() + "'");
        m_steps.push_back(step);
        return true;
    };

    if (command == "loop")
    {
        if (step.delayMs != 0)
            return Fail(number, line, "loop takes no delay");
        if (m_loopStart >= 0)
            return Fail(number, line, "second loop");
        if (!cursor.AtEnd())
            return Fail(number, line, "unexpected '" + cursor.Next() + "'");
        m_loopStart = static_cast<int>(m_steps.size());
        m_loopLine = number;
        return true;
    }
    if (command == "status")
    {
        step.kind = CSimStep::Kind::Status;
        return port_arg() && number_arg("status", -7, 1000, step.number) && done();
    }
    if (command == "link")
    {
        step.kind = CSimStep::Kind::Link;
        return port_arg() && number_arg("link status", 0, 0xFFFF, step.number) && done();
    }
    if (command == "callstate")
    {
        step.kind = CSimStep::Kind::CallState;
        return port_arg() && number_arg("call state", 0, 255, step.number) && done();
    }
    if (command == "offhook" || command == "onhook")
    {
        step.kind = CSimStep::Kind::CallState;
        step.number = command == "offhook" ? 1 : 0;
        return port_arg() && done();
    }
    if (command == "callerid")
    {
        step.kind = CSimStep::Kind::CallerId;
        return port_arg() && text_arg() && done();
    }
    if (command == "info")
    {
        step.kind = CSimStep::Kind::Info;
        if (!port_arg() || !number_arg("item", 1, 15, step.number))
            return false;
        if (step.number == 10)
            return Fail(number, line, "item 10 is the link status; use link");
        return text_arg() && done();
    }
    if (command == "vlan")
    {
        step.kind = CSimStep::Kind::Vlan;
        return port_arg() && number_arg("VLAN", 0, 65535, step.number) && done();
    }
    if (command == "phone")
    {
        if (!port_arg())
            return false;
        const std::string what = cursor.Next();
        if (what == "appear")
        {
            step.kind = CSimStep::Kind::Status;
            step.number = 0;
        }
        else if (what == "leave")
            step.kind = CSimStep::Kind::PhoneLeave;
        else
            return Fail(number, line, NotOneOf(what, "missing appear or leave", "appear or leave"));
        return done();
    }
    if (command == "audio")
    {
        step.kind = CSimStep::Kind::Audio;
        if (!port_arg())
            return false;
        std::string error;
        if (!ReadAudio(cursor, step, error))
            return Fail(number, line, error);
        m_steps.push_back(step);
        return true;
    }
    if (command == "gain")
    {
        step.kind = CSimStep::Kind::Gain;
        if (!port_arg())
            return false;
        const std::string channel = cursor.Next();
        auto parsedChannel = ToChannel(channel, false);
        if (!parsedChannel)
            return Fail(number, line, NotOneOf(channel, "missing channel", "mic, ear or line"));
        step.channel = *parsedChannel;
        return number_arg("gain", 0, 79, step.number) && done();
    }
    if (command == "iftype")
    {
        step.kind = CSimStep::Kind::IfType;
        return port_arg() && text_arg() && done();
    }
    if (command == "format")
    {
        step.kind = CSimStep::Kind::Format;
        const std::string format = cursor.Next();
        if (format == "alaw")
            step.number = 6;
        else if (format == "mulaw")
            step.number = 7;
        else
            return Fail(number, line, NotOneOf(format, "missing format", "alaw or mulaw"));
        return done();
    }
    if (command == "event")
    {
        step.kind = CSimStep::Kind::Event;
        return port_arg() && number_arg("event", 0, 255, step.number) &&
               number_arg("value", -2147483648LL, 2147483647LL, step.value) && done();
    }
    if (command == "wait")
    {
        step.kind = CSimStep::Kind::Wait;
        return done();
    }
    if (command == "flood")
    {
        step.kind = CSimStep::Kind::Flood;
        if (!port_arg())
            return false;
        step.number = 0;
        if (!cursor.AtEnd() && !number_arg("count", 0, 100000000, step.number))
            return false;
        return done();
    }
    return Fail(number, line, "unknown step '" + command + "'");
}

const char* CSimScenario::DefaultText()
{
    return R"(# A handset on port 1 and two IP phones on ports 2 and 3.
iftype 1 USB handset
iftype 2 IP phone
iftype 3 IP phone
# The device initialises for about three seconds, then is ready.
status 1 3
250 status 1 11
250 status 1 19
250 status 1 27
250 status 1 35
250 status 1 43
250 status 1 51
250 status 1 59
250 status 1 67
250 status 1 75
250 status 1 83
250 status 1 91
250 status 1 100
250 status 1 0
# Ethernet 0 active at 100 Mbit/s, Ethernet 1 without link.
link 1 0x0003
loop
# The handset: off hook, dial tone, dialling, ringing tone, conversation.
2s offhook 1
audio 1 ear tone freq=425 level=40
audio 1 line tone freq=425 level=40
2500 audio 1 ear silence
audio 1 line silence
callerid 1 0
300 callerid 1 01
300 callerid 1 016
300 callerid 1 0163
300 callerid 1 01632
300 callerid 1 016329
300 callerid 1 0163296
300 callerid 1 01632960
300 callerid 1 016329601
300 callerid 1 0163296012
300 callerid 1 01632960123
600 audio 1 ear tone freq=400 level=30
audio 1 line tone freq=400 level=30
2s audio 1 ear speech level=80
audio 1 mic speech level=85
audio 1 line speech level=85
# The first IP phone starts a call and reports itself.
500 offhook 2
info 2 7 192.168.10.21:5060
info 2 8 sip:201@pbx.corvane.local
info 2 9 PCMA
info 2 12 00:0b:82:1a:2b:21
vlan 2 10
audio 2 mic speech
audio 2 ear speech level=75
# Then the second one.
1500 offhook 3
info 3 7 192.168.10.22:5062
info 3 8 sip:202@pbx.corvane.local
info 3 9 PCMU
info 3 12 00:0b:82:1a:2b:22
vlan 3 10
audio 3 mic speech
audio 3 ear speech level=75
# Everybody hangs up.
4s onhook 1
audio 1 all silence
1s onhook 2
audio 2 all silence
1s onhook 3
audio 3 all silence
)";
}
