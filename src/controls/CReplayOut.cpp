#include "controls/CReplayOut.h"

#include "config/CMySettings.h"
#include "engine/G711.h"
#include "platform/MessageBox.h"
#include "resources/StringResources.h"
#include "support/Singleton.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace
{

std::mutex g_instanceLock;
CReplayOut* g_instance = nullptr;

// The in-use flag lives in the header's user word and is shared with the
// output device's thread.
std::atomic_ref<DWORD_PTR> InUse(WAVEHDR& header)
{
    return std::atomic_ref<DWORD_PTR>(header.dwUser);
}

} // namespace

CReplayOut* CReplayOut::Instance()
{
    // The engine's thread may be the first to ask.
    std::lock_guard lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CReplayOut(kBufferCount, kBlockSize);
    return g_instance;
}

void CReplayOut::DestroyInstance()
{
    CReplayOut* instance = nullptr;
    {
        std::lock_guard lock(g_instanceLock);
        instance = g_instance;
    }
    if (!instance)
        return;
    // Closing may show a message, so it happens outside the lock, while the
    // accessor still answers this same object.
    instance->Close();
    // Cleared and deleted in one step: a concurrent Instance() either gets
    // this object before or a new one after, never one that nobody deletes.
    std::lock_guard lock(g_instanceLock);
    if (g_instance != instance)
        return; // another caller destroyed it meanwhile
    g_instance = nullptr;
    delete instance;
}

CReplayOut::CReplayOut(int bufferCount, int blockSize)
    : m_blockSize(blockSize), m_bufferCount(bufferCount), m_headers(new WAVEHDR[bufferCount]())
{
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = 1;
    m_format.nSamplesPerSec = 8000;
    m_format.nAvgBytesPerSec = 16000;
    m_format.nBlockAlign = 2;
    m_format.wBitsPerSample = 16;
    m_format.cbSize = 0;

    for (int i = 0; i < bufferCount; ++i)
    {
        m_samples.emplace_back(new short[blockSize / 2]());
        m_headers[i].lpData = reinterpret_cast<char*>(m_samples[i].get());
        m_headers[i].dwBufferLength = static_cast<DWORD>(blockSize);
    }
    m_queue.Resize(bufferCount * blockSize);
}

CReplayOut::~CReplayOut()
{
    Close();
}

MMRESULT CReplayOut::Open()
{
    MMRESULT result = MMSYSERR_NOERROR;
    {
        std::lock_guard lock(m_lock);
        // A second open would lose the device that is already open.
        if (m_device.load())
            return MMSYSERR_NOERROR;
        HWAVEOUT device = nullptr;
        result = WaveOutOpen(&device, WAVE_MAPPER, &m_format, reinterpret_cast<DWORD_PTR>(&WaveOutDone),
                             reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
        if (result == MMSYSERR_NOERROR)
        {
            m_device = device;
            for (int i = 0; i < m_bufferCount && result == MMSYSERR_NOERROR; ++i)
            {
                InUse(m_headers[i]).store(0);
                result = WaveOutPrepareHeader(device, &m_headers[i], sizeof(WAVEHDR));
            }
        }
    }
    if (result != MMSYSERR_NOERROR)
        ReportErrors({result});
    return result;
}

void CReplayOut::Start()
{
    m_started = 1;
}

void CReplayOut::Close()
{
    {
        // Ends a feeding pause at once.
        std::lock_guard lock(m_returnLock);
        m_started = 0;
        m_returned.notify_all();
    }
    std::vector<MMRESULT> errors;
    {
        std::lock_guard lock(m_lock);
        const HWAVEOUT device = m_device.load();
        if (device)
        {
            MMRESULT result = WaveOutReset(device);
            if (result != MMSYSERR_NOERROR)
                errors.push_back(result);
            result = MMSYSERR_NOERROR;
            for (int i = 0; i < m_bufferCount && result == MMSYSERR_NOERROR; ++i)
                result = WaveOutUnprepareHeader(device, &m_headers[i], sizeof(WAVEHDR));
            if (result == MMSYSERR_NOERROR)
                result = WaveOutClose(device);
            if (result != MMSYSERR_NOERROR)
                errors.push_back(result);
            m_device = nullptr;
        }
        m_queue.Read(m_queue.GetCount(), nullptr, false);
    }
    ReportErrors(errors);
}

void CReplayOut::Write(const unsigned char* data, int count, int formatTag)
{
    if (!m_started.load())
        return;
    // Only the two G.711 laws are defined; anything else would play as noise.
    if (!data || count <= 0 || (formatTag != kG711FormatALaw && formatTag != kG711FormatMuLaw))
        return;

    std::vector<short> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[i] = formatTag == kG711FormatALaw ? G711ExpandALaw(data[i]) : G711ExpandMuLaw(data[i]);

    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    if (settings->GetAudioBoost())
    {
        const int factor = settings->GetBoostFactor();
        for (short& sample : samples)
            sample = static_cast<short>(std::clamp(sample * factor, -32767, 32767));
    }

    {
        std::lock_guard lock(m_lock);
        m_queue.Write(samples.data(), count * static_cast<int>(sizeof(short)));
    }
    Feed();
}

void CReplayOut::Feed()
{
    // The engine's thread must not stay here: a device that hands nothing
    // back (a server that stopped taking data) keeps it at most this long,
    // and what it did not take stays queued for the next delivery.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFeedLimitMs);
    for (;;)
    {
        const unsigned seen = ReturnedCount();
        if (!FeedPass())
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        PauseFeeding(seen, deadline);
    }
}

unsigned CReplayOut::ReturnedCount()
{
    std::lock_guard lock(m_returnLock);
    return m_returnedCount;
}

void CReplayOut::PauseFeeding(unsigned seen, std::chrono::steady_clock::time_point deadline)
{
    // The engine's thread waits here while it feeds. A device that hands
    // buffers back as it takes them (a sound server with a large buffer)
    // would otherwise get one block per pause, half the rate the audio comes in.
    std::unique_lock lock(m_returnLock);
    const auto until =
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(kFeedPauseMs));
    m_returned.wait_until(lock, until, [&] { return m_returnedCount != seen || !m_started.load(); });
}

bool CReplayOut::FeedPass()
{
    std::lock_guard lock(m_lock);
    const HWAVEOUT device = m_device.load();
    if (!m_started.load() || !device)
        return false;
    if (m_queue.GetCount() < m_blockSize)
        return false;
    for (int i = 0; i < m_bufferCount; ++i)
    {
        if (!m_started.load() || m_queue.GetCount() < m_blockSize)
            break;
        WAVEHDR& header = m_headers[i];
        if (InUse(header).load())
            continue;
        InUse(header).store(1);
        m_queue.Read(m_blockSize, header.lpData, false);
        // A refused header stays marked in use; there is nobody to tell.
        WaveOutWrite(device, &header, sizeof(WAVEHDR));
    }
    // Less than a block left: feeding is done without a pause, which would
    // only hold the engine's thread while nothing waits to be written.
    return m_queue.GetCount() >= m_blockSize;
}

void CReplayOut::WaveOutDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    if (message != WOM_DONE)
        return;
    InUse(*reinterpret_cast<WAVEHDR*>(param1)).store(0);
    if (auto* self = reinterpret_cast<CReplayOut*>(instance))
    {
        std::lock_guard lock(self->m_returnLock);
        ++self->m_returnedCount;
        self->m_returned.notify_all();
    }
}

bool CReplayOut::HeaderInUseForTesting(int index)
{
    return InUse(m_headers[index]).load() != 0;
}

std::vector<short> CReplayOut::QueuedSamplesForTesting()
{
    std::lock_guard lock(m_lock);
    std::vector<short> samples(static_cast<size_t>(m_queue.GetCount()) / sizeof(short));
    m_queue.Read(static_cast<int>(samples.size() * sizeof(short)), samples.data(), true);
    return samples;
}

std::string CReplayOut::ErrorText(MMRESULT code)
{
    switch (code)
    {
    case MMSYSERR_ALLOCATED:
        return LoadStringResource(200);
    case MMSYSERR_BADDEVICEID:
        return LoadStringResource(201);
    case MMSYSERR_NODRIVER:
        return LoadStringResource(202);
    case MMSYSERR_NOMEM:
        return LoadStringResource(203);
    case WAVERR_BADFORMAT:
        return LoadStringResource(204);
    case MMSYSERR_INVALHANDLE:
        return LoadStringResource(205);
    case MMSYSERR_NOTSUPPORTED:
        return LoadStringResource(206);
    case WAVERR_UNPREPARED:
        return LoadStringResource(207);
    case WAVERR_STILLPLAYING:
        return LoadStringResource(208);
    default:
        break;
    }
    char text[80];
    std::snprintf(text, sizeof(text), "Audio device failed!\n\nUnexpected error (code %u)", code);
    return text;
}

void CReplayOut::ReportErrors(const std::vector<MMRESULT>& codes)
{
    for (const MMRESULT code : codes)
    {
        if (code != MMSYSERR_NOERROR)
            AfxMessageBox(ErrorText(code), MB_OK | MB_ICONERROR);
    }
}
