// The wizard in network mode against the network engine, loaded the way the
// program loads it: the welcome page lists the veth interface this test made,
// the phone page shows the phones whose SIP crosses it, and Finish on the
// cloud page writes their keys into voip-sip.xml. The test runs in a network
// namespace and a sysfs of its own (entered before any thread starts), so
// nothing it does is seen by the machine or by tests running beside it.

#include "NetPackets.h"
#include "PageTestSupport.h"
#include "config/CSettingsSection.h"
#include "controls/CCallDetailsCtrl.h"
#include "pages/CIntroDlg.h"
#include "pages/COffHookTestDlg.h"

#include <QComboBox>
#include <QTest>

#include <dlfcn.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

using namespace ShellTest;

// Namespaces belong to threads: the unshare must happen while the process
// has only one, which is before main.
const std::string kNoNamespace = []() -> std::string
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return std::string("cannot make a network namespace: ") + std::strerror(errno);
    // /sys/class/net shows the namespace of the sysfs mount, so mount one of
    // this namespace, privately, as ip netns exec does.
    if (::mount("", "/", nullptr, MS_PRIVATE | MS_REC, nullptr) != 0 || ::umount2("/sys", MNT_DETACH) != 0 ||
        ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
        return std::string("cannot mount sysfs for the network namespace: ") + std::strerror(errno);
    return "";
}();

const char* const kCapture = "cvwiz0"; // the wizard captures here
const char* const kWire = "cvwiz1";    // the test sends the phones' traffic here

constexpr int kPhonePage = 2;
constexpr int kCloudPage = 3;
constexpr int kNetworkList = 1107;

// The device status of the engine the wizard loaded (the loader hands out the
// same instance): 1 while the capture opens, 0 once packets are read.
int EngineStatus()
{
    void* engine = ::dlopen(CORVANE_NET_ENGINE, RTLD_NOW | RTLD_NOLOAD);
    if (!engine)
        return -100;
    const auto status = reinterpret_cast<int (*)(int)>(::dlsym(engine, "_Z12MP_GetStatusi"));
    const int value = status ? status(1) : -100;
    ::dlclose(engine);
    return value;
}

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Sends whole Ethernet frames out of one interface. Owns its packet socket;
// used on the test's (user-interface) thread only.
class FrameSender
{
public:
    explicit FrameSender(const char* interface)
        : m_socket(::socket(AF_PACKET, SOCK_RAW, 0)), m_index(static_cast<int>(::if_nametoindex(interface)))
    {
    }
    ~FrameSender()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    bool Send(const std::vector<Bytes>& frames)
    {
        for (const Bytes& frame : frames)
        {
            sockaddr_ll to{};
            to.sll_family = AF_PACKET;
            to.sll_ifindex = m_index;
            to.sll_halen = 6;
            std::memcpy(to.sll_addr, frame.data(), 6);
            if (::sendto(m_socket, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to) != static_cast<ssize_t>(frame.size()))
                return false;
        }
        return true;
    }

private:
    int m_socket;
    int m_index;
};

// Owns the veth pair (made in SetUp, deleted in TearDown), the application
// object and the sheet; everything runs on the user-interface thread.
class NetworkWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kNoNamespace.empty())
            GTEST_SKIP() << kNoNamespace << " (needs root)";
        if (!Shell(std::string("ip link add ") + kCapture + " type veth peer name " + kWire) ||
            !Shell(std::string("ip link set ") + kCapture + " up") ||
            !Shell(std::string("ip link set ") + kWire + " up"))
            GTEST_SKIP() << "cannot make a veth pair with ip(8)";
        App();
        ResetCloudSettings();
        std::filesystem::remove_all(ConfigurationFolder());
        TempRoot::WriteFile(ConfFile(), SettingsXml({{"EtherMode", "true"}, {"EtherCard", "0"}}));
        TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "true"}}));
        m_app.ReadNetworkSettings();
        CMultiDNREngine::SetLibraryFileForTesting(CORVANE_NET_ENGINE);
        m_sheet = std::make_unique<CWizardSheet>("Corvane Setup Wizard");
        m_app.m_pMainWnd = m_sheet.get();
    }
    void TearDown() override
    {
        m_app.m_pMainWnd = nullptr;
        m_sheet.reset();
        CMultiDNREngine::DestroyInstance();
        CMultiDNREngine::SetLibraryFileForTesting(nullptr);
        Shell(std::string("ip link del ") + kCapture);
    }

    CWizardSheet& Sheet() { return *m_sheet; }
    COffHookTestDlg& Phones() { return *static_cast<COffHookTestDlg*>(Sheet().GetPage(kPhonePage)); }
    bool NextOffered() { return (Sheet().GetWizardButtons() & PSWIZB_NEXT) != 0; }

    CMessageBoxRecorder m_boxes;
    CSetupWizardApp m_app;
    std::unique_ptr<CWizardSheet> m_sheet;
};

std::string SipKey(const std::string& key)
{
    CSettingsSection section(SipFile());
    return section.HasKey(key) ? section.GetString(key, "") : "<missing>";
}

// One phone's registration and call through the PBX, as the wire carries it.
void SendPhone(FrameSender& wire, const NetEnd& phone, const NetEnd& pbx, int vlan, const std::string& aor,
               const std::string& callId)
{
    NetPackets packets;
    if (vlan >= 0)
        packets.vlans = {vlan};
    SipCall call;
    call.callId = callId;
    call.caller = aor;
    ASSERT_TRUE(wire.Send(packets.Udp(phone, pbx, call.Register(aor))));
    ASSERT_TRUE(wire.Send(packets.Udp(phone, pbx, call.Invite(SipCall::Sdp(phone.ip, 4000, "8 101")))));
    ASSERT_TRUE(wire.Send(packets.Udp(pbx, phone, call.Ok(SipCall::Sdp(pbx.ip, 5004, "8 101")))));
}

TEST_F(NetworkWizardTest, PhonesOnTheChosenInterfaceAreWrittenAtFinish)
{
    const NetEnd pbx = MakeEnd("10.20.0.1", 5060, 0x01);
    const NetEnd alice = MakeEnd("10.20.0.5", 5060, 0x05);
    const NetEnd bob = MakeEnd("10.20.0.6", 5062, 0x06);
    RunModal(
        Sheet(),
        [&]
        {
            // Welcome: the interfaces of this namespace, the veth among them.
            auto* list = Sheet().GetIntroPage().GetDlgItemAs<QComboBox>(kNetworkList);
            ASSERT_NE(nullptr, list);
            int chosen = -1;
            for (int i = 0; i < list->count(); ++i)
            {
                if (list->itemText(i).startsWith(QString::fromLatin1(kCapture) + " "))
                    chosen = i;
            }
            ASSERT_NE(-1, chosen) << "the welcome page does not list " << kCapture;
            list->setCurrentIndex(chosen);
            // Next writes CaptureDevice and opens the engine again, which
            // captures there once its helper has opened the interface.
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
            ASSERT_TRUE(WaitFor([&] { return EngineStatus() == 0 && NextOffered(); }, 10000))
                << "the capture did not start: engine status " << EngineStatus();
            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
            ASSERT_EQ(kPhonePage, Sheet().GetActiveIndex());
            ASSERT_TRUE(WaitFor([&] { return NextOffered(); }));

            FrameSender wire(kWire);
            SendPhone(wire, alice, pbx, 10, "sip:201@pbx.test", "call-alice@test");
            SendPhone(wire, bob, pbx, -1, "sip:202@pbx.test", "call-bob@test");
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    const auto& rows = Phones().Rows();
                    return rows.size() == 2 && !rows[0].uri.empty() && !rows[1].uri.empty() &&
                           !rows[0].encoding.empty() && !rows[1].encoding.empty() && rows[0].mac != 0 &&
                           rows[1].mac != 0;
                },
                10000))
                << Phones().Rows().size() << " rows";
            CCallDetailsCtrl& table = *Phones().List();
            for (int row = 0; row < table.GetItemCount(); ++row)
            {
                if (Phones().Rows()[static_cast<std::size_t>(row)].state != CALL_DETAILS::Record)
                    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {},
                                       table.GetSubItemRect(row, 2).center());
            }
            for (const CALL_DETAILS& row : Phones().Rows())
                EXPECT_EQ(CALL_DETAILS::Record, row.state) << row.ip;

            ASSERT_TRUE(Sheet().PressButton(PSBTN_NEXT));
            ASSERT_EQ(kCloudPage, Sheet().GetActiveIndex());
            ASSERT_TRUE(Sheet().PressButton(PSBTN_FINISH));
        },
        30000);
    EXPECT_EQ(0, Sheet().GetSafeHwnd());
    EXPECT_EQ(kCapture, SipKey("CaptureDevice"));
    // Alice called first: port 1; Bob port 2.
    const Keys expected = {
        {"PhoneIP_1", "10.20.0.5"},
        {"PhonePort_1", "5060"},
        {"PhoneMAC_1", "02:1a:2b:3c:4d:05"},
        {"PhoneVLAN_1", "10"},
        {"PhoneURI_1", "sip:201@pbx.test"},
        {"PhoneIP_2", "10.20.0.6"},
        {"PhonePort_2", "5062"},
        {"PhoneMAC_2", "02:1a:2b:3c:4d:06"},
        {"PhoneVLAN_2", "-1"},
        {"PhoneURI_2", "sip:202@pbx.test"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(value, SipKey(key)) << key;
    EXPECT_EQ("<missing>", SipKey("PhoneIP_3"));
    EXPECT_EQ(0u, m_boxes.Count());
}

} // namespace
