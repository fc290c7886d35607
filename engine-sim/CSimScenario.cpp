/*
 * Turns a scenario text into a list of timed steps, or refuses the whole text with a line number
 * and a reason. Parse cuts the text into lines and hands each to ParseLine, which takes off an
 * optional delay, looks the command word up in kStepKinds and lets the reader found there fill a
 * CSimStep through a StepReader. The readers pull arguments from one LineCursor per line, so they
 * must ask for them in the order in which they are written. A reader's complaint travels through
 * StepReader::error into the scenario's own error fields.
 */
#include "CSimScenario.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace
{
// One hour, which also fits easily into the int that CSimStep::delayMs holds.
constexpr long long kMaxDelayMs = 3600000;

bool IsBlank(char c)
{
    // The carriage return counts as blank, so lines that end in CR LF parse like those that end in
    // LF alone.
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads one scenario line token by token.
class LineCursor
{
public:
    // The cursor keeps a reference and no copy, so the line must outlive it.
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
    // Returns an empty string only when the line has ended; Number and NotOneOf rely on this to
    // report a missing argument.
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
                // Only a quote and a backslash can be escaped: "a\"b" gives a"b, while in "a\n"
                // the backslash and the n both stay in the text.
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
            // Without quotes the text runs to the end of the line, inner blanks and # signs
            // included. If nothing is left on the line, the result is an empty text and not an
            // error.
            size_t end = m_line.size();
            while (end > m_pos && IsBlank(m_line[end - 1]))
                --end;
            text = m_line.substr(m_pos, end - m_pos);
            m_pos = m_line.size();
        }
        if (text.size() > static_cast<size_t>(CSimScenario::kMaxText))
        {
            error = "text longer than " + std::to_string(CSimScenario::kMaxText) + " characters";
            return false;
        }
        return true;
    }

private:
    const std::string& m_line;
    size_t m_pos = 0;
};

// Reads a whole token as decimal or, after 0x, as hexadecimal, with an optional minus in front:
// "-0x10" gives -16. A token with characters left over, such as "12a", is refused, and so is one
// too large for long long.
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
    // At least one character must follow the prefix; a bare "0x" is read as decimal and refused
    // because the x is left over.
    if (token.size() > pos + 2 && token[pos] == '0' && (token[pos + 1] == 'x' || token[pos + 1] == 'X'))
    {
        base = 16;
        pos += 2;
    }
    long long value = 0;
    const char* first = token.data() + pos;
    const char* last = token.data() + token.size();
    // from_chars accepts a minus itself, so without this test "--5" would pass as 5.
    if (first == last || *first == '-' || *first == '+')
        return std::nullopt;
    auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return negative ? -value : value;
}

// Converts a delay to milliseconds. Plain digits and the suffix ms count as they are and s
// multiplies by 1000, so "2s" gives 2000, while "3601s" is over the limit and "5m" has an unknown
// suffix.
std::optional<long long> ToDelay(const std::string& token)
{
    size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
        ++digits;
    // At most ten digits keep stoll from throwing, and the product with 1000 stays below 10^13,
    // well inside long long.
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
    // Reached only for a value within the limits, so out keeps its old value on failure. The
    // limits must themselves fit an int, or this cast would change the number.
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
    // The default level depends on the source and must be set before the options are read, so that
    // a level= on the line replaces it. The default frequency comes from CSimStep.
    step.level = step.source == CSimAudioSource::Kind::Speech ? 85 : 40;
    // Runs to the end of the line, so the caller needs no End check. If a key is given twice, the
    // last value wins.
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
// One scenario line read into a step; error tells what is wrong with it.
struct StepReader
{
    explicit StepReader(const std::string& line) : cursor(line) {}

    bool Fail(std::string message)
    {
        error = std::move(message);
        return false;
    }
    // A number argument within limits.
    bool Number(const char* what, long long low, long long high, int& out)
    {
        const std::string arg = cursor.Next();
        if (arg.empty())
            return Fail(std::string("missing ") + what);
        return ToBounded(what, arg, low, high, out, error);
    }
    // Ports start at 1, so a port of 0 in a finished step means that its line took none.
    bool Port() { return Number("port", 1, CSimScenario::kMaxPort, step.port); }
    bool Text() { return cursor.Text(step.text, error); }
    // Nothing may follow the step's arguments.
    bool End() { return cursor.AtEnd() || Fail("unexpected '" + cursor.Next() + "'"); }

    LineCursor cursor;
    std::string command;
    CSimStep step;
    std::string error;
};

bool ReadStatus(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Status;
    // The && chain stops at the first failure, which keeps that message, and its order is the
    // order of the arguments on the line. Most readers below follow this pattern.
    return r.Port() && r.Number("status", -7, 1000, r.step.number) && r.End();
}

bool ReadLink(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Link;
    return r.Port() && r.Number("link status", 0, 0xFFFF, r.step.number) && r.End();
}

bool ReadCallState(StepReader& r)
{
    r.step.kind = CSimStep::Kind::CallState;
    return r.Port() && r.Number("call state", 0, 255, r.step.number) && r.End();
}

bool ReadHook(StepReader& r)
{
    r.step.kind = CSimStep::Kind::CallState;
    // Both hook commands share this reader and become call state steps, so "offhook 2" means the
    // same as "callstate 2 1".
    r.step.number = r.command == "offhook" ? 1 : 0;
    return r.Port() && r.End();
}

bool ReadCallerId(StepReader& r)
{
    r.step.kind = CSimStep::Kind::CallerId;
    return r.Port() && r.Text() && r.End();
}

bool ReadInfo(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Info;
    if (!r.Port() || !r.Number("item", 1, 15, r.step.number))
        return false;
    // Tested before the text is read, so the hint about link appears even if the text is bad too.
    if (r.step.number == 10)
        return r.Fail("item 10 is the link status; use link");
    return r.Text() && r.End();
}

bool ReadVlan(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Vlan;
    return r.Port() && r.Number("VLAN", 0, 65535, r.step.number) && r.End();
}

bool ReadPhone(StepReader& r)
{
    if (!r.Port())
        return false;
    const std::string what = r.cursor.Next();
    if (what == "appear")
    {
        // An appearing phone is expressed as status 0, so "phone 2 appear" and "status 2 0" mean
        // the same; only leaving has a kind of its own.
        r.step.kind = CSimStep::Kind::Status;
        r.step.number = 0;
    }
    else if (what == "leave")
        r.step.kind = CSimStep::Kind::PhoneLeave;
    else
        return r.Fail(NotOneOf(what, "missing appear or leave", "appear or leave"));
    return r.End();
}

bool ReadAudioStep(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Audio;
    return r.Port() && ReadAudio(r.cursor, r.step, r.error);
}

bool ReadGain(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Gain;
    if (!r.Port())
        return false;
    const std::string channel = r.cursor.Next();
    auto parsedChannel = ToChannel(channel, false);
    if (!parsedChannel)
        return r.Fail(NotOneOf(channel, "missing channel", "mic, ear or line"));
    r.step.channel = *parsedChannel;
    return r.Number("gain", 0, 79, r.step.number) && r.End();
}

bool ReadIfType(StepReader& r)
{
    r.step.kind = CSimStep::Kind::IfType;
    return r.Port() && r.Text() && r.End();
}

bool ReadFormat(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Format;
    const std::string format = r.cursor.Next();
    if (format == "alaw")
        r.step.number = 6;
    else if (format == "mulaw")
        r.step.number = 7;
    else
        return r.Fail(NotOneOf(format, "missing format", "alaw or mulaw"));
    return r.End();
}

bool ReadEvent(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Event;
    return r.Port() && r.Number("event", 0, 255, r.step.number) &&
           r.Number("value", -2147483648LL, 2147483647LL, r.step.value) && r.End();
}

bool ReadWait(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Wait;
    return r.End();
}

bool ReadFlood(StepReader& r)
{
    r.step.kind = CSimStep::Kind::Flood;
    if (!r.Port())
        return false;
    r.step.number = 0;
    // The count is optional, and "flood 1" gives the same step as "flood 1 0". AtEnd must be asked
    // first, because Number treats a missing argument as an error.
    if (!r.cursor.AtEnd() && !r.Number("count", 0, 100000000, r.step.number))
        return false;
    return r.End();
}

// Each kind of step line: its first word and what reads the rest.
struct StepKind
{
    const char* command;
    bool (*read)(StepReader&);
};

// ParseLine compares the whole first word with these names. A new command must not start with a
// digit, since such a word is taken for a delay, and loop is handled before the table is searched.
constexpr StepKind kStepKinds[] = {
    {"status", ReadStatus}, {"link", ReadLink},         {"callstate", ReadCallState}, {"offhook", ReadHook},
    {"onhook", ReadHook},   {"callerid", ReadCallerId}, {"info", ReadInfo},           {"vlan", ReadVlan},
    {"phone", ReadPhone},   {"audio", ReadAudioStep},   {"gain", ReadGain},           {"iftype", ReadIfType},
    {"format", ReadFormat}, {"event", ReadEvent},       {"wait", ReadWait},           {"flood", ReadFlood},
};
} // namespace

bool CSimScenario::Parse(const std::string& text)
{
    // Clears what an earlier Parse left, so an object can be used again. m_loopLine needs no
    // reset, because it is read only after a loop line has set it in the same run.
    m_steps.clear();
    m_loopStart = -1;
    m_errorLine = 0;
    m_errorMessage.clear();
    m_errorText.clear();

    int number = 0;
    size_t start = 0;
    // With <= an empty text still counts as one empty line. On the last line end becomes the size
    // and start one more, which ends the loop: "wait\n" gives the lines "wait" and "".
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        if (!ParseLine(text.substr(start, end - start), number))
        {
            // Steps read before the bad line are dropped too, while the error fields set by Fail
            // stay for the caller.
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
        // A loop line with no step after it is ignored. This must be tested before takesTime, or
        // the empty part would be refused as taking no time.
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
    StepReader reader(line);
    // AtEnd comes first and guarantees that Peek returns at least one character. A # opens a
    // comment only as the first non-blank character of a line; further on it belongs to an
    // argument.
    if (reader.cursor.AtEnd() || reader.cursor.Peek()[0] == '#')
        return true;

    reader.step.line = number;
    std::string token = reader.cursor.Next();
    // A leading digit marks a delay, so "250 status 1 11" is a status step with a delay of 250 ms.
    if (std::isdigit(static_cast<unsigned char>(token[0])))
    {
        auto delay = ToDelay(token);
        if (!delay)
            return Fail(number, line,
                        "bad delay '" + token + "' (milliseconds, or with ms or s, at most 1 hour)");
        reader.step.delayMs = static_cast<int>(*delay);
        token = reader.cursor.Next();
        if (token.empty())
            return Fail(number, line, "missing step after the delay");
    }
    reader.command = token;

    if (reader.command == "loop")
    {
        // A delay is stored in a step, and loop adds no step that could hold it.
        if (reader.step.delayMs != 0)
            return Fail(number, line, "loop takes no delay");
        if (m_loopStart >= 0)
            return Fail(number, line, "second loop");
        if (!reader.End())
            return Fail(number, line, reader.error);
        // The index that the next step will get, so the loop line itself takes no place in
        // m_steps.
        m_loopStart = static_cast<int>(m_steps.size());
        m_loopLine = number;
        return true;
    }
    for (const StepKind& kind : kStepKinds)
    {
        if (reader.command != kind.command)
            continue;
        if (!kind.read(reader))
            return Fail(number, line, reader.error);
        // Appended only after the reader has accepted the full line, so m_steps never holds a
        // partly read step.
        m_steps.push_back(reader.step);
        return true;
    }
    return Fail(number, line, "unknown step '" + reader.command + "'");
}

const char* CSimScenario::DefaultText()
{
    // The delays up to status 100 add up to 12 times 250, or 3000 ms. Those after loop add up to
    // 18.1 seconds a pass, which meets Parse's rule that a repeated part must take time.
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
