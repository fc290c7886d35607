/*
 * Tests CReplayOut from G.711 bytes in to sound out. Write expands each byte to a 16-bit sample,
 * applies the boost setting and queues it; an open device then takes whole blocks of 1024 samples
 * while the remainder waits. Tests that never open the device can read back exactly what Write
 * queued. The others need a sound server, and the last one records what was played and searches it
 * for gaps. The CReplayOut instance and the boost setting are shared by the process, so the
 * fixture cleans up both after each test.
 */
#include "controls/CReplayOut.h"
#include "AudioTestSupport.h"
#include "config/CMySettings.h"
#include "platform/MessageBox.h"
#include "support/Singleton.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new AudioTestEnvironment);

// A-law codes have their even bits inverted: 0xA1 ^ 0x55 is 0xF4, with the sign bit set for
// positive, segment 7 and step 4, which gives (4 * 16 + 8 + 256) * 64 = 20992. Clearing the top
// bit gives the same size with a minus sign.
constexpr unsigned char kALawPlus20992 = 0xA1;
constexpr unsigned char kALawMinus20992 = 0x21;
constexpr unsigned char kALawPlus1008 = 0xFA;
constexpr unsigned char kALawSilence = 0xD5; // +8

class ReplayOutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousHandler = SetMessageBoxHandlerForTesting(
            [this](const MessageBoxRequest& request)
            {
                m_shown.push_back(request);
                return IDOK;
            });
        Singleton<CMySettings>::Instance()->SetAudioBoost(0);
        m_replay = CReplayOut::Instance();
    }

    // The instance goes first, so a message box raised while it shuts down still reaches m_shown.
    // The handler captures this fixture and must be replaced before the fixture is destroyed.
    void TearDown() override
    {
        CReplayOut::DestroyInstance();
        Singleton<CMySettings>::Instance()->SetAudioBoost(0);
        SetMessageBoxHandlerForTesting(m_previousHandler);
    }

    void Write(const std::vector<unsigned char>& bytes, int formatTag = kG711FormatALaw)
    {
        m_replay->Write(bytes.data(), static_cast<int>(bytes.size()), formatTag);
    }

    CReplayOut* m_replay = nullptr;
    std::vector<MessageBoxRequest> m_shown;
    MessageBoxHandler m_previousHandler;
};

TEST_F(ReplayOutTest, WriteBeforeStartIsDiscarded)
{
    Write(std::vector<unsigned char>(500, kALawPlus1008));
    EXPECT_TRUE(m_replay->QueuedSamplesForTesting().empty());
    EXPECT_EQ(m_replay->IsStarted(), 0);
    m_replay->Start();
    EXPECT_EQ(m_replay->IsStarted(), 1);
}

TEST_F(ReplayOutTest, ExpandsByFormatAndBoostsWithClipping)
{
    struct Case
    {
        int boost;
        int formatTag;
        unsigned char code;
        short queued;
    };
    // Boost 1 doubles the sample and clips it: 1008 becomes 2016, while 20992 would become 41984
    // and stops at 32767. The negative limit is -32767, not -32768. Mu-law 0xDF expands to 396 and
    // so gives 792.
    const Case cases[] = {
        {0, kG711FormatALaw, kALawPlus1008, 1008},     {1, kG711FormatALaw, kALawPlus1008, 2016},
        {0, kG711FormatALaw, kALawPlus20992, 20992},   {1, kG711FormatALaw, kALawPlus20992, 32767},
        {1, kG711FormatALaw, kALawMinus20992, -32767}, {0, kG711FormatMuLaw, 0x00, -32124},
        {1, kG711FormatMuLaw, 0x00, -32767},           {1, kG711FormatMuLaw, 0xDF, 792},
    };
    m_replay->Start(); // never opened: the samples stay queued
    for (const Case& c : cases)
    {
        Singleton<CMySettings>::Instance()->SetAudioBoost(c.boost);
        // Close empties the queue of the case before but also ends the started state, and Write
        // discards everything until Start is called again.
        m_replay->Close();
        m_replay->Start();
        Write({c.code, c.code}, c.formatTag);
        EXPECT_EQ(m_replay->QueuedSamplesForTesting(), (std::vector<short>{c.queued, c.queued}))
            << "boost " << c.boost << " tag " << c.formatTag << " code " << int(c.code);
    }
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ReplayOutTest, OtherFormatTagsAreNotPlayed)
{
    m_replay->Start();
    // Neither tag is the A-law or mu-law one, so the bytes are dropped although playback is
    // started.
    Write(std::vector<unsigned char>(100, kALawPlus1008), 1);
    Write(std::vector<unsigned char>(100, kALawPlus1008), 0);
    EXPECT_TRUE(m_replay->QueuedSamplesForTesting().empty());
}

TEST_F(ReplayOutTest, QueueOverflowDropsTheOldestSamples)
{
    m_replay->Start();
    std::vector<unsigned char> bytes(9000);
    // Neighbouring bytes differ and the pattern repeats only after 256, so a queue shifted by a
    // few samples fails the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 % 256);
    // The first write fits; the second brings the total to 9000, which is 808 over the limit, so
    // the queue has to begin at bytes[808].
    Write(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 5000));
    Write(std::vector<unsigned char>(bytes.begin() + 5000, bytes.end()));

    const std::vector<short> queued = m_replay->QueuedSamplesForTesting();
    ASSERT_EQ(queued.size(), 8192u); // 8 blocks of 1024 samples
    for (size_t i = 0; i < queued.size(); ++i)
        ASSERT_EQ(queued[i], G711ExpandALaw(bytes[9000 - 8192 + i])) << "sample " << i;
}

TEST_F(ReplayOutTest, CloseWithoutDeviceOnlyDropsTheQueue)
{
    m_replay->Start();
    Write(std::vector<unsigned char>(300, kALawSilence));
    m_replay->Close();
    EXPECT_EQ(m_replay->IsStarted(), 0);
    EXPECT_TRUE(m_replay->QueuedSamplesForTesting().empty());
    m_replay->Close();
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ReplayOutTest, ErrorTextsByCode)
{
    const std::pair<MMRESULT, const char*> table[] = {
        {2, "Audio device failed!\n\nSpecified device identifier is out of range"},
        {4, "Audio device failed!\n\nSpecified resource is already allocated"},
        {5, "Audio device failed!\n\nSpecified device handle is invalid"},
        {6, "Audio device failed!\n\nNo device driver is present"},
        {7, "Audio device failed!\n\nUnable to allocate or lock memory"},
        {8, "Audio device failed!\n\nSpecified device is synchronous and does not support pausing"},
        {32, "Audio device failed!\n\nAttempted to open with an unsupported waveform-audio format"},
        {33, "Audio device failed!\n\nStill something playing"},
        {34, "Audio device failed!\n\nThe data block hasn't been prepared"},
    };
    for (const auto& [code, text] : table)
        EXPECT_EQ(CReplayOut::ErrorText(code), text) << "code " << code;
    // A code outside the table still yields a text, which must contain its number.
    EXPECT_NE(CReplayOut::ErrorText(11).find("11"), std::string::npos);
}

TEST_F(ReplayOutTest, FeedsWholeBlocksAndKeepsTheRest)
{
    REQUIRE_SOUND_SERVER();
    ASSERT_EQ(m_replay->Open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(m_replay->IsOpenForTesting());
    // Open prepares every header in advance and queues none, so the prepared flag stands alone.
    for (int i = 0; i < CReplayOut::kBufferCount; ++i)
        EXPECT_EQ(m_replay->HeaderForTesting(i).dwFlags, WHDR_PREPARED);
    m_replay->Start();

    // 1500 bytes are 3000 bytes of samples: one block goes out, 952 bytes wait.
    Write(std::vector<unsigned char>(1500, kALawSilence));
    EXPECT_EQ(m_replay->QueuedSamplesForTesting().size(), 952u / 2);
    // Header 0 is left out because its flags depend on how far the device has got with the block.
    for (int i = 1; i < CReplayOut::kBufferCount; ++i)
        EXPECT_EQ(m_replay->HeaderForTesting(i).dwFlags, WHDR_PREPARED) << "header " << i;

    // 548 more bytes complete a second block, which takes the next free header.
    Write(std::vector<unsigned char>(548, kALawSilence));
    // The 476 waiting samples and 548 new ones make exactly 1024, one block, so nothing is left
    // over.
    EXPECT_TRUE(m_replay->QueuedSamplesForTesting().empty());
    for (int i = 2; i < CReplayOut::kBufferCount; ++i)
        EXPECT_EQ(m_replay->HeaderForTesting(i).dwFlags, WHDR_PREPARED) << "header " << i;

    // Both come back from the device and are free again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    auto inUse = [this](int i) { return m_replay->HeaderInUseForTesting(i); };
    // The time limit turns a device that never returns a buffer into failed checks below rather
    // than an endless loop.
    while ((inUse(0) || inUse(1)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(inUse(0));
    EXPECT_FALSE(inUse(1));

    m_replay->Close();
    EXPECT_FALSE(m_replay->IsOpenForTesting());
    for (int i = 0; i < CReplayOut::kBufferCount; ++i)
        EXPECT_EQ(m_replay->HeaderForTesting(i).dwFlags & (WHDR_PREPARED | WHDR_INQUEUE), 0u);
    m_replay->Close();
    EXPECT_TRUE(m_shown.empty());
}

// Reads the recording until the tone has been played out and silence
// follows it; false when that does not happen within a generous bound.
bool WaitForToneEnd(MonitorRecorder& recorder, double amplitude, std::vector<short>& recorded)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The recording is still growing, so each round reads the file afresh from its start.
        QFile file(recorder.Path());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // A recorded frame is 4 bytes, two 16-bit channels, of which only the first is kept. The
        // division drops a frame that is half written: 4003 bytes give 1000 samples.
        std::vector<short> left(static_cast<size_t>(bytes.size()) / 4);
        for (size_t i = 0; i < left.size(); ++i)
            std::memcpy(&left[i], bytes.constData() + 4 * i, 2);
        const ToneSpan span = FindTone(left, amplitude);
        // A quarter second of silence after the tone.
        if (span.Found() && left.size() > span.last + 2000)
        {
            recorded = std::move(left);
            return true;
        }
    }
    return false;
}

// The engine delivers 20 ms chunks on a thread of its own, while another
// client changes the sink's and its monitor's volume over and over.
TEST_F(ReplayOutTest, ToneReachesTheSoundServerWholeWhileTheVolumeChanges)
{
    REQUIRE_SOUND_SERVER();
    if (!OnPrivateTestServer())
        GTEST_SKIP()
            << "plays a tone only into the private test server's null sink (scripts/test.d/pulse.sh)";

    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.Start()) << "parec did not start";
    VolumeFlood flood;
    ASSERT_TRUE(flood.Start()) << "pactl is missing (package pulseaudio-utils)";
    ASSERT_EQ(m_replay->Open(), MMSYSERR_NOERROR);
    m_replay->Start();

    constexpr double frequency = 1250;
    constexpr double amplitude = 12000;
    const std::vector<unsigned char> tone = ALawTone(frequency, amplitude, 8000 * 2);
    std::thread engine(
        [&]
        {
            auto next = std::chrono::steady_clock::now();
            // The 16000 bytes divide evenly into 100 chunks of 160, so the fixed length never
            // reads past the end of the tone.
            for (size_t offset = 0; offset < tone.size(); offset += 160)
            {
                m_replay->Write(tone.data() + offset, 160, kG711FormatALaw);
                // Waking by a fixed timetable, instead of sleeping 20 ms after each Write, keeps
                // the time spent in Write from adding up over the 100 chunks.
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
            }
        });
    engine.join();
    std::vector<short> recorded;
    const bool ended = WaitForToneEnd(recorder, amplitude, recorded);
    // Playback and recording end before the result is asserted, so a tone that never finished does
    // not leave them running.
    m_replay->Close();
    recorder.Stop();
    ASSERT_TRUE(ended) << "the tone was not played out within 30 s";
    EXPECT_TRUE(m_shown.empty());

    // All whole blocks of the two seconds sent play (15 of 2048 bytes, 1.92 s:
    // the last part block stays queued, as the feeding rule says), and no
    // dropout of 5 ms or more lies between the tone's first and last sample.
    const ToneSpan span = FindTone(recorded, amplitude);
    EXPECT_GE(span.Seconds(), 1.90) << "the tone was cut short";
    EXPECT_LE(span.Seconds(), 2.0);
    EXPECT_TRUE(span.gaps.empty()) << "gaps at " << DescribeGaps(span);
}

} // namespace
