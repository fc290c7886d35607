// The audio of a call: RTP in G.711 delivered through event 2 and
// MP_GetAudioData, gains, voice start detection and the idle rule.
#include "NetFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const NetEnd kPhone = MakeEnd("10.0.0.5", 5060, 0x05);
const NetEnd kPbx = MakeEnd("10.0.0.1", 5060, 0x01);

NetEnd Media(const NetEnd& end, std::uint16_t port)
{
    NetEnd media = end;
    media.port = port;
    return media;
}

int Peak(const std::vector<std::uint8_t>& bytes, int format)
{
    int peak = 0;
    for (std::uint8_t byte : bytes)
        peak = std::max(peak, std::abs(static_cast<int>(CSimG711::Decode(byte, format))));
    return peak;
}

class NetAudioTest : public NetFixture
{
protected:
    // Opens a FIFO capture and connects a call in the given encoding.
    void Connect(int payloadType = 0, const std::string& name = "PCMU")
    {
        m_out = OpenFifo();
        const std::string formats = std::to_string(payloadType) + " 101";
        const std::string map = "a=rtpmap:" + std::to_string(payloadType) + " " + name + "/8000\r\n";
        m_out->Write(m_packets.Udp(kPhone, kPbx, m_call.Invite(SipCall::Sdp(kPhone.ip, 4000, formats, map))));
        m_out->Write(m_packets.Udp(kPbx, kPhone, m_call.Ok(SipCall::Sdp(kPbx.ip, 5004, formats, map))));
        m_out->Flush();
        ASSERT_TRUE(WaitForText(1, 8, "3"));
        m_payloadType = payloadType;
    }

    // 20 ms packets both ways: the phone sends `mic`, receives `ear` (peaks of full scale).
    void Talk(int packets, double mic, double ear)
    {
        const bool mu = m_payloadType == 0;
        for (int i = 0; i < packets; ++i, ++m_seq)
        {
            const long start = static_cast<long>(m_seq) * 160;
            m_out->Write(
                m_packets.Udp(Media(kPhone, 4000), Media(kPbx, 5004),
                              NetPackets::Rtp(m_payloadType, m_seq, static_cast<std::uint32_t>(start), 0x1111,
                                              TonePayload(mu, mic, start))));
            m_out->Write(
                m_packets.Udp(Media(kPbx, 5004), Media(kPhone, 4000),
                              NetPackets::Rtp(m_payloadType, m_seq, static_cast<std::uint32_t>(start), 0x2222,
                                              TonePayload(mu, ear, start, 1000.0))));
            m_out->Advance(0.02);
        }
        m_out->Flush();
    }

    // Talks until the port has delivered `chunks` more 20 ms chunks; returns their bytes.
    std::vector<std::uint8_t> Hear(int chunks, double mic, double ear)
    {
        const size_t before = Recorder().Audio(1).size();
        Talk(chunks, mic, ear);
        EXPECT_TRUE(Recorder().WaitForAudio(1, before + static_cast<size_t>(chunks) * 160));
        const auto all = Recorder().Audio(1);
        return std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    NetPackets m_packets;
    SipCall m_call;
    std::unique_ptr<PcapWriter> m_out;
    int m_payloadType = 0;
    std::uint16_t m_seq = 1;
};
} // namespace

TEST_F(NetAudioTest, CallIsHeardInItsOwnFormat)
{
    Connect(0, "PCMU");
    Net().AudioMonitor(1, 1);
    const auto bytes = Hear(25, 0.4, 0.0);
    EXPECT_EQ(7, Net().GetDataFormat());
    EXPECT_EQ(25u * 160, bytes.size());
    // Both directions at 0 dB: the mic tone's peak, 40 % of full scale.
    EXPECT_NEAR(0.4 * 32767, Peak(bytes, 7), 0.03 * 32767);
}

TEST_F(NetAudioTest, ALawCallIsDeliveredInALaw)
{
    Connect(8, "PCMA");
    Net().AudioMonitor(1, 1);
    const auto bytes = Hear(5, 0.0, 0.5);
    EXPECT_EQ(6, Net().GetDataFormat());
    EXPECT_NEAR(0.5 * 32767, Peak(bytes, 6), 0.03 * 32767);
}

TEST_F(NetAudioTest, GainsScaleAndMuteEachDirection)
{
    Connect();
    Net().AudioMonitor(1, 1);
    Net().SetMicGain(1, 49); // -30 dB
    Net().SetEarGain(1, 0);  // muted
    const auto bytes = Hear(10, 0.5, 0.5);
    EXPECT_NEAR(0.5 * 32767 * 0.0316, Peak(bytes, 7), 60);
    Net().SetMicGain(1, 0);
    Net().SetLineGain(1, 79); // both directions together
    const auto line = Hear(10, 0.3, 0.0);
    EXPECT_NEAR(0.3 * 32767, Peak(line, 7), 0.03 * 32767);
}

TEST_F(NetAudioTest, NoAudioWhileTheMonitorIsOff)
{
    Connect();
    Talk(10, 0.5, 0.5);
    ASSERT_TRUE(WaitForPackets(2 + 20));
    Net().AudioMonitor(1, 1);
    Hear(2, 0.5, 0.5);
    Net().AudioMonitor(1, 0);
    m_out->Close();
    ASSERT_EQ(1, Net().WaitIdle(10000));
    EXPECT_EQ(0, Net().GetAudioData(1, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(2u * 160, Recorder().Audio(1).size());
}

TEST_F(NetAudioTest, VoiceStartFollowsTheThreshold)
{
    Connect();
    // A tone at 40 % reads as level 83: enough for threshold 29 (82), not for 30 (84).
    Net().SetMicTrigger(1, 1, 29);
    Net().SetEarTrigger(1, 1, 30);
    bool mic = false;
    for (int round = 0; round < 20 && !mic; ++round)
    {
        Talk(5, 0.4, 0.4);
        ASSERT_TRUE(WaitForPackets(2 + 10L * (round + 1)));
        mic = Net().GetDetectMicTrigger(1) != 0;
        EXPECT_EQ(0, Net().GetDetectEarTrigger(1));
    }
    EXPECT_TRUE(mic);
    Net().SetMicTrigger(1, 0, 29);
    EXPECT_EQ(0, Net().GetDetectMicTrigger(1));
}

TEST_F(NetAudioTest, SilenceBeyondTheIdleTimeoutMakesTheCallIdle)
{
    Connect();
    Net().SetIdle(1, 1, 2); // one second
    Talk(60, 0.0, 0.0);
    ASSERT_TRUE(WaitForText(1, 8, "8"));
    Talk(3, 0.3, 0.0);
    ASSERT_TRUE(
        Recorder().WaitFor([](const auto& events) { return NetRecorder::Last(events, 1, 8) == "3"; }));
    auto states = Recorder().Texts(1, 8);
    states.erase(states.begin(), std::find(states.begin(), states.end(), "3")); // dialling may show first
    EXPECT_EQ((std::vector<std::string>{"3", "8", "3"}), states);
}

namespace
{
struct IdleCase
{
    int value;    // MP_SetIdle's level
    double level; // the mic tone's level, 20 log10(peak/32767) + 91
    bool idle;    // whether a second of it reads as idle
};

class NetIdleLevelTest : public NetAudioTest, public ::testing::WithParamInterface<IdleCase>
{
};

const IdleCase kIdleCases[] = {
    {40, 38.0, true}, {40, 42.0, false}, {2, 0.0, true}, {2, 6.0, false}, {60, 58.0, true}, {60, 62.0, false},
};
} // namespace

// The idle value compares with the level of the port's audio after its gains.
TEST_P(NetIdleLevelTest, AudioAtOrBelowTheIdleValueMakesTheCallIdle)
{
    const IdleCase& c = GetParam();
    Connect();
    Net().SetIdle(1, 1, c.value); // one second
    Talk(75, c.level > 0 ? std::pow(10.0, (c.level - 91.0) / 20.0) : 0.0, 0.0);
    m_out->Close();
    ASSERT_EQ(1, Net().WaitIdle(20000));
    const auto states = Recorder().Texts(1, 8);
    EXPECT_EQ(c.idle, std::find(states.begin(), states.end(), "8") != states.end())
        << "idle value " << c.value << ", level " << c.level;
}

INSTANTIATE_TEST_SUITE_P(Levels, NetIdleLevelTest, ::testing::ValuesIn(kIdleCases));

namespace
{
struct Encoding
{
    const char* formats;
    const char* rtpmap;
    int rtpType; // payload type the RTP actually carries
    const char* item9;
    int dataFormat;
};

class NetEncodingTest : public NetFixture, public ::testing::WithParamInterface<Encoding>
{
};

const Encoding kEncodings[] = {
    {"0 101", "a=rtpmap:101 telephone-event/8000\r\n", 0, "PCMU", 7},
    {"8", "", 8, "PCMA", 6},
    {"9", "", 9, "G722", 6},
    {"18", "", 18, "G729", 6},
    {"111 101", "a=rtpmap:111 opus/48000/2\r\na=rtpmap:101 telephone-event/8000\r\n", 111, "opus", 6},
    {"0 8", "", 8, "PCMA", 6}, // the offer's first, then what the phone really sends
};
} // namespace

TEST_P(NetEncodingTest, ItemNineNamesTheEncodingInUse)
{
    const Encoding& encoding = GetParam();
    NetPackets packets;
    SipCall call;
    const std::string file = Path("encoding.pcap");
    {
        PcapWriter out(file, DLT_EN10MB);
        out.Write(packets.Udp(kPhone, kPbx,
                              call.Invite(SipCall::Sdp(kPhone.ip, 4000, encoding.formats, encoding.rtpmap))));
        out.Write(packets.Udp(kPbx, kPhone,
                              call.Ok(SipCall::Sdp(kPbx.ip, 5004, encoding.formats, encoding.rtpmap))));
        for (std::uint16_t i = 0; i < 3; ++i)
            out.Write(packets.Udp(Media(kPhone, 4000), Media(kPbx, 5004),
                                  NetPackets::Rtp(encoding.rtpType, i, i * 160u, 7, Bytes(160, 0xD5))));
    }
    Play(file);
    EXPECT_EQ(encoding.item9, std::string(Net().GetCallInfo(1, 9)));
    EXPECT_EQ(encoding.item9, Recorder().Texts(1, 22).back());
    EXPECT_EQ(encoding.dataFormat, Net().GetDataFormat());
}

INSTANTIATE_TEST_SUITE_P(Encodings, NetEncodingTest, ::testing::ValuesIn(kEncodings));
