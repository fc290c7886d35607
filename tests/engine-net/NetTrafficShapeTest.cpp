// Traffic as real networks deliver it, in capture files read through the
// capture helper like live capture: duplicated and conflicting fragments, TCP
// segments out of order, retransmitted and overlapping, and SDP offers whose
// first audio stream is declined. A phone sent in each shape is reported with
// its hardware address, address of record and encoding.
#include "NetFixture.h"

#include <functional>

namespace
{
const NetEnd kPhone = MakeEnd("10.0.0.5", 5060, 0x05);
const NetEnd kPbx = MakeEnd("10.0.0.1", 5060, 0x01);
const NetEnd kPhone6 = MakeEnd("2001:db8::5", 5060, 0x05);
const NetEnd kPbx6 = MakeEnd("2001:db8::1", 5060, 0x01);

// Long enough to need several fragments or segments.
std::string Invite(const NetEnd& phone, const std::string& sdp = "")
{
    SipCall call;
    const std::string pad = "a=x-pad:" + std::string(700, 'p') + "\r\n";
    return call.Invite((sdp.empty() ? SipCall::Sdp(phone.ip, 4000) : sdp) + pad);
}

std::string InviteTcp()
{
    SipCall call;
    call.transport = "TCP";
    return call.Invite(SipCall::Sdp(kPhone.ip, 4000) + "a=x-pad:" + std::string(700, 'p') + "\r\n");
}

// Segments of `text` from `seq`, `size` bytes each, in the order `order` names them.
void Segments(PcapWriter& out, NetPackets& packets, std::uint32_t seq, const std::string& text, size_t size,
              const std::vector<size_t>& order)
{
    for (size_t index : order)
    {
        const size_t at = index * size;
        out.Write(
            packets.Tcp(kPhone, kPbx, seq + static_cast<std::uint32_t>(at), 0x18, text.substr(at, size)));
    }
}

struct Shape
{
    const char* name;
    bool v6;
    std::function<void(PcapWriter&, NetPackets&)> write;
    const char* encoding;
};

const Shape kShapes[] = {
    {"ipv4_fragments_duplicated", false,
     [](PcapWriter& out, NetPackets& packets)
     {
         packets.fragmentSize = 296;
         const auto frames = packets.Udp(kPhone, kPbx, Invite(kPhone));
         for (const Bytes& frame : frames) // each copy next to its original, as a mirrored port shows them
         {
             out.Write(frame);
             out.Write(frame);
         }
     },
     "PCMU"},
    {"ipv4_fragments_all_twice_out_of_order", false,
     [](PcapWriter& out, NetPackets& packets)
     {
         packets.fragmentSize = 296;
         packets.reverseFragments = true;
         const auto frames = packets.Udp(kPhone, kPbx, Invite(kPhone));
         out.Write(std::vector<Bytes>(frames.begin(), frames.end() - 1));
         out.Write(frames); // the last piece only once the rest came twice
     },
     "PCMU"},
    {"ipv6_fragments_duplicated", true,
     [](PcapWriter& out, NetPackets& packets)
     {
         packets.fragmentSize = 296;
         const auto frames = packets.Udp(kPhone6, kPbx6, Invite(kPhone6));
         out.Write(frames[1]);
         out.Write(frames);
     },
     "PCMU"},
    {"tcp_second_segment_first", false,
     [](PcapWriter& out, NetPackets& packets)
     {
         out.Write(packets.Tcp(kPhone, kPbx, 1000, 0x02, ""));
         Segments(out, packets, 1001, InviteTcp(), 300, {1, 0, 2, 3});
     },
     "PCMU"},
    {"tcp_reversed", false,
     [](PcapWriter& out, NetPackets& packets)
     {
         out.Write(packets.Tcp(kPhone, kPbx, 1000, 0x02, ""));
         Segments(out, packets, 1001, InviteTcp(), 300, {3, 2, 1, 0});
     },
     "PCMU"},
    {"tcp_joined_mid_stream_out_of_order", false,
     [](PcapWriter& out, NetPackets& packets)
     {
         // No handshake captured; the first segment seen is not the first sent.
         Segments(out, packets, 777, InviteTcp(), 300, {1, 0, 3, 2});
     },
     "PCMU"},
    {"tcp_retransmitted_and_overlapping", false,
     [](PcapWriter& out, NetPackets& packets)
     {
         const std::string text = InviteTcp();
         out.Write(packets.Tcp(kPhone, kPbx, 1000, 0x02, ""));
         out.Write(packets.Tcp(kPhone, kPbx, 1001, 0x18, text.substr(0, 300)));
         out.Write(packets.Tcp(kPhone, kPbx, 1001, 0x18, text.substr(0, 300)));    // retransmitted
         out.Write(packets.Tcp(kPhone, kPbx, 1001 + 500, 0x18, text.substr(500))); // beyond a hole
         out.Write(
             packets.Tcp(kPhone, kPbx, 1001 + 200, 0x18, text.substr(200, 400)));  // fills it, overlaps both
         out.Write(packets.Tcp(kPhone, kPbx, 1001 + 500, 0x18, text.substr(500))); // again
     },
     "PCMU"},
    {"sdp_first_audio_declined", false,
     [](PcapWriter& out, NetPackets& packets)
     {
         // The SRTP offer declined (port 0, with its own connection line), plain RTP taken.
         const std::string sdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                 "m=audio 0 RTP/SAVP 8\r\nc=IN IP4 192.0.2.9\r\na=rtpmap:8 PCMA/8000\r\n"
                                 "m=audio 4000 RTP/AVP 9 101\r\na=rtpmap:101 telephone-event/8000\r\n";
         out.Write(packets.Udp(kPhone, kPbx, Invite(kPhone, sdp)));
     },
     "G722"},
};

class NetTrafficShapeTest : public NetFixture, public ::testing::WithParamInterface<Shape>
{
};
} // namespace

TEST_P(NetTrafficShapeTest, PhoneIsReported)
{
    const Shape& shape = GetParam();
    NetPackets packets;
    const std::string file = Path("shape.pcap");
    {
        PcapWriter out(file, packets.LinkType());
        shape.write(out, packets);
    }
    Play(file);

    EXPECT_EQ((std::vector<int>{1, 0, 0}), Recorder().Values(1, 1));
    EXPECT_EQ((std::vector<std::string>{"02:1a:2b:3c:4d:05"}), Recorder().Texts(1, 25));
    EXPECT_EQ((std::vector<std::string>{"sip:201@pbx.test"}), Recorder().Texts(1, 21));
    EXPECT_EQ((std::vector<std::string>{shape.encoding}), Recorder().Texts(1, 22));
    EXPECT_EQ(std::string(shape.v6 ? "[2001:db8::5]:5060" : "10.0.0.5:5060"),
              std::string(Net().GetCallInfo(1, 7)));
    EXPECT_EQ("01632960123", std::string(Net().GetCallerID(1)));
    EXPECT_EQ(1, Net().GetCallState(1));
}

INSTANTIATE_TEST_SUITE_P(Shapes, NetTrafficShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info)
                         { return std::string(info.param.name); });

class NetConflictTest : public NetFixture
{
};

// A piece that overlaps another with different bytes makes the datagram
// untrustworthy: it is dropped whole, and the next one still reassembles.
TEST_F(NetConflictTest, ConflictingFragmentDropsOnlyItsDatagram)
{
    NetPackets packets;
    packets.fragmentSize = 296;
    const std::string file = Path("conflict.pcap");
    {
        PcapWriter out(file, packets.LinkType());
        auto frames = packets.Udp(kPhone, kPbx, Invite(kPhone));
        Bytes changed = frames[1];
        changed.back() ^= 0x20;
        out.Write(frames[0]);
        out.Write(frames[1]);
        out.Write(changed);
        out.Write(std::vector<Bytes>(frames.begin() + 2, frames.end()));
        out.Advance(1);
        SipCall other;
        other.callId = "call-2@test";
        other.caller = "sip:202@pbx.test";
        const NetEnd second = MakeEnd("10.0.0.6", 5060, 0x06);
        out.Write(packets.Udp(
            second, kPbx,
            other.Invite(SipCall::Sdp(second.ip, 4002) + "a=x-pad:" + std::string(700, 'q') + "\r\n")));
    }
    Play(file);

    EXPECT_EQ((std::vector<std::string>{"02:1a:2b:3c:4d:06"}), Recorder().Texts(1, 25));
    EXPECT_EQ((std::vector<std::string>{"sip:202@pbx.test"}), Recorder().Texts(1, 21));
    EXPECT_EQ(-1, Net().GetStatus(2));
}
