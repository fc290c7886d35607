// Calls in capture files read through the capture helper: how phones, their
// items and their calls are reported for each kind of framing.
#include "NetFixture.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace
{
const NetEnd kPhone = MakeEnd("10.0.0.5", 5060, 0x05);
const NetEnd kPbx = MakeEnd("10.0.0.1", 5060, 0x01);
const NetEnd kPhone6 = MakeEnd("2001:db8::5", 5060, 0x05);
const NetEnd kPbx6 = MakeEnd("2001:db8::1", 5060, 0x01);

struct Framing
{
    const char* name;
    NetPackets::Link link;
    std::vector<int> vlans;
    bool v6;
    size_t fragmentSize;
    bool tcp;
    int vlanEvent; // expected event 24 value, -1 none
    const char* item7;
    const char* item12;
};

const Framing kFramings[] = {
    {"untagged", NetPackets::Link::Ethernet, {}, false, 0, false, -1, "10.0.0.5:5060", "02:1a:2b:3c:4d:05"},
    {"vlan", NetPackets::Link::Ethernet, {100}, false, 0, false, 100, "10.0.0.5:5060", "02:1a:2b:3c:4d:05"},
    {"double_tagged",
     NetPackets::Link::Ethernet,
     {200, 300},
     false,
     0,
     false,
     300,
     "10.0.0.5:5060",
     "02:1a:2b:3c:4d:05"},
    {"ipv6", NetPackets::Link::Ethernet, {}, true, 0, false, -1, "[2001:db8::5]:5060", "02:1a:2b:3c:4d:05"},
    {"ipv4_fragments",
     NetPackets::Link::Ethernet,
     {},
     false,
     296,
     false,
     -1,
     "10.0.0.5:5060",
     "02:1a:2b:3c:4d:05"},
    {"ipv6_fragments",
     NetPackets::Link::Ethernet,
     {42},
     true,
     296,
     false,
     42,
     "[2001:db8::5]:5060",
     "02:1a:2b:3c:4d:05"},
    {"tcp", NetPackets::Link::Ethernet, {}, false, 0, true, -1, "10.0.0.5:5060", "02:1a:2b:3c:4d:05"},
    {"tcp_ipv6",
     NetPackets::Link::Ethernet,
     {7},
     true,
     0,
     true,
     7,
     "[2001:db8::5]:5060",
     "02:1a:2b:3c:4d:05"},
    {"linux_cooked", NetPackets::Link::Cooked, {}, false, 0, false, -1, "10.0.0.5:5060", "02:1a:2b:3c:4d:05"},
    {"raw_ip", NetPackets::Link::Raw, {}, false, 0, false, -1, "10.0.0.5:5060", ""},
};

class NetFramingTest : public NetFixture, public ::testing::WithParamInterface<Framing>
{
};

// The phone's INVITE and the PBX's answer, framed as the case says.
void WriteCall(PcapWriter& out, NetPackets& packets, const Framing& framing)
{
    const NetEnd& phone = framing.v6 ? kPhone6 : kPhone;
    const NetEnd& pbx = framing.v6 ? kPbx6 : kPbx;
    SipCall call;
    call.transport = framing.tcp ? "TCP" : "UDP";
    // Long enough to need several fragments.
    const std::string pad = "a=x-pad:" + std::string(700, 'p') + "\r\n";
    const std::string invite = call.Invite(SipCall::Sdp(phone.ip, 4000) + pad);
    const std::string answer = call.Ok(SipCall::Sdp(pbx.ip, 5004, "0 101"));
    if (!framing.tcp)
    {
        out.Write(packets.Udp(phone, pbx, invite));
        out.Advance(0.05);
        out.Write(packets.Udp(pbx, phone, answer));
        return;
    }
    // Split over three segments one way; two messages in one segment the other way.
    out.Write(packets.Tcp(phone, pbx, 1000, 0x02, ""));
    out.Write(packets.Tcp(pbx, phone, 5000, 0x12, ""));
    const size_t third = invite.size() / 3;
    std::uint32_t seq = 1001;
    for (size_t at = 0; at < invite.size(); at += third)
    {
        const std::string part = invite.substr(at, third);
        out.Write(packets.Tcp(phone, pbx, seq, 0x18, part));
        seq += static_cast<std::uint32_t>(part.size());
    }
    const std::string trying = call.Response(100, "Trying", "INVITE", 1, call.caller, call.callee);
    out.Write(packets.Tcp(pbx, phone, 5001, 0x18, trying + answer));
}
} // namespace

TEST_P(NetFramingTest, PhoneOfACallIsReportedOnPortOne)
{
    const Framing& framing = GetParam();
    NetPackets packets;
    packets.link = framing.link;
    packets.vlans = framing.vlans;
    packets.fragmentSize = framing.fragmentSize;
    packets.reverseFragments = framing.fragmentSize > 0;
    const std::string file = Path("call.pcap");
    {
        PcapWriter out(file, packets.LinkType());
        WriteCall(out, packets, framing);
    }
    Play(file);

    EXPECT_EQ((std::vector<int>{1, 0, 0}), Recorder().Values(1, 1)); // opening, ready, the phone's port
    EXPECT_EQ((std::vector<std::string>{framing.item7}), Recorder().Texts(1, 20));
    EXPECT_EQ((std::vector<std::string>{"sip:201@pbx.test"}), Recorder().Texts(1, 21));
    EXPECT_EQ((std::vector<std::string>{"PCMU"}), Recorder().Texts(1, 22));
    EXPECT_EQ(*framing.item12 ? std::vector<std::string>{framing.item12} : std::vector<std::string>{},
              Recorder().Texts(1, 25));
    EXPECT_EQ(framing.vlanEvent >= 0 ? std::vector<int>{framing.vlanEvent} : std::vector<int>{},
              Recorder().Values(1, 24));
    EXPECT_EQ("01632960123", std::string(Net().GetCallerID(1)));
    EXPECT_EQ(3, Net().GetCallState(1));
    EXPECT_EQ(0, Net().GetStatus(1));
    EXPECT_EQ(-1, Net().GetStatus(2)); // no second phone
}

INSTANTIATE_TEST_SUITE_P(Framings, NetFramingTest, ::testing::ValuesIn(kFramings),
                         [](const ::testing::TestParamInfo<Framing>& info)
                         { return std::string(info.param.name); });

class NetCallTest : public NetFixture
{
};

// A whole outgoing call, the user dialling more digits during it, then hanging up.
TEST_F(NetCallTest, OutgoingCallWithDigitsAndHangUp)
{
    NetPackets packets;
    SipCall call;
    const std::string file = Path("call.pcap");
    {
        PcapWriter out(file, DLT_EN10MB);
        out.Write(packets.Udp(kPhone, kPbx, call.Register("sip:201@pbx.test")));
        out.Write(packets.Udp(kPhone, kPbx, call.Invite(SipCall::Sdp(kPhone.ip, 4000))));
        out.Write(packets.Udp(kPbx, kPhone, call.Ok(SipCall::Sdp(kPbx.ip, 5004))));
        out.Write(packets.Udp(kPhone, kPbx, call.Ack()));
        NetEnd phoneMedia = kPhone, pbxMedia = kPbx;
        phoneMedia.port = 4000;
        pbxMedia.port = 5004;
        std::uint16_t seq = 1;
        // Digit 4 as an RFC 4733 event: three packets with one timestamp, then the end thrice.
        for (int i = 0; i < 6; ++i)
            out.Write(
                packets.Udp(phoneMedia, pbxMedia,
                            NetPackets::Rtp(101, seq++, 8000, 0x1234,
                                            {4, static_cast<std::uint8_t>(i >= 3 ? 0x8a : 0x0a), 0, 160})));
        // Digit 7 as SIP INFO, retransmitted once.
        const std::string info = call.Request("INFO", call.callee, call.caller, call.callee, 3,
                                              "Signal=7\r\nDuration=160\r\n", "application/dtmf-relay");
        out.Write(packets.Udp(kPhone, kPbx, info));
        out.Write(packets.Udp(kPhone, kPbx, info));
        out.Write(packets.Udp(kPhone, kPbx, call.Bye()));
    }
    Play(file);

    EXPECT_EQ("0163296012347", std::string(Net().GetCallerID(1)));
    const auto ids = Recorder().Texts(1, 9);
    ASSERT_FALSE(ids.empty());
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(0u, ids[i].rfind(ids[i - 1], 0)) << ids[i - 1] << " then " << ids[i]; // only grows
    EXPECT_EQ("0", Recorder().Texts(1, 8).back());
    EXPECT_EQ(0, Net().GetCallState(1));
    EXPECT_EQ(0, Net().GetStatus(1)); // the phone keeps its port after the call
}

// A call from the PBX to a phone that registered: ringing (9, on hook), then answered.
TEST_F(NetCallTest, IncomingCallRingsThenConnects)
{
    NetPackets packets;
    SipCall call;
    call.caller = "sip:+441632960999@pbx.test";
    call.callee = "sip:201@10.0.0.5";
    auto out = OpenFifo();
    out->Write(packets.Udp(kPhone, kPbx, call.Register("sip:201@pbx.test")));
    out->Write(packets.Udp(kPbx, kPhone, call.Invite(SipCall::Sdp(kPbx.ip, 5004))));
    out->Flush();
    ASSERT_TRUE(WaitForText(1, 8, "9"));
    EXPECT_EQ(9, Net().GetCallState(1));
    EXPECT_EQ("+441632960999", std::string(Net().GetCallerID(1)));
    EXPECT_EQ("sip:201@pbx.test", std::string(Net().GetCallInfo(1, 8)));
    EXPECT_EQ("10.0.0.5:5060", std::string(Net().GetCallInfo(1, 7)));

    out->Write(packets.Udp(kPhone, kPbx, call.Ok(SipCall::Sdp(kPhone.ip, 4000))));
    out->Close();
    ASSERT_EQ(1, Net().WaitIdle(10000));
    EXPECT_EQ(3, Net().GetCallState(1));
    EXPECT_EQ((std::vector<std::string>{"9", "3"}), Recorder().Texts(1, 8));
}

// Capture began after the registration: a phone known from an earlier call
// still takes the PBX's INVITE as a call to it, and the PBX gets no port.
TEST_F(NetCallTest, CallToAKnownPhoneFromAnUnknownPbx)
{
    NetPackets packets;
    const std::string file = Path("calls.pcap");
    {
        PcapWriter out(file, DLT_EN10MB);
        SipCall first, second;
        second.callId = "in@test";
        second.caller = "sip:999@pbx.test";
        second.callee = "sip:201@10.0.0.5";
        out.Write(packets.Udp(kPhone, kPbx, first.Invite(SipCall::Sdp(kPhone.ip, 4000))));
        out.Write(packets.Udp(kPhone, kPbx, first.Bye()));
        out.Write(packets.Udp(kPbx, kPhone, second.Invite(SipCall::Sdp(kPbx.ip, 5004))));
    }
    Play(file);
    EXPECT_EQ(9, Net().GetCallState(1));
    EXPECT_EQ("999", std::string(Net().GetCallerID(1)));
    EXPECT_EQ(-1, Net().GetStatus(2));
}

// Ports go to phones in the order of their first calls, not of their registrations.
TEST_F(NetCallTest, PortsFollowTheFirstCalls)
{
    NetPackets packets;
    const NetEnd phoneA = MakeEnd("10.0.0.10", 5060, 0x10);
    const NetEnd phoneB = MakeEnd("10.0.0.11", 5060, 0x11);
    const std::string file = Path("calls.pcap");
    {
        PcapWriter out(file, DLT_EN10MB);
        SipCall a, b;
        a.callId = "a@test";
        a.caller = "sip:210@pbx.test";
        b.callId = "b@test";
        b.caller = "sip:211@pbx.test";
        out.Write(packets.Udp(phoneA, kPbx, a.Register(a.caller)));
        out.Write(packets.Udp(phoneB, kPbx, b.Register(b.caller)));
        out.Write(packets.Udp(phoneB, kPbx, b.Invite(SipCall::Sdp(phoneB.ip, 4000))));
        out.Write(packets.Udp(phoneA, kPbx, a.Invite(SipCall::Sdp(phoneA.ip, 4000))));
    }
    Play(file);
    EXPECT_EQ("10.0.0.11:5060", std::string(Net().GetCallInfo(1, 7)));
    EXPECT_EQ("sip:211@pbx.test", std::string(Net().GetCallInfo(1, 8)));
    EXPECT_EQ("10.0.0.10:5060", std::string(Net().GetCallInfo(2, 7)));
    EXPECT_EQ("02:1a:2b:3c:4d:10", std::string(Net().GetCallInfo(2, 12)));
    EXPECT_EQ(1, Net().GetCallState(1)); // dialling
    EXPECT_EQ(16, Net().GetMaxNumPorts());
}

// With every port taken, the phone idle the longest gives its port up (-7).
TEST_F(NetCallTest, SeventeenthPhoneTakesThePortIdleTheLongest)
{
    NetPackets packets;
    const std::string file = Path("many.pcap");
    {
        PcapWriter out(file, DLT_EN10MB);
        for (int i = 0; i < 17; ++i)
        {
            const NetEnd phone =
                MakeEnd("10.0.1." + std::to_string(i + 1), 5060, static_cast<std::uint8_t>(0x40 + i));
            SipCall call;
            call.callId = "c" + std::to_string(i) + "@test";
            call.caller = "sip:3" + std::to_string(i) + "@pbx.test";
            out.Write(packets.Udp(phone, kPbx, call.Invite(SipCall::Sdp(phone.ip, 4000))));
            if (i < 16)
                out.Write(packets.Udp(
                    kPbx, phone, call.Response(486, "Busy Here", "INVITE", 1, call.caller, call.callee)));
            out.Advance(1.0);
        }
    }
    Play(file);
    EXPECT_EQ((std::vector<int>{1, 0, 0, -7, 0}), Recorder().Values(1, 1));
    EXPECT_EQ("10.0.1.17:5060", std::string(Net().GetCallInfo(1, 7)));
    EXPECT_EQ("10.0.1.2:5060", std::string(Net().GetCallInfo(2, 7)));
}

namespace
{
// A callback that blocks until the test opens the gate, like a wizard busy elsewhere.
struct Gate
{
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    int calls = 0;

    static Gate& Get()
    {
        static Gate gate;
        return gate;
    }
    static void Callback(int, int, int)
    {
        Gate& gate = Get();
        std::unique_lock<std::mutex> guard(gate.lock);
        ++gate.calls;
        gate.opened.wait(guard, [&] { return gate.open; });
    }
};
} // namespace

// Capture goes on while the callback is stuck, and what waits for it stays bounded.
TEST_F(NetCallTest, BlockedCallbackHoldsNeitherCaptureNorMemory)
{
    NetPackets packets;
    const std::string file = Path("burst.pcap");
    long written = 0;
    {
        PcapWriter out(file, DLT_EN10MB);
        for (int i = 0; i < 20000; ++i)
        {
            const NetEnd phone =
                MakeEnd("10.0.4." + std::to_string(1 + i % 16), 5060, static_cast<std::uint8_t>(i % 16));
            SipCall call;
            call.callId = "burst-" + std::to_string(i);
            call.caller = "sip:5" + std::to_string(i) + "@pbx.test";
            out.Write(packets.Udp(phone, kPbx, call.Invite(SipCall::Sdp(phone.ip, 4000))));
            out.Write(packets.Udp(kPbx, phone,
                                  call.Response(486, "Busy Here", "INVITE", 1, call.caller, call.callee)));
        }
        written = out.Count();
    }
    Gate::Get().open = false;
    Gate::Get().calls = 0;
    ::setenv("CORVANE_NET_CAPTURE_FILE", file.c_str(), 1);
    Net().Open();
    Net().SetCallback(&Gate::Callback);
    EXPECT_TRUE(WaitForPackets(written, 60000));
    EXPECT_EQ("10.0.4.16:5060", std::string(Net().GetCallInfo(16, 7))); // read on, past the stuck callback
    {
        std::lock_guard<std::mutex> guard(Gate::Get().lock);
        Gate::Get().open = true;
    }
    Gate::Get().opened.notify_all();
    ASSERT_EQ(1, Net().WaitIdle(20000));
    // 40000 messages changed items, caller ID and call state thousands of times; far fewer callbacks were
    // due.
    EXPECT_LT(Net().CallbackCount(), 4096 + 100);
    EXPECT_GT(Net().CallbackCount(), 16 * 6); // each port announced its phone at least
}
