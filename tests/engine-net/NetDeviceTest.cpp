// Device status of the network engine: the capture interface missing, capture
// not permitted, the helper missing; the interfaces it lists.
#include "CNetRing.h"
#include "NetFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
class NetDeviceTest : public NetFixture
{
protected:
    std::string EngineLog() const { return ReadFile(LogFolder() + "engine-net.log"); }

    void OpenAndWait()
    {
        Net().Open();
        Net().SetCallback(&NetRecorder::Callback);
        ASSERT_EQ(1, Net().WaitIdle(20000));
    }
};
} // namespace

TEST_F(NetDeviceTest, MissingInterfaceReadsAsAbsentAndTheLogSaysWhy)
{
    WriteSipXml("nosuch0");
    OpenAndWait();
    EXPECT_EQ((std::vector<int>{1, -1}), Recorder().Values(1, 1));
    EXPECT_EQ(-1, Net().GetStatus(1));
    const std::string log = EngineLog();
    EXPECT_NE(std::string::npos, log.find("cannot capture on nosuch0"));
    EXPECT_NE(std::string::npos, log.find("check that interface nosuch0 exists and is up"));
}

TEST_F(NetDeviceTest, CaptureWithoutPermissionReadsAsAbsent)
{
    WriteSipXml("lo");
    if (::geteuid() == 0)
    {
        // As root the helper could capture: run it as nobody, without capabilities.
        const std::string wrapper = Path("unprivileged-capture");
        std::ofstream(wrapper) << "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups "
                                  "--inh-caps=-all --bounding-set=-all '"
                               << NetLibrary::Folder() << "/corvane-capture' \"$@\"\n";
        ::chmod(wrapper.c_str(), 0755);
        ::setenv("CORVANE_NET_HELPER", wrapper.c_str(), 1);
    }
    OpenAndWait();
    EXPECT_EQ((std::vector<int>{1, -2}), Recorder().Values(1, 1));
    EXPECT_NE(
        std::string::npos,
        EngineLog().find("capture is not permitted; the capture helper needs the capability cap_net_raw"));
}

TEST_F(NetDeviceTest, MissingHelperReadsAsAbsent)
{
    WriteSipXml("lo");
    ::setenv("CORVANE_NET_HELPER", Path("no-such-helper").c_str(), 1);
    OpenAndWait();
    EXPECT_EQ((std::vector<int>{1, -3}), Recorder().Values(1, 1));
    EXPECT_NE(std::string::npos, EngineLog().find("the capture helper cannot be run"));
}

TEST_F(NetDeviceTest, UnreadableCaptureFileReadsAsAbsent)
{
    ::setenv("CORVANE_NET_CAPTURE_FILE", Path("missing.pcap").c_str(), 1);
    OpenAndWait();
    EXPECT_EQ((std::vector<int>{1, -3}), Recorder().Values(1, 1));
    EXPECT_NE(std::string::npos, EngineLog().find("the capture file cannot be read"));
}

TEST_F(NetDeviceTest, InterfacesListLoopbackLast)
{
    char name[260] = "x";
    char description[260] = "x";
    const int count = Net().GetIntfName(1, 0, name, description);
    ASSERT_GE(count, 1);
    EXPECT_STRNE("", name);
    Net().GetIntfName(1, count - 1, name, description);
    EXPECT_STREQ("lo", name);
    EXPECT_NE(nullptr, std::strstr(description, "127.0.0.1"));
    EXPECT_NE(nullptr, std::strstr(description, "loopback"));
    EXPECT_EQ(count, Net().GetIntfName(1, count, name, description));
    EXPECT_STREQ("", name);
    EXPECT_STREQ("", description);
}

// Only interface names reach libpcap in the privileged helper.
TEST_F(NetDeviceTest, HelperRefusesWhatIsNoInterfaceName)
{
    const std::string helper = NetLibrary::Folder() + "/corvane-capture";
    // Also names that look right but that the interface list never offers:
    // libpcap's pseudo devices, an address label, and one that does not exist.
    for (const char* bad :
         {"../../etc/passwd", "a b", "averyveryverylongname0", "-i", "..", "any", "nflog", "lo:0", "nosuch0"})
    {
        const std::string command = "'" + helper + "' -i '" + bad + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad;
    }
    const int usage = std::system(("'" + helper + "' -x >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(usage) && WEXITSTATUS(usage) == 1);
}

// Live capture on the loopback interface: ready, its link word, and a SIP
// message sent through a socket (loopback frames carry no hardware address,
// so the phone is known by its IP address and item 12 stays empty).
TEST_F(NetDeviceTest, LoopbackCaptureReportsLinkAndPhone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "capturing on lo needs root or the helper's capability";
    ASSERT_NO_FATAL_FAILURE(OpenLive("lo"));
    if (!Capturing())
        GTEST_SKIP() << kNotPermitted;
    // Carrier on, no speed reported: 100 Mbit/s.
    ASSERT_TRUE(Recorder().WaitFor(
        [](const auto& events)
        { return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.event == 23; }); }));
    EXPECT_EQ((std::vector<int>{3}), Recorder().Values(1, 23));
    EXPECT_EQ((std::vector<int>{1, 0}), Recorder().Values(1, 1));

    SipCall call;
    call.callId = "loopback-" + std::to_string(::getpid()) + "@test";
    const std::string invite = call.Invite(SipCall::Sdp("127.0.0.1", 4000));
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local));
    socklen_t size = sizeof local;
    getsockname(s, reinterpret_cast<sockaddr*>(&local), &size);
    sockaddr_in pbx = local;
    pbx.sin_port = htons(9); // discard: nobody needs to answer
    sendto(s, invite.data(), invite.size(), 0, reinterpret_cast<sockaddr*>(&pbx), sizeof pbx);
    ::close(s);
    const std::string item7 = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
    ASSERT_TRUE(WaitForText(1, 20, item7));
    EXPECT_EQ("", std::string(Net().GetCallInfo(1, 12)));
    EXPECT_EQ(1, Net().GetCallState(1));
}

// The library checks what comes through the ring: a record that claims more
// than the helper ever writes ends the capture instead of a read past it.
TEST_F(NetDeviceTest, DamagedRingEndsTheCaptureSafely)
{
    const std::string fake = Path("fake-helper");
    // The head is the ring's first field; a record at the data's start.
    std::ofstream(fake) << "#!/usr/bin/python3\n"
                           "import mmap, os, struct, time\n"
                           "ring = mmap.mmap(3, 0)\n"
                           "os.write(1, b'R' + struct.pack('=I', 1))\n"
                           "struct.pack_into('=5I', ring, "
                        << offsetof(CNetRing, data)
                        << ", 1000024, 0, 0, 1000000, 1000000)\n"
                           "struct.pack_into('=Q', ring, 0, 1000024)\n"
                           "time.sleep(0.2)\n";
    ::chmod(fake.c_str(), 0755);
    ::setenv("CORVANE_NET_HELPER", fake.c_str(), 1);
    ::setenv("CORVANE_NET_CAPTURE_FILE", "unused.pcap", 1);
    OpenAndWait();
    EXPECT_EQ((std::vector<int>{1, 0, -3}), Recorder().Values(1, 1));
    EXPECT_EQ(0, Net().Packets());
    EXPECT_NE(std::string::npos, EngineLog().find("the capture helper handed over damaged data"));
}
