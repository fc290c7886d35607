// The TCP reassembly fed directly: what waits behind a hole stays within its
// caps, and a hole that never fills is given up so later messages still come.
#include "CNetTcpStreams.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace
{
const std::string kInvite = "INVITE sip:1@pbx SIP/2.0\r\nVia: SIP/2.0/TCP h;branch=z9hG4bK1\r\nCall-ID: c\r\n"
                            "CSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";

CNetDatagram Segment(int stream, std::uint32_t seq, const std::string& data, std::uint8_t flags = 0x18)
{
    CNetDatagram segment;
    segment.protocol = CNetDatagram::kProtocolTcp;
    inet_pton(AF_INET, "10.0.0.5", segment.src.bytes);
    inet_pton(AF_INET, "10.0.0.1", segment.dst.bytes);
    segment.srcPort = static_cast<std::uint16_t>(10000 + stream);
    segment.dstPort = 5060;
    segment.tcpSeq = seq;
    segment.tcpFlags = flags;
    segment.payload = reinterpret_cast<const std::uint8_t*>(data.data());
    segment.length = data.size();
    return segment;
}
} // namespace

TEST(CNetTcpStreamsTest, WhatWaitsBehindAHoleIsCappedPerStreamAndInAll)
{
    CNetTcpStreams streams;
    std::vector<std::string> messages;
    const std::string filler(1000, 'x');
    for (int stream = 0; stream < 40; ++stream)
    {
        streams.Add(Segment(stream, 1000, "", 0x02), 0, messages);
        // Byte 1001 never comes; 200 segments wait behind it.
        for (std::uint32_t i = 0; i < 200; ++i)
        {
            streams.Add(Segment(stream, 2001 + i * 1000, filler), 0, messages);
            ASSERT_LE(streams.AheadBytes(), CNetTcpStreams::kMaxAheadTotal);
        }
    }
    EXPECT_LE(streams.AheadBytes(), size_t{1} << 20);
    EXPECT_TRUE(messages.empty());
}

TEST(CNetTcpStreamsTest, AHoleThatNeverFillsIsGivenUp)
{
    struct Case
    {
        double laterAt; // when the next segment comes
        size_t expected;
    };
    for (const Case& c : {Case{1.0, 0}, Case{2.5, 1}})
    {
        CNetTcpStreams streams;
        std::vector<std::string> messages;
        streams.Add(Segment(0, 1000, "", 0x02), 0, messages);
        // A lost segment of 100 bytes, then a whole message beyond it.
        streams.Add(Segment(0, 1101, kInvite), 0.1, messages);
        EXPECT_TRUE(messages.empty());
        streams.Add(Segment(0, 1101 + static_cast<std::uint32_t>(kInvite.size()), "\r\n"), c.laterAt,
                    messages);
        EXPECT_EQ(c.expected, messages.size()) << c.laterAt;
    }
}

TEST(CNetTcpStreamsTest, TooMuchBehindAHoleGivesItUpAtOnce)
{
    CNetTcpStreams streams;
    std::vector<std::string> messages;
    streams.Add(Segment(0, 1000, "", 0x02), 0, messages);
    std::uint32_t seq = 1101; // 100 bytes lost
    for (int i = 0; i < 100 && messages.empty(); ++i)
    {
        streams.Add(Segment(0, seq, kInvite), 0, messages);
        seq += static_cast<std::uint32_t>(kInvite.size());
    }
    // Given up by the segment cap (64) long before 100 messages: all waiting ones come out.
    EXPECT_GE(messages.size(), 60u);
    EXPECT_LE(messages.size(), 70u);
    EXPECT_EQ(kInvite, messages.front());
}
