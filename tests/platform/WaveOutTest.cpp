/*
 * Drives the playback calls through open, prepare, write, reset and close, and checks their return
 * codes, the header flags and the callback messages. The fixture supplies eight silent buffers and
 * an Events record, whose address goes through the open call as the instance value so that the
 * static callback can find it again. The callback fills that record under its mutex and wakes
 * WaitForDone, which is how the test thread learns that buffers came back. A header has to be
 * prepared before it is written, and has to come back before it is unprepared or the device
 * closed.
 */
#include "platform/WaveOut.h"
#include "AudioTestSupport.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new AudioTestEnvironment);

WAVEFORMATEX Pcm8k()
{
    // One 16-bit channel makes a block of 2 bytes, and 8000 blocks a second make 16000 bytes a
    // second. The format test changes one field at a time, so the others must agree here.
    return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
}

// What the device told us, and on which thread.
struct Events
{
    // Guards messages, done and onCallerThread, which the callback writes while the test thread
    // may be reading them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<UINT> messages;
    std::vector<WAVEHDR*> done;
    bool onCallerThread = false;
    // Taken when the fixture is built, so it names the thread that runs the test and makes the
    // device calls.
    std::thread::id caller = std::this_thread::get_id();

    // The instance value is the Events pointer given at open; for WOM_DONE, param1 is the header
    // that came back.
    static void Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        auto* self = reinterpret_cast<Events*>(instance);
        std::lock_guard guard(self->lock);
        self->messages.push_back(message);
        if (message == WOM_DONE)
            self->done.push_back(reinterpret_cast<WAVEHDR*>(param1));
        // One callback on the test's own thread sets this for good, since nothing clears it.
        if (std::this_thread::get_id() == self->caller)
            self->onCallerThread = true;
        self->changed.notify_all();
    }

    // Waits until the done list holds at least count headers, and gives false after 15 seconds.
    // The list is never cleared, so count is a total for the whole test and not for the latest
    // writes.
    bool WaitForDone(size_t count)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(15), [&] { return done.size() >= count; });
    }
};

class WaveOutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 8; ++i)
        {
            // 1024 samples of 2 bytes fill the 2048 bytes given below, 128 ms of sound. When the
            // outer vector grows it moves the inner ones, so pointers already stored in headers
            // stay valid.
            m_data.emplace_back(1024, short(0));
            m_headers[i] = WAVEHDR{};
            m_headers[i].lpData = reinterpret_cast<char*>(m_data.back().data());
            m_headers[i].dwBufferLength = 2048;
        }
    }

    // Opens with the fixture's callback, so the messages land in m_events; tests that need only a
    // return code open with CALLBACK_NULL.
    MMRESULT Open(HWAVEOUT& device)
    {
        const WAVEFORMATEX format = Pcm8k();
        return WaveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Events::Callback),
                           reinterpret_cast<DWORD_PTR>(&m_events), CALLBACK_FUNCTION);
    }

    std::vector<std::vector<short>> m_data;
    WAVEHDR m_headers[8]{};
    Events m_events;
};

TEST_F(WaveOutTest, RefusesFormatsItCannotPlay)
{
    HWAVEOUT device = nullptr;
    WAVEFORMATEX format = Pcm8k();
    format.wFormatTag = 6; // A-law is for the caller to expand
    EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    format = Pcm8k();
    format.wBitsPerSample = 24;
    EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    format = Pcm8k();
    format.nBlockAlign = 4; // does not match one 16-bit channel
    EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    format = Pcm8k();
    // The format is valid again, which leaves the flag value as the only thing to refuse.
    EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, 0x00050000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    // No refused open may have written a handle.
    EXPECT_EQ(device, nullptr);
}

TEST_F(WaveOutTest, UnknownHandlesAreRefused)
{
    // No open call returned this value, so each call has to answer with an error instead of using
    // it.
    const auto bogus = reinterpret_cast<HWAVEOUT>(std::uintptr_t{0x7777777});
    EXPECT_EQ(WaveOutPrepareHeader(bogus, &m_headers[0], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(WaveOutWrite(bogus, &m_headers[0], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(WaveOutReset(bogus), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(WaveOutClose(bogus), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(WaveOutClose(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, DeviceIdentifierOutOfRange)
{
    REQUIRE_SOUND_SERVER();
    HWAVEOUT device = nullptr;
    const WAVEFORMATEX format = Pcm8k();
    // Devices are numbered from 0, so the count is the first number past the end: with one device,
    // 1 is refused.
    EXPECT_EQ(WaveOutOpen(&device, WaveOutGetNumDevs(), &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(device, nullptr);
}

TEST_F(WaveOutTest, BuffersComeBackInOrderOnTheOutputThread)
{
    REQUIRE_SOUND_SERVER();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(Open(device), MMSYSERR_NOERROR);
    ASSERT_NE(device, nullptr);

    // The refused header must not enter the queue either, or it would come back as an extra entry
    // in the done list below.
    EXPECT_EQ(WaveOutWrite(device, &m_headers[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(WaveOutPrepareHeader(device, &m_headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(m_headers[i].dwFlags, WHDR_PREPARED);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(WaveOutWrite(device, &m_headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_TRUE(m_events.WaitForDone(3)) << "the sound server took no data";

    {
        std::lock_guard guard(m_events.lock);
        EXPECT_EQ(m_events.done, (std::vector<WAVEHDR*>{&m_headers[0], &m_headers[1], &m_headers[2]}));
        EXPECT_FALSE(m_events.onCallerThread);
        ASSERT_FALSE(m_events.messages.empty());
        EXPECT_EQ(m_events.messages.front(), WOM_OPEN);
    }
    for (int i = 0; i < 3; ++i)
    {
        // Coming back sets the done flag and keeps the prepared one; unpreparing then clears only
        // the prepared flag. The exact comparison also shows that no other flag is left behind.
        EXPECT_EQ(m_headers[i].dwFlags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_EQ(WaveOutUnprepareHeader(device, &m_headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(m_headers[i].dwFlags, WHDR_DONE);
    }
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
    // Nothing waits for this message, so it must have arrived by the time WaveOutClose returns.
    EXPECT_EQ(m_events.messages.back(), WOM_CLOSE);
    // The handle is gone for good.
    EXPECT_EQ(WaveOutReset(device), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, QueuedBuffersHoldTheDeviceUntilReset)
{
    REQUIRE_SOUND_SERVER();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(Open(device), MMSYSERR_NOERROR);
    // Eight buffers are a second of audio, far more than the server takes at once.
    for (WAVEHDR& header : m_headers)
    {
        ASSERT_EQ(WaveOutPrepareHeader(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(WaveOutWrite(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // The last header is the surest to be still queued: seven buffers of 128 ms lie ahead of it,
    // about 0.9 seconds.
    EXPECT_EQ(WaveOutWrite(device, &m_headers[7], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(WaveOutUnprepareHeader(device, &m_headers[7], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(WaveOutClose(device), WAVERR_STILLPLAYING);

    // Reset returns every buffer before it returns itself.
    ASSERT_EQ(WaveOutReset(device), MMSYSERR_NOERROR);
    {
        std::lock_guard guard(m_events.lock);
        EXPECT_EQ(m_events.done.size(), 8u);
        EXPECT_FALSE(m_events.onCallerThread);
    }
    for (WAVEHDR& header : m_headers)
    {
        EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_EQ(WaveOutUnprepareHeader(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }

    // The device plays again after a reset.
    ASSERT_EQ(WaveOutPrepareHeader(device, &m_headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(WaveOutWrite(device, &m_headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // The reset already brought back eight buffers, so the one played now is the ninth.
    ASSERT_TRUE(m_events.WaitForDone(9));
    EXPECT_EQ(WaveOutUnprepareHeader(device, &m_headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, NamesTheDefaultOutput)
{
    REQUIRE_SOUND_SERVER();
    if (OnPrivateTestServer())
    {
        // Only the private server has a default output of known name; elsewhere the device count
        // is all that is checked.
        EXPECT_EQ(DefaultPlaybackDeviceName(), "Corvane_Null_Output");
    }
    EXPECT_GE(WaveOutGetNumDevs(), 1u);
}

} // namespace
