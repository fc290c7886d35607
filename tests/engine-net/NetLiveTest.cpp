// Live capture: network namespaces and a veth pair made by the test, a phone
// sending real SIP and RTP through sockets at one end, a PBX answering at
// the other, and the engine capturing there.
#include "NetFixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    std::array<char, 4096> chunk{};
    while (pipe && std::fgets(chunk.data(), chunk.size(), pipe.get()))
        text += chunk.data();
    return text;
}

class NetLiveTest : public NetFixture
{
protected:
    // Two namespaces joined by a veth pair: the PBX and the engine's capture
    // helper in one, the phone in the other. The test's own namespace gets no
    // interface, so tests that list the machine's interfaces are not disturbed.
    void SetUp() override
    {
        NetFixture::SetUp();
        const int id = static_cast<int>(::getpid() % 100000);
        m_pbxNs = "cvpbx" + std::to_string(id);
        m_phoneNs = "cvphone" + std::to_string(id);
        m_host = "cvh" + std::to_string(id);
        m_peer = "cvp" + std::to_string(id);
        m_pbx = "10.213.0.1";
        m_phone = "10.213.0.2";
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a network namespace needs root";
        m_made = Shell("ip netns add " + m_pbxNs) && Shell("ip netns add " + m_phoneNs);
        const std::string inPbx = "ip netns exec " + m_pbxNs + " ";
        const std::string inPhone = "ip netns exec " + m_phoneNs + " ";
        if (!m_made ||
            !Shell(inPbx + "ip link add " + m_host + " type veth peer name " + m_peer + " netns " +
                   m_phoneNs) ||
            !Shell(inPbx + "ip addr add " + m_pbx + "/24 dev " + m_host) ||
            !Shell(inPbx + "ip link set " + m_host + " up") ||
            !Shell(inPhone + "ip addr add " + m_phone + "/24 dev " + m_peer) ||
            !Shell(inPhone + "ip link set " + m_peer + " up"))
            GTEST_SKIP() << "cannot make the network namespaces and veth pair (ip netns, veth)";
        // The engine starts its helper inside the PBX's namespace.
        const std::string wrapper = Path("capture-in-namespace");
        std::ofstream(wrapper) << "#!/bin/sh\nexec ip netns exec " << m_pbxNs << " '" << NetLibrary::Folder()
                               << "/corvane-capture' \"$@\"\n";
        ::chmod(wrapper.c_str(), 0755);
        ::setenv("CORVANE_NET_HELPER", wrapper.c_str(), 1);
    }
    void TearDown() override
    {
        NetFixture::TearDown();
        if (m_made)
        {
            Shell("ip netns del " + m_pbxNs); // takes the veth pair with it
            Shell("ip netns del " + m_phoneNs);
        }
    }

    std::string m_pbxNs, m_phoneNs, m_host, m_peer, m_pbx, m_phone;
    bool m_made = false;
};
} // namespace

TEST_F(NetLiveTest, PhoneInANamespaceIsFoundHeardAndLogged)
{
    ASSERT_NO_FATAL_FAILURE(OpenLive(m_host));
    if (!Capturing())
        GTEST_SKIP() << kNotPermitted;
    Net().ControlMonitor(1, 1);
    Net().AudioMonitor(1, 1);

    const std::string program = CORVANE_NET_TEST_PHONE;
    int pbxStatus = -1;
    std::thread pbx(
        [&] {
            pbxStatus = std::system(("ip netns exec " + m_pbxNs + " '" + program + "' pbx " + m_pbx).c_str());
        });
    const int status =
        std::system(("ip netns exec " + m_phoneNs + " '" + program + "' " + m_phone + " " + m_pbx).c_str());
    pbx.join();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(WIFEXITED(pbxStatus) && WEXITSTATUS(pbxStatus) == 0) << pbxStatus;
    ASSERT_TRUE(WaitForText(1, 8, "0"));

    const std::string mac =
        Output("ip netns exec " + m_phoneNs + " cat /sys/class/net/" + m_peer + "/address");
    EXPECT_EQ(mac.substr(0, 17), std::string(Net().GetCallInfo(1, 12)));
    EXPECT_TRUE(Has(1, 20, m_phone + ":5060"));
    EXPECT_TRUE(Has(1, 21, "sip:301@" + m_pbx)); // from the REGISTER over TCP
    EXPECT_TRUE(Has(1, 22, "PCMU"));
    EXPECT_TRUE(Has(1, 8, "3"));
    EXPECT_EQ("080012312", std::string(Net().GetCallerID(1)));
    const auto audio = Recorder().Audio(1);
    EXPECT_GE(audio.size(), 60u * 160); // one-way audio is delivered once the other side lags
    int peak = 0;
    for (std::uint8_t byte : audio)
        peak = std::max(peak, std::abs(static_cast<int>(CSimG711::DecodeMuLaw(byte))));
    EXPECT_NEAR(0.4 * 32767, peak, 0.03 * 32767);

    Net().ControlMonitor(1, 0);
    const std::string dump = Output("tcpdump -n -r '" + LogFolder() + "1_log.pcap' 2>/dev/null");
    EXPECT_GE(std::count(dump.begin(), dump.end(), '\n'), 100);
    EXPECT_NE(std::string::npos, dump.find(m_phone + ".5060 > " + m_pbx + ".5060: SIP"));
    EXPECT_NE(std::string::npos, dump.find(m_phone + ".4000 > " + m_pbx + ".5004: UDP"));
    const std::string voip = ReadFile(LogFolder() + "VOIP.txt");
    EXPECT_NE(std::string::npos, voip.find("capture device " + m_host));
    EXPECT_NE(std::string::npos, voip.find("RTP stream " + m_phone + ":4000 -> " + m_pbx + ":5004"));
}

namespace
{
// The same two namespaces for the flood, with names of their own.
class NetFloodTest : public NetFixture
{
protected:
    void SetUp() override
    {
        NetFixture::SetUp();
        const std::string id = std::to_string(::getpid() % 100000);
        m_pbxNs = "i17fpbx" + id;
        m_phoneNs = "i17fphone" + id;
        m_host = "i17fh" + id;
        m_peer = "i17fp" + id;
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a network namespace needs root";
        m_made = Shell("ip netns add " + m_pbxNs) && Shell("ip netns add " + m_phoneNs);
        const std::string inPbx = "ip netns exec " + m_pbxNs + " ";
        const std::string inPhone = "ip netns exec " + m_phoneNs + " ";
        // No IPv6 chatter: every frame on the link is one the test sent.
        const std::string noIpv6 =
            "sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1";
        if (!m_made || !Shell(inPbx + noIpv6) || !Shell(inPhone + noIpv6) ||
            !Shell(inPbx + "ip link add " + m_host + " type veth peer name " + m_peer + " netns " +
                   m_phoneNs) ||
            !Shell(inPbx + "ip addr add " + m_pbx + "/24 dev " + m_host) ||
            !Shell(inPbx + "ip link set " + m_host + " up") ||
            !Shell(inPhone + "ip addr add " + m_phone + "/24 dev " + m_peer) ||
            !Shell(inPhone + "ip link set " + m_peer + " up"))
            GTEST_SKIP() << "cannot make the network namespaces and veth pair (ip netns, veth)";
        const std::string wrapper = Path("capture-in-namespace");
        std::ofstream(wrapper) << "#!/bin/sh\nexec ip netns exec " << m_pbxNs << " '" << NetLibrary::Folder()
                               << "/corvane-capture' \"$@\"\n";
        ::chmod(wrapper.c_str(), 0755);
        ::setenv("CORVANE_NET_HELPER", wrapper.c_str(), 1);
    }
    void TearDown() override
    {
        NetFixture::TearDown();
        if (m_made)
        {
            Shell("ip netns del " + m_pbxNs);
            Shell("ip netns del " + m_phoneNs);
        }
    }

    // Frames the veth pair itself dropped so far (a full backlog on the receiving side).
    long VethDrops() const
    {
        return std::atol(Output("ip netns exec " + m_pbxNs + " cat /sys/class/net/" + m_host +
                                "/statistics/rx_dropped")
                             .c_str()) +
               std::atol(Output("ip netns exec " + m_phoneNs + " cat /sys/class/net/" + m_peer +
                                "/statistics/tx_dropped")
                             .c_str());
    }

    std::string m_pbxNs, m_phoneNs, m_host, m_peer;
    std::string m_pbx = "10.214.0.1", m_phone = "10.214.0.2";
    bool m_made = false;
};
} // namespace

// RTP of 400 calls floods the link while a phone registers and calls: the
// phone is reported right, and every frame the kernel capture took is either
// read by the engine or counted as lost, by the kernel or by the engine.
TEST_F(NetFloodTest, PhoneIsFoundUnderAFloodAndEveryLossIsCounted)
{
    ASSERT_NO_FATAL_FAILURE(OpenLive(m_host));
    if (!Capturing())
        GTEST_SKIP() << kNotPermitted;

    const std::string program = CORVANE_NET_TEST_PHONE;
    const long flood = 400000;
    std::string floodOutput;
    std::thread sender(
        [&]
        {
            floodOutput = Output("ip netns exec " + m_phoneNs + " '" + program + "' flood " + m_phone + " " +
                                 m_pbx + " " + std::to_string(flood) + " 150000");
        });
    int pbxStatus = -1;
    std::thread pbx(
        [&] {
            pbxStatus = std::system(("ip netns exec " + m_pbxNs + " '" + program + "' pbx " + m_pbx).c_str());
        });
    const int status =
        std::system(("ip netns exec " + m_phoneNs + " '" + program + "' " + m_phone + " " + m_pbx).c_str());
    pbx.join();
    sender.join();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(WIFEXITED(pbxStatus) && WEXITSTATUS(pbxStatus) == 0) << pbxStatus;
    ASSERT_EQ(flood, std::atol(floodOutput.c_str()));

    ASSERT_TRUE(WaitForText(1, 8, "0"));
    const std::string mac =
        Output("ip netns exec " + m_phoneNs + " cat /sys/class/net/" + m_peer + "/address");
    EXPECT_EQ(mac.substr(0, 17), std::string(Net().GetCallInfo(1, 12)));
    EXPECT_TRUE(Has(1, 20, m_phone + ":5060"));
    EXPECT_TRUE(Has(1, 21, "sip:301@" + m_pbx));
    EXPECT_TRUE(Has(1, 22, "PCMU"));
    EXPECT_TRUE(Has(1, 8, "3"));
    EXPECT_EQ("080012312", std::string(Net().GetCallerID(1)));

    // The helper tells the kernel's counts about once a second.
    long received = 0, kernel = 0, engine = 0;
    bool balanced = false;
    for (int waited = 0; waited < 3000 && !balanced; ++waited)
    {
        Net().Losses(&received, &kernel, &engine);
        balanced = received >= flood && Net().Packets() + kernel + engine == received;
        if (!balanced)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(balanced) << "received " << received << ", read " << Net().Packets()
                          << ", dropped by the kernel " << kernel << ", by the engine " << engine;
    // What came besides the flood: the phone's SIP and RTP and the PBX's answers.
    EXPECT_LT(received - flood, 2000);
    std::printf(
        "flood: %ld frames sent, %ld taken by the kernel capture, %ld read by the engine, %ld dropped by "
        "the kernel, %ld by the engine\n",
        flood, received, Net().Packets(), kernel, engine);

    Net().Close();
    const std::string log = ReadFile(LogFolder() + "engine-net.log");
    EXPECT_NE(std::string::npos,
              log.find("engine-net: capture on " + m_host + " closed: " + std::to_string(kernel) +
                       " packets dropped by the kernel, " + std::to_string(engine) + " by the engine"))
        << log;
}

// A capture log of everything started in the middle of a flood: the kernel
// filter is lifted before the log is reported started, so every frame sent
// afterwards (of a protocol the filter keeps out) is in the log or counted
// lost, and none of the flood goes missing while the filter changes.
TEST_F(NetFloodTest, CaptureLogStartedInAFloodMissesNothingUncounted)
{
    ASSERT_NO_FATAL_FAILURE(OpenLive(m_host));
    if (!Capturing())
        GTEST_SKIP() << kNotPermitted;

    const long vethBefore = VethDrops();
    const long marked = 100000;
    const std::string sent = Path("mark-sent");
    FILE* sender = popen(("ip netns exec " + m_phoneNs + " '" + CORVANE_NET_TEST_PHONE + "' mark " + m_phone +
                          " " + m_pbx + " " + std::to_string(marked) + " 100000 >'" + sent + "'")
                             .c_str(),
                         "w");
    ASSERT_NE(nullptr, sender);
    // In the middle of the flood.
    const bool flowing = WaitForPackets(20000);
    Net().ControlMonitor(0, 1);
    std::fputs("now\n", sender);
    const int status = pclose(sender);
    ASSERT_TRUE(flowing);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    long unmarkedSent = 0, markedSent = 0;
    ASSERT_EQ(2, std::sscanf(ReadFile(sent).c_str(), "%ld %ld", &unmarkedSent, &markedSent));
    ASSERT_EQ(marked, markedSent);
    ASSERT_GT(unmarkedSent, 0);

    // Every frame sent reached the kernel capture (unless the veth pair
    // dropped it), and each one it took was read or counted lost. The helper
    // tells the kernel's counts about once a second.
    const long total = unmarkedSent + markedSent;
    long received = 0, kernel = 0, engine = 0, veth = 0;
    bool balanced = false;
    for (int waited = 0; waited < 3000 && !balanced; ++waited)
    {
        Net().Losses(&received, &kernel, &engine);
        veth = VethDrops() - vethBefore;
        balanced = received + veth >= total && Net().Packets() + kernel + engine == received;
        if (!balanced)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(balanced) << total << " sent, received " << received << ", read " << Net().Packets()
                          << ", dropped by the veth pair " << veth << ", by the kernel " << kernel
                          << ", by the engine " << engine;
    Net().ControlMonitor(0, 0);
    const std::string dump =
        Output("tcpdump -n -r '" + LogFolder() + "0_log.pcap' 'ip proto 253' 2>/dev/null");
    const long logged = std::count(dump.begin(), dump.end(), '\n');
    EXPECT_GE(logged + kernel + engine + veth, markedSent)
        << logged << " of " << markedSent << " in the log; dropped by the veth pair " << veth
        << ", by the kernel " << kernel << ", by the engine " << engine;
    std::printf("capture log started in a flood: %ld frames before, %ld after; %ld of them in the log; "
                "%ld taken by the kernel capture, %ld read; dropped: %ld by the veth pair, %ld by the "
                "kernel, %ld by the engine\n",
                unmarkedSent, markedSent, logged, received, Net().Packets(), veth, kernel, engine);
}
