// The playback device's own name from a real sound server: a sink whose
// description carries the profile suffix, as the server names a card's
// output, answers the card's product name. Needs the private server of
// scripts/test.d/pulse.sh (or a desktop's), and pactl.

#include "AudioTestSupport.h"
#include "SheetTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace
{

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AudioTestEnvironment);

QString Pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A null sink that looks like the device's USB adapter, present for the
// test's lifetime. The default output stays as it is: other tests use it.
class CAdapterSink
{
public:
    CAdapterSink()
    {
        m_module = Pactl({"load-module", "module-null-sink", "sink_name=corvane_adapter_test",
                          "sink_properties='device.description=\"USB Audio Device Analog Stereo\" "
                          "device.product.name=\"USB Audio Device\"'"});
    }
    ~CAdapterSink()
    {
        if (!m_module.isEmpty())
            Pactl({"unload-module", m_module});
    }
    bool Loaded() const { return !m_module.isEmpty(); }

private:
    QString m_module;
};

TEST(SoundDevicesTest, TheCardsOwnNameWithoutTheProfile)
{
    REQUIRE_SOUND_SERVER();
    if (QStandardPaths::findExecutable("pactl").isEmpty())
        GTEST_SKIP() << "pactl is not installed (package pulseaudio-utils)";
    CAdapterSink adapter;
    ASSERT_TRUE(adapter.Loaded());
    // PipeWire answers the load before the sink is there.
    ASSERT_TRUE(SheetTest::WaitFor(
        [] {
            return Pactl({"list", "short", "sinks"}).contains("corvane_adapter_test");
        }))
        << Pactl({"list", "short", "sinks"}).toStdString();
    EXPECT_EQ(PlaybackDeviceProduct("corvane_adapter_test"), "USB Audio Device");
    EXPECT_EQ(PlaybackDeviceProduct("corvane_no_such_sink"), "");
}

// A default output that names no card (the test server's null sink) is
// known by its description.
TEST(SoundDevicesTest, WithoutACardNameTheDescription)
{
    REQUIRE_SOUND_SERVER();
    if (!OnPrivateTestServer())
        GTEST_SKIP() << "needs the private test server's null sink as the default output";
    EXPECT_EQ(DefaultPlaybackDeviceProduct(), "Corvane_Null_Output");
}

} // namespace
