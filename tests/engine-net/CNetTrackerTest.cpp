// The tracker fed directly with hostile traffic: every table stays within its cap.
#include "CNetTracker.h"
#include "NetPackets.h"

#include <gtest/gtest.h>

namespace
{
const NetEnd kPbx = MakeEnd("10.0.0.1", 5060, 0x01);

// Gives each index its own address: Phone(3000) is 10.1.11.184. The second octet starts at 1,
// which keeps the phones clear of the PBX at 10.0.0.1. The cast keeps only the low eight bits of
// i; the higher bits go into the two MAC bytes set below.
NetEnd Phone(int i)
{
    NetEnd phone = MakeEnd("10." + std::to_string(1 + i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                               std::to_string(i % 256),
                           5060, static_cast<std::uint8_t>(i));
    phone.mac[3] = static_cast<std::uint8_t>(i >> 8);
    phone.mac[4] = static_cast<std::uint8_t>(i >> 16);
    return phone;
}

void Feed(CNetTracker& tracker, const std::vector<Bytes>& frames, double now,
          std::vector<CNetTracker::Event>& events)
{
    for (const Bytes& frame : frames)
        tracker.Process(DLT_EN10MB, frame.data(), frame.size(), now, events);
}
} // namespace

TEST(CNetTrackerTest, PhonesAreCappedAt1024)
{
    CNetTracker tracker;
    NetPackets packets;
    std::vector<CNetTracker::Event> events;
    for (int i = 0; i < 3000; ++i)
    {
        SipCall call;
        call.callId = "r" + std::to_string(i);
        // The index doubles as the time, so registrations come one second apart, each from a new
        // phone. The count must stop at exactly 1024; which phones are kept is not checked.
        Feed(tracker, packets.Udp(Phone(i), kPbx, call.Register("sip:" + std::to_string(i) + "@pbx")), i,
             events);
    }
    EXPECT_EQ(1024u, tracker.Phones());
    EXPECT_TRUE(events.empty()); // registrations alone take no port
}

TEST(CNetTrackerTest, DialogsAreCappedAt512AndPortsAt16)
{
    CNetTracker tracker;
    NetPackets packets;
    std::vector<CNetTracker::Event> events;
    for (int i = 0; i < 2000; ++i)
    {
        SipCall call;
        call.callId = "i" + std::to_string(i);
        // The 40 phones place 50 calls each, every one with its own call ID and media port. All
        // arrive at time 1, so no dialog can leave through a timeout.
        Feed(tracker, packets.Udp(Phone(i % 40), kPbx, call.Invite(SipCall::Sdp(Phone(i % 40).ip, 4000 + i))),
             1, events);
    }
    EXPECT_EQ(512u, tracker.Dialogs());
    for (const auto& event : events)
        EXPECT_TRUE(event.port >= 1 && event.port <= 16);
    EXPECT_EQ(nullptr, tracker.Port(17));
}

TEST(CNetTrackerTest, UnansweredCallsEndAfterThreeMinutes)
{
    CNetTracker tracker;
    NetPackets packets;
    std::vector<CNetTracker::Event> events;
    SipCall call;
    Feed(tracker, packets.Udp(Phone(1), kPbx, call.Invite(SipCall::Sdp(Phone(1).ip, 4000))), 100, events);
    EXPECT_EQ(1, tracker.Port(1)->callState);
    // Time reaches the tracker with each packet, so a registration from another phone moves the
    // clock: at 279 the call is 179 s old and stays, at 282 it is 182 s old and gone.
    Feed(tracker, packets.Udp(Phone(2), kPbx, call.Register("sip:x@pbx")), 100 + 179, events);
    EXPECT_EQ(1u, tracker.Dialogs());
    Feed(tracker, packets.Udp(Phone(2), kPbx, call.Register("sip:x@pbx")), 100 + 182, events);
    EXPECT_EQ(0u, tracker.Dialogs());
    EXPECT_EQ(0, tracker.Port(1)->callState);
}

TEST(CNetTrackerTest, TcpStreamsAreCappedAt256)
{
    CNetTracker tracker;
    NetPackets packets;
    std::vector<CNetTracker::Event> events;
    SipCall call;
    const std::string invite = call.Invite(SipCall::Sdp("10.0.0.9", 4000));
    for (int i = 0; i < 600; ++i)
    {
        NetEnd from = Phone(i);
        from.port = static_cast<std::uint16_t>(20000 + i);
        // Forty bytes are only the start of the INVITE, so each of the 600 connections is left
        // with an unfinished message. None begins with a SYN.
        Feed(tracker, packets.Tcp(from, kPbx, 1, 0x18, invite.substr(0, 40)), 1, events);
    }
    EXPECT_EQ(256u, tracker.Streams());
}

// Every truncation of a valid call frame, and every single-byte change of it.
TEST(CNetTrackerTest, DamagedFramesAreIgnoredSafely)
{
    NetPackets packets;
    packets.vlans = {10, 20};
    SipCall call;
    const Bytes frame = packets.Udp(Phone(1), kPbx, call.Invite(SipCall::Sdp(Phone(1).ip, 4000)))[0];
    std::vector<CNetTracker::Event> events;
    for (size_t length = 0; length < frame.size(); ++length)
    {
        // A new tracker for each length keeps a dialog from one round out of the next count.
        CNetTracker tracker;
        tracker.Process(DLT_EN10MB, frame.data(), length, 1, events);
        EXPECT_EQ(0u, tracker.Dialogs()) << length;
    }
    for (size_t at = 0; at < frame.size(); ++at)
    {
        Bytes changed = frame;
        changed[at] ^= 0xA5;
        CNetTracker tracker;
        tracker.Process(DLT_EN10MB, changed.data(), changed.size(), 1, events);
        // Some changed bytes still leave a readable INVITE, so one dialog is allowed here, unlike
        // for the cut frames.
        EXPECT_LE(tracker.Dialogs(), 1u);
    }
}
