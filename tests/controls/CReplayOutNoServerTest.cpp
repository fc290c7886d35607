/*
 * Checks playback when no sound server can be reached, first through CReplayOut and then through
 * the WaveOut functions directly. The environment sets PULSE_SERVER for the whole process, so this
 * has to happen before anything connects to audio. The first test lets Open fail, then still
 * queues samples and closes, while a handler collects the message boxes.
 */
#include "AudioTestSupport.h"
#include "controls/CReplayOut.h"
#include "platform/MessageBox.h"
#include "platform/WaveOut.h"

#include <cstdlib>

namespace
{

// Point the process at a server that is not there before Qt's audio service
// starts, as on a desktop without a sound server.
class NoServerEnvironment : public AudioTestEnvironment
{
public:
    void SetUp() override
    {
        ::setenv("PULSE_SERVER", "unix:/nonexistent/corvane/pulse/native", 1);
        AudioTestEnvironment::SetUp();
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new NoServerEnvironment);

TEST(ReplayOutNoServer, OpenReportsNoDriverAndStaysClosed)
{
    std::vector<MessageBoxRequest> shown;
    // The handler holds a reference to the local list, so the previous one has to be back in place
    // before this function returns.
    const MessageBoxHandler previous = SetMessageBoxHandlerForTesting(
        [&](const MessageBoxRequest& request)
        {
            shown.push_back(request);
            return IDOK;
        });

    CReplayOut* replay = CReplayOut::Instance();
    EXPECT_EQ(replay->Open(), MMSYSERR_NODRIVER);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Audio device failed!\n\nNo device driver is present");
    EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_FALSE(replay->IsOpenForTesting());

    // Started without a device: the samples queue up and nothing plays.
    replay->Start();
    // One G.711 byte expands to one 16-bit sample, so 3000 bytes must queue as 3000 samples.
    const std::vector<unsigned char> bytes(3000, 0xD5);
    replay->Write(bytes.data(), static_cast<int>(bytes.size()), kG711FormatALaw);
    EXPECT_EQ(replay->QueuedSamplesForTesting().size(), 3000u);
    replay->Close();
    EXPECT_TRUE(replay->QueuedSamplesForTesting().empty());
    // Still the single box from Open: Start, Write and Close add none.
    EXPECT_EQ(shown.size(), 1u);

    CReplayOut::DestroyInstance();
    SetMessageBoxHandlerForTesting(previous);
}

TEST(ReplayOutNoServer, LayerAnswersNoDriver)
{
    HWAVEOUT device = nullptr;
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(WaveOutGetNumDevs(), 0u);
    EXPECT_EQ(DefaultPlaybackDeviceName(), "");
}

} // namespace
