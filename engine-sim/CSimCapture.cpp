/*
 * Writes a pcap file of network traffic made up from the state of the simulated ports. Open
 * creates the file, then Update compares each port with its track: a new call produces the opening
 * SIP exchange, a running one a pair of RTP packets, an ended one a BYE. Announce writes ARP and
 * registration frames outside a call. The filter decides which kinds are written, all frames pass
 * through Write, and m_dumper being set marks the capture as open.
 */
#include "CSimCapture.h"

#include "CSimG711.h"
#include "CSimPort.h"
#include "CSimVoipLog.h"

#include "platform/SafeFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <pcap/pcap.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
// libpcap is loaded with the first capture, so an engine that never
// captures never maps it.
struct Pcap
{
    // The types come from the pcap header through decltype, which needs no linking against the
    // library. The pointers may be called only while error is empty.
    decltype(&pcap_open_dead) openDead = nullptr;
    decltype(&pcap_dump_fopen) dumpFopen = nullptr;
    decltype(&pcap_geterr) geterr = nullptr;
    decltype(&pcap_close) close = nullptr;
    decltype(&pcap_dump_close) dumpClose = nullptr;
    decltype(&pcap_dump) dump = nullptr;
    std::string error; // empty once every entry point is there

    Pcap()
    {
        // Never closed: the entry points stay valid until the process ends.
        void* library = ::dlopen(CORVANE_LIBPCAP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library)
        {
            const char* why = ::dlerror();
            error = why ? why : CORVANE_LIBPCAP_SONAME ": cannot be loaded";
            return;
        }
        const auto find = [&](auto& entry, const char* name)
        {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(library, name));
            // Only the first missing name is kept; later lookups still run but don't overwrite the
            // message.
            if (!entry && error.empty())
            {
                error = CORVANE_LIBPCAP_SONAME " has no ";
                error += name;
            }
        };
        find(openDead, "pcap_open_dead");
        find(dumpFopen, "pcap_dump_fopen");
        find(geterr, "pcap_geterr");
        find(close, "pcap_close");
        find(dumpClose, "pcap_dump_close");
        find(dump, "pcap_dump");
    }
};

const Pcap& Library()
{
    // Loaded once, on the first call, with initialisation guarded by the language. A failed load
    // is remembered too and isn't tried again in this process.
    static const Pcap pcap;
    return pcap;
}

constexpr int kSnapLength = 65535;
constexpr std::uint8_t kTosSignalling = 0x68;
constexpr std::uint8_t kTosVoice = 0xB8;

CSimFrame::Bytes ToBytes(const std::string& text)
{
    return CSimFrame::Bytes(text.begin(), text.end());
}

std::string FirstLine(const std::string& text)
{
    // Without a '\r' find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\r'));
}

// A repeatable scrambler: equal inputs give equal numbers, so a call's identifiers can be
// reproduced. Each step can be undone, so different inputs never collide; 0 stays 0.
std::uint32_t Mix(std::uint32_t value)
{
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}
} // namespace

CSimCapture::CSimCapture(int port, CSimVoipLog& log) : m_port(port), m_log(log) {}

CSimCapture::~CSimCapture()
{
    Close();
}

bool CSimCapture::Open(const std::string& path, int filter, const std::string& device)
{
    Close();
    m_filter = filter;
    m_packets = 0;
    m_tracks = {};
    // Also right for a path without a slash: npos + 1 wraps to 0 and keeps the whole path.
    m_fileName = path.substr(path.find_last_of('/') + 1);
    const Pcap& pcap = Library();
    if (!pcap.error.empty())
    {
        m_log.Line("Port " + std::to_string(m_port) + ": cannot capture: " + pcap.error);
        return false;
    }
    // A dead handle captures nothing; it only supplies the link type, Ethernet, and the snap
    // length for the file header.
    m_pcap = pcap.openDead(DLT_EN10MB, kSnapLength);
    if (!m_pcap)
        return false;
    // The log folder is shared: never through a planted link.
    std::string error;
    std::FILE* file = OpenSharedStream(path, SharedFileMode::Truncate, error);
    m_dumper = file ? pcap.dumpFopen(m_pcap, file) : nullptr;
    if (!m_dumper)
    {
        // The stream passes to the dumper only on success, so here it must be closed by hand. The
        // error text belongs to m_pcap and has to be read before that is closed.
        if (file && error.empty())
        {
            error = path + ": " + pcap.geterr(m_pcap);
            std::fclose(file);
        }
        m_log.Line("Port " + std::to_string(m_port) + ": cannot create " + error);
        pcap.close(m_pcap);
        m_pcap = nullptr;
        return false;
    }
    m_log.Line("Capture started on port " + std::to_string(m_port) + " into " + m_fileName +
               ", capture device " + device + ", capture filter " + CCaptureFilter::Name(m_filter));
    return true;
}

void CSimCapture::Close()
{
    // Makes a second call harmless, so Open and the destructor can call this without checking.
    if (!m_dumper)
        return;
    for (Track& track : m_tracks)
    {
        // A call still running is only logged; no BYE is written for it. Clearing active keeps it
        // from being treated as running later.
        if (track.active)
            m_log.Line("Port " + std::to_string(track.phone.port) + ": call still running, " +
                       std::to_string(track.rtpPackets) + " RTP packets so far");
        track.active = false;
    }
    // Only an open capture gets here, so the library is loaded.
    const Pcap& pcap = Library();
    // Closing the dumper flushes and closes the file as well, so no separate fclose follows.
    pcap.dumpClose(m_dumper);
    m_dumper = nullptr;
    pcap.close(m_pcap);
    m_pcap = nullptr;
    m_log.Line("Capture stopped on port " + std::to_string(m_port) + ": " + std::to_string(m_packets) +
               " packets written to " + m_fileName);
}

void CSimCapture::Write(const CSimFrame::Bytes& frame)
{
    if (!m_dumper)
        return;
    pcap_pkthdr header{};
    gettimeofday(&header.ts, nullptr);
    // caplen is what the file stores and len the size on the wire: a frame of 70000 bytes would be
    // stored as 65535 with len 70000.
    header.caplen = static_cast<bpf_u_int32>(std::min<size_t>(frame.size(), kSnapLength));
    header.len = static_cast<bpf_u_int32>(frame.size());
    Library().dump(reinterpret_cast<u_char*>(m_dumper), &header, frame.data());
    ++m_packets;
}

void CSimCapture::Sip(const CSimPhone& phone, bool fromPhone, const std::string& text)
{
    const CSimFrame::Host& from = fromPhone ? phone.host : phone.pbx;
    const CSimFrame::Host& to = fromPhone ? phone.pbx : phone.host;
    const std::uint16_t fromPort = fromPhone ? phone.sipPort : 5060;
    const std::uint16_t toPort = fromPhone ? 5060 : phone.sipPort;
    Write(m_frames.Udp(from, to, fromPort, toPort, phone.vlan, kTosSignalling, ToBytes(text)));
}

// Writes a REGISTER and its 200 OK as two segments of one TCP stream per track. The sequence
// numbers live in the track, so a later registration continues where the last one stopped; no
// handshake is written.
void CSimCapture::Register(const CSimPhone& phone, Track& track)
{
    // Zero means the stream hasn't started yet. Port 3 starts from Mix(2932), and the other
    // direction from a second Mix of that.
    if (track.tcpOut == 0)
    {
        track.tcpOut = Mix(static_cast<std::uint32_t>(phone.port) * 977u + 1u);
        track.tcpIn = Mix(track.tcpOut);
    }
    const std::string request = CSimSip::Register(phone, ++track.registers);
    std::string answer = "SIP/2.0 200 OK\r\n";
    const size_t headers = request.find("\r\n") + 2;
    // The answer repeats everything after the request line, so headers such as Call-ID and CSeq
    // match the request.
    answer += request.substr(headers, request.size() - headers);
    const std::uint16_t local = static_cast<std::uint16_t>(40000 + phone.port);
    const std::uint8_t flags = CSimFrame::kTcpAck | CSimFrame::kTcpPush;
    Write(m_frames.Tcp(phone.host, phone.pbx, local, 5060, phone.vlan, track.tcpOut, track.tcpIn, flags,
                       ToBytes(request)));
    // Advanced between the two segments, so that the answer acknowledges the whole request: a
    // 500-byte request raises the acknowledgement by 500.
    track.tcpOut += static_cast<std::uint32_t>(request.size());
    Write(m_frames.Tcp(phone.pbx, phone.host, 5060, local, phone.vlan, track.tcpIn, track.tcpOut, flags,
                       ToBytes(answer)));
    track.tcpIn += static_cast<std::uint32_t>(answer.size());
    m_log.Line("Port " + std::to_string(phone.port) + ": SIP REGISTER over TCP from " + phone.address +
               " for " + phone.uri);
}

void CSimCapture::Arp(const CSimPhone& phone)
{
    // IPv6 doesn't use ARP.
    if (phone.host.v6)
        return;
    Write(CSimFrame::Arp(false, phone.host, phone.pbx, phone.vlan));
    Write(CSimFrame::Arp(true, phone.pbx, phone.host, phone.vlan));
}

void CSimCapture::Announce(const CSimPort& port)
{
    CSimPhone phone;
    // The port number is the index into m_tracks, with entry 0 left unused. The range check must
    // come before the indexing below.
    if (port.number < 1 || port.number >= static_cast<int>(m_tracks.size()) ||
        !CSimPhone::FromPort(port, phone))
        return;
    if (Everything())
        Arp(phone);
    if (Tcp())
        Register(phone, m_tracks[static_cast<size_t>(port.number)]);
}

CSimFrame::Bytes CSimCapture::Payload(const CSimPhone& phone, const float* samples, std::uint32_t seed) const
{
    CSimFrame::Bytes payload(static_cast<size_t>(phone.payloadBytes));
    // RTP's fixed payload types: 0 is G.711 mu-law, 8 is A-law. Both take one byte a sample.
    if (phone.payloadType == 0 || phone.payloadType == 8)
    {
        const int format = phone.payloadType == 8 ? CSimG711::kFormatALaw : CSimG711::kFormatMuLaw;
        // Bounded by both sizes: a payload longer than the chunk keeps zero bytes at its end
        // instead of reading past the samples.
        for (size_t i = 0; i < payload.size() && i < static_cast<size_t>(CSimPort::kChunkSamples); ++i)
        {
            // Clamping first keeps the result within 16 bits: 1.0 gives 32767, 0.5 gives 16384 and
            // -1.0 gives -32767.
            const long sample = std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
            payload[i] = CSimG711::Encode(static_cast<std::int16_t>(sample), format);
        }
        return payload;
    }
    // Other codecs: bytes that look like compressed audio.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(Mix(seed + static_cast<std::uint32_t>(i)));
    return payload;
}

// Writes one packet in each direction for the current chunk, channel 0 from the phone and channel
// 1 from the PBX. The timestamps advance by a chunk each time, so it has to run once per chunk.
void CSimCapture::Rtp(const CSimPort& port, Track& track)
{
    const CSimPhone& phone = track.phone;
    auto packet = [&](std::uint16_t seq, std::uint32_t ts, std::uint32_t ssrc, const float* samples)
    {
        CSimFrame::Bytes rtp;
        // RTP version 2 with no padding, extension or contributing sources.
        rtp.push_back(0x80);
        // The marker is the top bit above the 7-bit payload type: type 8 gives 0x88 on the first
        // packet and 0x08 afterwards.
        rtp.push_back(static_cast<std::uint8_t>((track.marker ? 0x80 : 0) | phone.payloadType));
        rtp.push_back(static_cast<std::uint8_t>(seq >> 8));
        rtp.push_back(static_cast<std::uint8_t>(seq));
        for (int shift = 24; shift >= 0; shift -= 8)
            rtp.push_back(static_cast<std::uint8_t>(ts >> shift));
        for (int shift = 24; shift >= 0; shift -= 8)
            rtp.push_back(static_cast<std::uint8_t>(ssrc >> shift));
        // The seed changes with each timestamp and differs by direction, so filler bytes vary
        // between packets yet stay repeatable.
        const CSimFrame::Bytes payload = Payload(phone, samples, ts ^ ssrc);
        rtp.insert(rtp.end(), payload.begin(), payload.end());
        return rtp;
    };
    Write(m_frames.Udp(phone.host, phone.pbx, phone.rtpPort, phone.pbxRtpPort, phone.vlan, kTosVoice,
                       packet(track.seqOut, track.tsOut, track.ssrcOut, port.channels[0].chunk)));
    Write(m_frames.Udp(phone.pbx, phone.host, phone.pbxRtpPort, phone.rtpPort, phone.vlan, kTosVoice,
                       packet(track.seqIn, track.tsIn, track.ssrcIn, port.channels[1].chunk)));
    // Cleared only after both packets, so the first one in each direction carries the marker.
    track.marker = false;
    ++track.seqOut;
    ++track.seqIn;
    // RTP timestamps count samples, not packets or milliseconds.
    track.tsOut += CSimPort::kChunkSamples;
    track.tsIn += CSimPort::kChunkSamples;
    track.rtpPackets += 2;
}

void CSimCapture::Update(const CSimPort& port)
{
    if (!m_dumper || port.number < 1 || port.number >= static_cast<int>(m_tracks.size()))
        return;
    Track& track = m_tracks[static_cast<size_t>(port.number)];
    CSimPhone phone;
    // A port whose phone cannot be built counts as not in a call, so phone is used below only when
    // it was filled.
    const bool inCall = CSimPort::InCall(port.callState) && CSimPhone::FromPort(port, phone);
    const std::string prefix = "Port " + std::to_string(port.number) + ": ";

    // A changed serial means another call replaced this one between two updates. The old one is
    // closed here and the new one opened below, in the same pass. The messages use the phone saved
    // in the track, since the port may already describe another call.
    if (track.active && (!inCall || track.serial != port.callSerial))
    {
        if (Udp())
        {
            Sip(track.phone, true, CSimSip::Bye(track.phone, track.dialog));
            Sip(track.phone, false, CSimSip::ByeOk(track.phone, track.dialog));
        }
        m_log.Line(prefix + "call ended, " + std::to_string(track.rtpPackets) + " RTP packets");
        track.active = false;
    }
    if (inCall && !track.active)
    {
        track.active = true;
        track.serial = port.callSerial;
        track.phone = phone;
        track.dialog = CSimSip::NewDialog(phone, port.callSerial);
        // The shift binds before the xor: port 2 with serial 5 mixes 131077. The offsets 1 to 4
        // below then give each timestamp and SSRC its own start, and the two SSRCs always differ.
        const std::uint32_t seed = Mix(static_cast<std::uint32_t>(port.number) << 16 ^ port.callSerial);
        track.seqOut = static_cast<std::uint16_t>(seed);
        track.seqIn = static_cast<std::uint16_t>(seed >> 16);
        track.tsOut = Mix(seed + 1);
        track.tsIn = Mix(seed + 2);
        track.ssrcOut = Mix(seed + 3);
        track.ssrcIn = Mix(seed + 4);
        track.rtpPackets = 0;
        track.marker = true;
        if (Everything())
            Arp(phone);
        if (Tcp())
            Register(phone, track);
        // Built even when SIP over UDP is filtered out, because the log line below quotes its
        // first line.
        const std::string invite = CSimSip::Invite(phone, track.dialog);
        if (Udp())
        {
            Sip(phone, true, invite);
            Sip(phone, false, CSimSip::Trying(phone, track.dialog));
            Sip(phone, false, CSimSip::InviteOk(phone, track.dialog));
            Sip(phone, true, CSimSip::Ack(phone, track.dialog));
        }
        m_log.Line(prefix + "call started from " + phone.address + " (" + phone.uri + "), " +
                   FirstLine(invite) + ", PBX " + phone.PbxAddress() + ", " + phone.payloadName + ", RTP " +
                   std::to_string(phone.rtpPort) + " <-> " + std::to_string(phone.pbxRtpPort) +
                   (phone.vlan ? ", VLAN " + std::to_string(phone.vlan) : std::string()));
    }
    // Runs after the start block, so a new call gets its first RTP pair in the same update, behind
    // its ACK.
    if (track.active && Udp())
        Rtp(port, track);
}
