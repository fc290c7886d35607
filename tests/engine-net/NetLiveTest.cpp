// Live capture: a network namespace with a veth pair made by the test, a
// phone inside it sending real SIP and RTP through sockets, the test as its
// PBX, and the engine capturing on the outer end of the pair.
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

int Bound(int type, const std::string& ip, int port)
{
    const int s = socket(AF_INET, type, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &local.sin_addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    {
        close(s);
        return -1;
    }
    return s;
}

class NetLiveTest : public NetFixture
{
protected:
    void SetUp() override
    {
        NetFixture::SetUp();
        const int id = static_cast<int>(::getpid() % 100000);
        m_ns = "cvnet" + std::to_string(id);
        m_host = "cvh" + std::to_string(id);
        m_peer = "cvp" + std::to_string(id);
        const std::string net = "10.213." + std::to_string(id % 250) + ".";
        m_pbx = net + "1";
        m_phone = net + "2";
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a network namespace needs root";
        m_made = Shell("ip netns add " + m_ns);
        if (!m_made || !Shell("ip link add " + m_host + " type veth peer name " + m_peer) ||
            !Shell("ip link set " + m_peer + " netns " + m_ns) ||
            !Shell("ip addr add " + m_pbx + "/24 dev " + m_host) || !Shell("ip link set " + m_host + " up") ||
            !Shell("ip netns exec " + m_ns + " ip addr add " + m_phone + "/24 dev " + m_peer) ||
            !Shell("ip netns exec " + m_ns + " ip link set " + m_peer + " up"))
            GTEST_SKIP() << "cannot make the network namespace and veth pair (ip netns, veth)";
    }
    void TearDown() override
    {
        NetFixture::TearDown();
        if (m_made)
            Shell("ip netns del " + m_ns);
        Shell("ip link del " + m_host);
    }

    std::string m_ns, m_host, m_peer, m_pbx, m_phone;
    bool m_made = false;
};
} // namespace

TEST_F(NetLiveTest, PhoneInANamespaceIsFoundHeardAndLogged)
{
    WriteSipXml(m_host);
    Net().Open();
    Net().SetCallback(&NetRecorder::Callback);
    ASSERT_TRUE(Recorder().WaitFor(
        [](const auto& events)
        {
            return std::any_of(events.begin(), events.end(),
                               [](const auto& e) { return e.event == 1 && e.value == 0; });
        }));
    // Both ends up: carrier, and a veth reports 10 Gbit/s.
    ASSERT_TRUE(Recorder().WaitFor(
        [](const auto& events)
        {
            return std::any_of(events.begin(), events.end(),
                               [](const auto& e) { return e.event == 23 && e.value == 7; });
        }));
    EXPECT_EQ("7", std::string(Net().GetCallInfo(1, 10)));
    Net().ControlMonitor(1, 1);

    // The PBX side: a registrar over TCP, a proxy over UDP that answers the INVITE.
    const int registrar = Bound(SOCK_STREAM, m_pbx, 5060);
    const int proxy = Bound(SOCK_DGRAM, m_pbx, 5060);
    ASSERT_GE(registrar, 0);
    ASSERT_GE(proxy, 0);
    listen(registrar, 1);
    std::thread pbx(
        [&]
        {
            const int connection = accept(registrar, nullptr, nullptr);
            char buffer[4096];
            while (connection >= 0 && recv(connection, buffer, sizeof buffer, 0) > 0)
            {
            }
            close(connection);
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got =
                recvfrom(proxy, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (got <= 0)
                return;
            const std::string sdp =
                "v=0\r\no=- 2 2 IN IP4 " + m_pbx + "\r\ns=-\r\nc=IN IP4 " + m_pbx +
                "\r\nt=0 0\r\nm=audio 5004 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n";
            const std::string ok =
                "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP " + m_phone + ":5060\r\nFrom: <sip:301@" + m_pbx +
                ">;tag=p1\r\nTo: <sip:0800123@" + m_pbx +
                ">;tag=x9\r\nCall-ID: live-1\r\nCSeq: 1 INVITE\r\nContent-Type: application/sdp\r\n"
                "Content-Length: " +
                std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
            sendto(proxy, ok.data(), ok.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
        });

    Net().AudioMonitor(1, 1);
    const std::string phoneProgram = CORVANE_NET_TEST_PHONE;
    const int status =
        std::system(("ip netns exec " + m_ns + " '" + phoneProgram + "' " + m_phone + " " + m_pbx).c_str());
    pbx.join();
    close(registrar);
    close(proxy);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(WaitForText(1, 8, "0"));

    const std::string mac = Output("ip netns exec " + m_ns + " cat /sys/class/net/" + m_peer + "/address");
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
