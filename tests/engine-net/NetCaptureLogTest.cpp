// MP_ControlMonitor's capture log: <port>_log.pcap filtered by the capture
// filter and read back with tcpdump, and VOIP.txt.
#include "NetFixture.h"

#include <array>
#include <cstdio>
#include <memory>

namespace
{
// The expected log lines below spell out these addresses and ports as text, so a change here must
// be repeated there.
const NetEnd kPhone = MakeEnd("10.0.0.5", 5060, 0x05);
const NetEnd kPbx = MakeEnd("10.0.0.1", 5060, 0x01);

// Lines tcpdump prints for a capture file, or -1 when it cannot read it.
int TcpdumpLines(const std::string& file)
{
    const std::string command = "tcpdump -n -r '" + file + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return -1;
    int lines = 0;
    std::array<char, 4096> line{};
    // Each fgets call returns at most one line, so this counts packets while tcpdump prints one
    // line per packet, shorter than the buffer.
    while (std::fgets(line.data(), line.size(), pipe.get()))
        ++lines;
    return lines;
}

struct FilterCase
{
    const char* argument;
    int packets; // of the 2 SIP, 10 RTP, 1 TCP and 1 ARP frames written
    // Searched for in VOIP.txt after "capture filter ", so it must match the engine's wording
    // exactly.
    const char* name;
};

class NetCaptureLogTest : public NetFixture, public ::testing::WithParamInterface<FilterCase>
{
};

// The counts add up from the frames the test writes: 2 SIP + 10 RTP = 12 over UDP, 13 with the TCP
// REGISTER, 14 with the ARP frame.
const FilterCase kFilters[] = {
    {"1", 12, "UDP only (1)"},
    {"2", 1, "TCP only (2)"},
    {"3", 13, "UDP and TCP (3)"},
    {"255", 14, "everything (255)"},
};
} // namespace

TEST_P(NetCaptureLogTest, LogHoldsWhatTheFilterLetsThrough)
{
    const FilterCase& filter = GetParam();
    auto out = OpenFifo();
    // The filter is set and the log started before the first frame is written; a later start could
    // miss frames and spoil the exact counts.
    ASSERT_EQ(0, Net().DeviceCtrl(1, 1, filter.argument));
    Net().ControlMonitor(1, 1);

    NetPackets packets;
    SipCall call;
    out->Write(packets.Udp(kPhone, kPbx, call.Invite(SipCall::Sdp(kPhone.ip, 4000))));
    out->Write(packets.Udp(kPbx, kPhone, call.Ok(SipCall::Sdp(kPbx.ip, 5004))));
    // The media ends keep the SIP addresses but take the ports announced in the two SDP bodies,
    // 4000 and 5004.
    NetEnd phoneMedia = kPhone, pbxMedia = kPbx;
    phoneMedia.port = 4000;
    pbxMedia.port = 5004;
    // Payload type 0 is PCMU, one byte per sample, so the timestamp advances by the 160 payload
    // bytes: packet 9 carries 1440.
    for (std::uint16_t i = 0; i < 10; ++i)
        out->Write(
            packets.Udp(phoneMedia, pbxMedia, NetPackets::Rtp(0, i, i * 160u, 0xabcd, Bytes(160, 0xFF))));
    SipCall tcp;
    tcp.transport = "TCP";
    tcp.callId = "register@test";
    out->Write(packets.Tcp(kPhone, kPbx, 100, 0x18, tcp.Register("sip:201@pbx.test")));
    out->Write(packets.Arp(kPhone));
    out->Close();
    // Closing the writer ends the FIFO's stream, so the engine can run out of input; stopping the
    // log before that could cut off frames still on their way.
    ASSERT_EQ(1, Net().WaitIdle(10000));
    Net().ControlMonitor(1, 0);

    EXPECT_EQ(filter.packets, TcpdumpLines(LogFolder() + "1_log.pcap"));
    // These expectations are the same for every filter: with "2" the pcap holds one packet, yet
    // VOIP.txt must still report the INVITE and all 10 RTP packets.
    const std::string voip = ReadFile(LogFolder() + "VOIP.txt");
    EXPECT_NE(std::string::npos, voip.find("Capture started on port 1 into 1_log.pcap, capture device "));
    EXPECT_NE(std::string::npos, voip.find(std::string("capture filter ") + filter.name));
    EXPECT_NE(std::string::npos,
              voip.find("SIP UDP 10.0.0.5:5060 -> 10.0.0.1:5060 INVITE sip:01632960123@pbx.test"));
    EXPECT_NE(std::string::npos, voip.find("SIP TCP 10.0.0.5:5060 -> 10.0.0.1:5060 REGISTER sip:pbx.test"));
    EXPECT_NE(std::string::npos, voip.find("RTP stream 10.0.0.5:4000 -> 10.0.0.1:5004 SSRC 0x0000abcd PCMU"));
    EXPECT_NE(std::string::npos, voip.find("Port 1: call information item 7 \"10.0.0.5:5060\""));
    EXPECT_NE(std::string::npos,
              voip.find("RTP stream 10.0.0.5:4000 -> 10.0.0.1:5004 SSRC 0x0000abcd PCMU: 10 packets"));
    EXPECT_NE(std::string::npos, voip.find("Capture stopped on port 1: " + std::to_string(filter.packets) +
                                           " packets written to 1_log.pcap"));
    // A file is read without loss.
    EXPECT_NE(std::string::npos, voip.find("0 packets dropped by the kernel, 0 by the engine"));
}

INSTANTIATE_TEST_SUITE_P(Filters, NetCaptureLogTest, ::testing::ValuesIn(kFilters));

class NetDeviceCtrlTest : public NetFixture
{
};

TEST_F(NetDeviceCtrlTest, OnlyTheFourFiltersAndTheResetAreAccepted)
{
    const std::string file = Path("empty.pcap");
    PcapWriter(file, DLT_EN10MB).Close();
    Play(file);
    EXPECT_EQ(0, Net().DeviceCtrl(1, 0, ""));
    // "256" lies just past an accepted value, and "1 " shows that a valid number with trailing
    // text is refused too.
    for (const char* bad : {"0", "4", "256", "", "1 ", "x"})
        EXPECT_EQ(-1, Net().DeviceCtrl(1, 1, bad)) << bad;
    EXPECT_EQ(-1, Net().DeviceCtrl(1, 1, nullptr));
    // The argument "1" is accepted when the second parameter is 1, so the refusal here comes from
    // the 2.
    EXPECT_EQ(-1, Net().DeviceCtrl(1, 2, "1"));
}

// A hostile phone cannot write escape sequences or lines of its own into VOIP.txt.
TEST_F(NetDeviceCtrlTest, ForeignTextReachesTheTextLogPrintableOnly)
{
    auto out = OpenFifo();
    Net().ControlMonitor(2, 1);
    NetPackets packets;
    SipCall call;
    // The hex escape ends at '[', which is no hex digit, so the string holds the single byte 0x1b
    // followed by "[2J".
    call.callId = "evil\x1b[2J\rforged line@test";
    out->Write(packets.Udp(kPhone, kPbx, call.Invite(SipCall::Sdp(kPhone.ip, 4000))));
    out->Close();
    ASSERT_EQ(1, Net().WaitIdle(10000));
    Net().ControlMonitor(2, 0);
    const std::string voip = ReadFile(LogFolder() + "VOIP.txt");
    EXPECT_EQ(std::string::npos, voip.find('\x1b'));
    EXPECT_EQ(std::string::npos, voip.find('\r'));
    // Each control character becomes one '?', while the printable "[2J" stays as it was.
    EXPECT_NE(std::string::npos, voip.find("Call-ID evil?[2J?forged line@test"));
}

// A log started while the capture still opens gets the capture's link type.
TEST_F(NetDeviceCtrlTest, LogStartedBeforeTheCaptureOpensHasItsLinkType)
{
    // OpenFifo() would also open the writer, but here the log has to start before there is one.
    const std::string fifo = Path("cooked.fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ::setenv("CORVANE_NET_CAPTURE_FILE", fifo.c_str(), 1);
    Net().Open();
    Net().SetCallback(&NetRecorder::Callback);
    Net().ControlMonitor(1, 1); // the helper waits for the FIFO's writer: nothing is open yet
    NetPackets packets;
    // Set before LinkType() and Udp() are called, so that the file header and the frames agree.
    packets.link = NetPackets::Link::Cooked;
    SipCall call;
    {
        // The writer's scope ends before WaitIdle(), which closes the FIFO and ends the capture's
        // input.
        PcapWriter out(fifo, packets.LinkType());
        out.Write(packets.Udp(kPhone, kPbx, call.Invite(SipCall::Sdp(kPhone.ip, 4000))));
    }
    ASSERT_EQ(1, Net().WaitIdle(10000));
    Net().ControlMonitor(1, 0);
    // Standard error is merged in because tcpdump prints the file's link type there, not among the
    // packets.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("tcpdump -n -r '" + LogFolder() + "1_log.pcap' 2>&1").c_str(), "r"), pclose);
    std::string text;
    std::array<char, 4096> line{};
    while (pipe && std::fgets(line.data(), line.size(), pipe.get()))
        text += line.data();
    EXPECT_NE(std::string::npos, text.find("LINUX_SLL")) << text;
    EXPECT_NE(std::string::npos, text.find("10.0.0.5.5060 > 10.0.0.1.5060: SIP")) << text;
}
