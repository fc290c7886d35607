// The diagnostic capture: a libpcap savefile of synthesized phone traffic and
// the VOIP.txt log with the capture filter.
#include "SharedFolderLayout.h"
#include "SimFixture.h"
#include "TestAccounts.h"
#include "WaitUntil.h"

#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

using SimCapture = SimFixture;
using TestWait::WaitUntil;

namespace
{
// One captured packet, decoded as far as the tests need. Fields keep 0 or stay empty where a layer
// is absent: vlan is 0 without a tag, and ARP frames have no protocol, ports or payload.
struct Frame
{
    std::vector<std::uint8_t> bytes;
    int vlan = 0;
    int type = 0;     // ethertype after the tag
    int protocol = 0; // 6 TCP, 17 UDP
    int sourcePort = 0;
    int destinationPort = 0;
    std::string payload;
};

struct Capture
{
    bool opened = false;
    int linkType = 0;
    std::vector<Frame> frames;

    size_t Count(const std::function<bool(const Frame&)>& match) const
    {
        return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), match));
    }
};

// Reads big-endian, as network headers are: bytes 81 00 give 0x8100. Past the end it gives 0, so a
// frame too short for an ethertype matches none.
int Get16(const std::vector<std::uint8_t>& b, size_t at)
{
    return at + 1 < b.size() ? b[at] << 8 | b[at + 1] : 0;
}

Capture ReadCapture(const std::string& path)
{
    Capture capture;
    char error[PCAP_ERRBUF_SIZE];
    // A missing or unreadable file leaves opened false with no frames, which lets the tests poll
    // before the savefile exists.
    pcap_t* file = pcap_open_offline(path.c_str(), error);
    if (!file)
        return capture;
    capture.opened = true;
    capture.linkType = pcap_datalink(file);
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    // pcap_next_ex returns 1 per packet and another value at the end or on an error, so a file
    // still being written yields the packets read up to there.
    while (pcap_next_ex(file, &header, &data) == 1)
    {
        Frame frame;
        // The data belongs to libpcap and is valid only until the next read, hence the copy;
        // caplen is the length actually stored.
        frame.bytes.assign(data, data + header->caplen);
        size_t at = 12;
        frame.type = Get16(frame.bytes, at);
        // A VLAN tag moves the real ethertype from byte 12 to byte 16; the low 12 bits of the
        // tag's second half are the VLAN number.
        if (frame.type == 0x8100)
        {
            frame.vlan = Get16(frame.bytes, at + 2) & 0x0FFF;
            at += 4;
            frame.type = Get16(frame.bytes, at);
        }
        at += 2;
        size_t transport = 0;
        if (frame.type == 0x0800)
        {
            frame.protocol = frame.bytes[at + 9];
            // The low nibble counts 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 header
            // bytes.
            transport = at + (frame.bytes[at] & 0x0F) * 4;
        }
        else if (frame.type == 0x86DD)
        {
            frame.protocol = frame.bytes[at + 6];
            // The fixed IPv6 header is 40 bytes; extension headers aren't walked.
            transport = at + 40;
        }
        if (transport)
        {
            frame.sourcePort = Get16(frame.bytes, transport);
            frame.destinationPort = Get16(frame.bytes, transport + 2);
            // TCP gives its header length in words in the high nibble of byte 12 (0x50 means 20
            // bytes); UDP's is a fixed 8.
            const size_t data_at =
                transport + (frame.protocol == 6 ? (frame.bytes[transport + 12] >> 4) * 4 : 8);
            if (data_at <= frame.bytes.size())
                frame.payload.assign(frame.bytes.begin() + static_cast<std::ptrdiff_t>(data_at),
                                     frame.bytes.end());
        }
        capture.frames.push_back(frame);
    }
    pcap_close(file);
    return capture;
}

// Tests only the start of the payload, neither port nor protocol, so a caller adds the protocol
// where it matters.
bool IsSip(const Frame& f, const char* start)
{
    return f.payload.rfind(start, 0) == 0;
}

// A UDP payload of at least the 12-byte RTP header whose top two bits say version 2. SIP text on a
// port other than 5060 fails too: 'I' is 0x49, and 0x49 & 0xC0 is 0x40, not 0x80.
bool IsRtp(const Frame& f)
{
    return f.protocol == 17 && f.sourcePort != 5060 && f.destinationPort != 5060 && f.payload.size() >= 12 &&
           (static_cast<unsigned char>(f.payload[0]) & 0xC0) == 0x80;
}

// The top bit of the second byte is the marker, so 0x88 is type 8 with the marker set. Needs two
// bytes of payload, which IsRtp, tested first by the callers, ensures.
int PayloadType(const Frame& f)
{
    return static_cast<unsigned char>(f.payload[1]) & 0x7F;
}

// WaitStep counts these lines from 1, waits included: 8 is the last before the first wait, 11 the
// second offhook, 14 the last onhook. Adding a line shifts the numbers in the tests below.
const char* kTwoPhones = "info 2 7 192.168.10.21:5060\n"
                         "info 2 8 sip:201@pbx.test\n"
                         "info 2 9 PCMA\n"
                         "info 2 12 00:0b:82:1a:2b:21\n"
                         "vlan 2 10\n"
                         "info 3 7 [2001:db8::22]:5062\n"
                         "info 3 9 G729\n"
                         "audio 2 all speech\n"
                         "wait\n"
                         "offhook 2\n"
                         "offhook 3\n"
                         "wait\n"
                         "onhook 2\n"
                         "onhook 3\n";

// The text log is written line by line as the capture goes on.
bool WaitForLogLines(const std::string& path, const std::vector<std::string>& lines)
{
    return WaitUntil(
        [&]
        {
            std::ifstream file(path, std::ios::binary);
            const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            return std::all_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return log.find(line) != std::string::npos; });
        });
}
} // namespace

TEST_F(SimCapture, CapturesTheCallsOfThePhones)
{
    Start(kTwoPhones);
    ASSERT_EQ(1, sim.WaitStep(8, 30000));
    ASSERT_EQ(0, sim.DeviceCtrl(1, 1, "255"));
    sim.ControlMonitor(1, 1);
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(11, 30000));
    // The savefile grows while the calls run; what it shows so far is written.
    const auto rtpSoFar = [&](const std::function<bool(const Frame&)>& match)
    { return ReadCapture(LogFolder() + "1_log.pcap").Count(match) >= 20; };
    // Both streams need 20 RTP frames before the phones hang up, so the counts checked below don't
    // depend on the machine's speed.
    ASSERT_TRUE(WaitUntil([&] { return rtpSoFar([](const Frame& f) { return IsRtp(f) && f.vlan == 10; }); }));
    ASSERT_TRUE(
        WaitUntil([&] { return rtpSoFar([](const Frame& f) { return IsRtp(f) && f.type == 0x86DD; }); }));
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(14, 30000));
    // The capture must still run when the calls end, or the two BYEs would be missing.
    ASSERT_TRUE(WaitForLogLines(LogFolder() + "VOIP.txt", {"Port 2: call ended", "Port 3: call ended"}));
    ASSERT_EQ(0, sim.DeviceCtrl(1, 1, "1"));
    sim.ControlMonitor(1, 0);

    const Capture capture = ReadCapture(LogFolder() + "1_log.pcap");
    ASSERT_TRUE(capture.opened);
    EXPECT_EQ(DLT_EN10MB, capture.linkType);
    EXPECT_EQ(2u, capture.Count([](const Frame& f) { return IsSip(f, "INVITE sip:"); }));
    EXPECT_EQ(2u, capture.Count([](const Frame& f) { return IsSip(f, "ACK sip:"); }));
    EXPECT_EQ(2u, capture.Count([](const Frame& f) { return IsSip(f, "BYE sip:"); }));
    EXPECT_GE(capture.Count([](const Frame& f) { return f.protocol == 6 && IsSip(f, "REGISTER sip:"); }), 2u);
    EXPECT_GE(capture.Count([](const Frame& f) { return f.type == 0x0806; }), 2u) << "ARP of the IPv4 phone";

    // Port 2: IPv4 on VLAN 10 with A-law RTP; port 3: IPv6, untagged, G.729.
    const size_t rtp2 =
        capture.Count([](const Frame& f) { return IsRtp(f) && f.vlan == 10 && PayloadType(f) == 8; });
    const size_t rtp3 = capture.Count(
        [](const Frame& f) { return IsRtp(f) && f.type == 0x86DD && f.vlan == 0 && PayloadType(f) == 18; });
    EXPECT_GE(rtp2, 20u);
    EXPECT_GE(rtp3, 20u);
    // No RTP besides the two expected streams: a frame with a wrong payload type or VLAN shows
    // here.
    EXPECT_EQ(capture.Count(IsRtp), rtp2 + rtp3);
    EXPECT_EQ(0u, capture.Count([](const Frame& f) { return f.vlan == 10 && f.type == 0x86DD; }));

    const std::string log = ReadFile(LogFolder() + "VOIP.txt");
    EXPECT_NE(std::string::npos, log.find("capture filter everything (255)")) << log;
    EXPECT_NE(std::string::npos, log.find("Capture filter set to UDP only (1)")) << log;
    EXPECT_NE(std::string::npos, log.find("Port 2: call started from 192.168.10.21:5060")) << log;
    // The logged packet count must equal the number of frames read back, so the file has to be
    // complete once ControlMonitor(1, 0) returns.
    EXPECT_NE(std::string::npos,
              log.find("Capture stopped on port 1: " + std::to_string(capture.frames.size()) +
                       " packets written to 1_log.pcap"))
        << log;
}

TEST_F(SimCapture, TcpdumpReadsTheCaptureWithValidChecksums)
{
    if (std::system("command -v tcpdump >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tcpdump is not installed";
    Start(kTwoPhones);
    ASSERT_EQ(1, sim.WaitStep(8, 30000));
    sim.ControlMonitor(2, 1);
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(11, 30000));
    // Hanging up before the capture has taken up the calls could leave them out, so both starts
    // are awaited first.
    ASSERT_TRUE(WaitForLogLines(LogFolder() + "VOIP.txt", {"Port 2: call started", "Port 3: call started"}));
    sim.Release();
    ASSERT_EQ(1, sim.WaitStep(14, 30000));
    ASSERT_TRUE(WaitForLogLines(LogFolder() + "VOIP.txt", {"Port 2: call ended", "Port 3: call ended"}));
    sim.ControlMonitor(2, 0);

    const std::string path = LogFolder() + "2_log.pcap";
    const size_t frames = ReadCapture(path).frames.size();
    ASSERT_GT(frames, 0u);
    // -vv makes tcpdump verify checksums and print the verdict, which the searches for "bad" and
    // "incorrect" below rely on; -nn keeps it from looking up names.
    const std::string command = "tcpdump -nn -vv -r '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string output;
    char line[4096];
    size_t packets = 0;
    while (std::fgets(line, sizeof line, pipe))
    {
        output += line;
        if (line[0] >= '0' && line[0] <= '9') // each packet's first line starts with its time
            ++packets;
    }
    EXPECT_EQ(0, pclose(pipe)) << output;
    EXPECT_EQ(frames, packets);
    EXPECT_EQ(std::string::npos, output.find("bad")) << output;
    EXPECT_EQ(std::string::npos, output.find("incorrect")) << output;
    EXPECT_NE(std::string::npos, output.find("INVITE sip:")) << output;
}

struct FilterCase
{
    const char* name;
    const char* argument;
    bool udp;
    bool tcp;
    bool arp;
};

// GoogleTest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo(const FilterCase& value, std::ostream* out)
{
    *out << value.name;
}

class SimCaptureFilter : public SimFixture, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(SimCaptureFilter, FilterDecidesWhatIsWritten)
{
    const FilterCase& c = GetParam();
    Start("info 2 7 10.0.0.5:5060\noffhook 2\n");
    ASSERT_EQ(1, sim.WaitStep(2, 30000));
    ASSERT_EQ(0, sim.DeviceCtrl(1, 1, c.argument));
    sim.ControlMonitor(1, 1);
    // The call is taken up at the capture's first tick, whatever the filter lets through.
    ASSERT_TRUE(WaitForLogLines(LogFolder() + "VOIP.txt", {"Port 2: call started"}));
    sim.ControlMonitor(1, 0);

    const Capture capture = ReadCapture(LogFolder() + "1_log.pcap");
    ASSERT_TRUE(capture.opened);
    // Each kind must be present or absent as the case says; the amount doesn't matter.
    EXPECT_EQ(c.udp, capture.Count([](const Frame& f) { return f.protocol == 17; }) > 0);
    EXPECT_EQ(c.tcp, capture.Count([](const Frame& f) { return f.protocol == 6; }) > 0);
    EXPECT_EQ(c.arp, capture.Count([](const Frame& f) { return f.type == 0x0806; }) > 0);
    EXPECT_NE(std::string::npos,
              ReadFile(LogFolder() + "VOIP.txt").find(std::string("(") + c.argument + ")"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SimCaptureFilter,
                         ::testing::Values(FilterCase{"udp", "1", true, false, false},
                                           FilterCase{"tcp", "2", false, true, false},
                                           FilterCase{"udp_and_tcp", "3", true, true, false},
                                           FilterCase{"everything", "255", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCapture, DeviceCtrlAcceptsOnlyTheKnownFilters)
{
    struct Case
    {
        int command;
        const char* argument;
        int result;
    };
    // Command 1 is to take the listed numbers only as exact strings: " 1" and "0x1" are refused.
    // Command 0 is accepted with an empty argument.
    const Case cases[] = {{1, "1", 0},      {1, "2", 0},  {1, "3", 0},  {1, "255", 0},
                          {0, "", 0},       {1, "4", -1}, {1, "", -1},  {1, " 1", -1},
                          {1, nullptr, -1}, {2, "1", -1}, {-1, "", -1}, {1, "0x1", -1}};
    // A null argument is printed as a word, since streaming a null char pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(c.result, sim.DeviceCtrl(1, c.command, c.argument))
            << c.command << " " << (c.argument ? c.argument : "null");
}

TEST_F(SimCapture, CloseCompletesARunningCapture)
{
    Start("status 1 0\n");
    ASSERT_EQ(1, sim.WaitStep(1, 30000));
    sim.ControlMonitor(4, 1);
    sim.Close();
    // libpcap opens a savefile only if its file header is there, so this holds for an empty
    // capture too once Close has written it out.
    const Capture capture = ReadCapture(LogFolder() + "4_log.pcap");
    EXPECT_TRUE(capture.opened);
    EXPECT_NE(std::string::npos,
              ReadFile(LogFolder() + "VOIP.txt").find("Capture stopped on port 4: 0 packets"));
}

TEST_F(SimCapture, NamesTheConfiguredCaptureDevice)
{
    const std::string folder = m_root->CommonAppData() + "/Brennisk/Configuration";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Start.
    std::ofstream(folder + "/voip-sip.xml")
        << "<?xml version=\"1.0\"?>\n<Settings><Section><SetupMode>true</SetupMode>"
           "<CaptureDevice>eth7</CaptureDevice></Section></Settings>\n";
    Start("status 1 0\n");
    sim.ControlMonitor(1, 1);
    sim.ControlMonitor(1, 0);
    EXPECT_NE(std::string::npos, ReadFile(LogFolder() + "VOIP.txt").find("capture device eth7"));
}

// The log folder is the configuration group's: links that a member plants at
// the two log names are refused, and what the engine running as root creates
// there is 0660 of the group.
TEST_F(SimCapture, PlantedLinksAreNotFollowedAndNewLogsAreTheGroups)
{
    TestAccounts accounts;
    if (!accounts.Available())
        GTEST_SKIP() << "needs root to create a group and users";
    const uid_t member = accounts.AddUser(true);
    ASSERT_NE(0u, member);
    SharedFolderLayout layout(*m_root, accounts.GroupId());
    ASSERT_TRUE(layout.Install());
    const std::string secret = layout.Secret();
    const std::string folder = LogFolder();
    // The links are made under the member's account, so planting them takes no more than that
    // user's access to the folder.
    ASSERT_EQ(0, TestAccounts::RunAs(
                     member,
                     [&]
                     {
                         return ::symlink(secret.c_str(), (folder + "VOIP.txt").c_str()) == 0 &&
                                        ::symlink(secret.c_str(), (folder + "1_log.pcap").c_str()) == 0
                                    ? 0
                                    : 1;
                     }));

    Start(kTwoPhones);
    ASSERT_EQ(1, sim.WaitStep(8, 5000));
    // Port 1 meets planted links at both names; port 2's savefile name is free, so that one is
    // newly created and shows mode and group.
    for (const int port : {1, 2})
    {
        sim.ControlMonitor(port, 1);
        sim.ControlMonitor(port, 0);
    }

    EXPECT_EQ("root only\n", ReadFile(secret));
    struct stat info = {};
    // lstat describes the entry itself: a link at this name would show its own mode, not its
    // target's.
    ASSERT_EQ(0, ::lstat((folder + "2_log.pcap").c_str(), &info));
    EXPECT_EQ(0660u, info.st_mode & 07777);
    EXPECT_EQ(accounts.GroupId(), info.st_gid);
}
