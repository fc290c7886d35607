/*
 * Puts a handle-based interface in front of CWaveOutDevice objects. Opening checks the arguments,
 * draws a new handle, opens the device and only then enters it in a process-wide table; later
 * calls find the object by its handle and forward to it. A lookup returns a shared pointer, so a
 * device outlives a call in progress even if another thread closes it and drops it from the table.
 * Apart from AbandonAll, the table's lock is released before a device is called.
 */
#include "platform/WaveOut.h"

#include "platform/CWaveOutDevice.h"

#include "platform/audio/CPulseConnection.h"

#include <map>
#include <memory>
#include <mutex>

namespace
{

constexpr DWORD kCallbackTypeMask = 0x00070000;

// The open devices by handle. Handles count up and are never reused, so a
// stale handle is refused instead of reaching another device.
class CDeviceTable
{
public:
    // Counting starts at 1, so no handle equals the null that WaveOutOpen stores on failure. A
    // failed open uses up its number.
    HWAVEOUT NewHandle()
    {
        std::lock_guard lock(m_lock);
        return reinterpret_cast<HWAVEOUT>(m_next++);
    }

    void Add(HWAVEOUT handle, std::shared_ptr<CWaveOutDevice> device)
    {
        std::lock_guard lock(m_lock);
        m_devices[handle] = std::move(device);
    }

    std::shared_ptr<CWaveOutDevice> Find(HWAVEOUT handle)
    {
        std::lock_guard lock(m_lock);
        const auto found = m_devices.find(handle);
        return found == m_devices.end() ? nullptr : found->second;
    }

    void Remove(HWAVEOUT handle)
    {
        std::lock_guard lock(m_lock);
        m_devices.erase(handle);
    }

    // The devices still open let go of their streams; they answer as closed.
    void AbandonAll()
    {
        // Lock order is table first, then connection; code that takes them the other way round
        // could deadlock with this. The entries stay in the table, so old handles still lead to
        // their abandoned devices.
        std::lock_guard lock(m_lock);
        std::lock_guard held(CPulseConnection::Instance());
        for (auto& [handle, device] : m_devices)
            device->Abandon();
    }

private:
    std::mutex m_lock;
    std::map<HWAVEOUT, std::shared_ptr<CWaveOutDevice>> m_devices;
    std::uintptr_t m_next = 1;
};

// Never destroyed: a device left open at exit must not be torn down after
// the application object is gone.
CDeviceTable& Devices()
{
    static CDeviceTable* table = new CDeviceTable;
    return *table;
}

bool IsPlayableFormat(const WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return false;
    if (format.nChannels == 0 || format.nSamplesPerSec == 0)
        return false;
    // 16-bit stereo at 44100 Hz gives 2 * 16 / 8 = 4 bytes per frame and 176400 bytes per second;
    // a format whose two derived fields disagree with this is refused.
    const unsigned frameBytes = format.nChannels * format.wBitsPerSample / 8u;
    return format.nBlockAlign == frameBytes && format.nAvgBytesPerSec == format.nSamplesPerSec * frameBytes;
}

MMRESULT CheckHeader(const WAVEHDR* header, UINT headerSize)
{
    return header && headerSize >= sizeof(WAVEHDR) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

// Finds the device and checks the header before handing the header on.
MMRESULT WithHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize,
                    MMRESULT (CWaveOutDevice::*action)(WAVEHDR*))
{
    // The handle is judged before the header, so a call with both wrong reports the handle.
    const std::shared_ptr<CWaveOutDevice> found = Devices().Find(device);
    if (!found)
        return MMSYSERR_INVALHANDLE;
    const MMRESULT checked = CheckHeader(header, headerSize);
    return checked != MMSYSERR_NOERROR ? checked : (found.get()->*action)(header);
}

} // namespace

MMRESULT WaveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
    if (!device || !format)
        return MMSYSERR_INVALPARAM;
    *device = nullptr;
    // The callback type is a value within the mask, not a set of single bits, so it is compared as
    // a whole. A flag outside the mask is refused.
    const DWORD callbackType = flags & kCallbackTypeMask;
    if ((flags & ~kCallbackTypeMask) != 0 ||
        (callbackType != CALLBACK_NULL && callbackType != CALLBACK_FUNCTION))
        return MMSYSERR_INVALFLAG;
    if (!IsPlayableFormat(*format))
        return WAVERR_BADFORMAT;
    const WaveOutProc proc =
        callbackType == CALLBACK_FUNCTION ? reinterpret_cast<WaveOutProc>(callback) : nullptr;
    // The device receives its handle on construction, so the number has to be drawn before the
    // object exists.
    const HWAVEOUT handle = Devices().NewHandle();
    std::shared_ptr<CWaveOutDevice> opened;
    try
    {
        opened = std::make_shared<CWaveOutDevice>(handle, proc, instance);
    }
    catch (const std::bad_alloc&)
    {
        return MMSYSERR_NOMEM;
    }
    // On failure the device was never in the table: the local pointer destroys it and the caller's
    // handle stays null.
    const MMRESULT result = opened->Open(deviceId, *format);
    if (result != MMSYSERR_NOERROR)
        return result;
    Devices().Add(handle, opened);
    *device = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    return WithHeader(device, header, headerSize, &CWaveOutDevice::Prepare);
}

MMRESULT WaveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    return WithHeader(device, header, headerSize, &CWaveOutDevice::Unprepare);
}

MMRESULT WaveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    return WithHeader(device, header, headerSize, &CWaveOutDevice::Write);
}

MMRESULT WaveOutReset(HWAVEOUT device)
{
    const std::shared_ptr<CWaveOutDevice> found = Devices().Find(device);
    return found ? found->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutClose(HWAVEOUT device)
{
    const std::shared_ptr<CWaveOutDevice> found = Devices().Find(device);
    if (!found)
        return MMSYSERR_INVALHANDLE;
    // A close that is refused keeps the entry, so the caller can reset the device and close it
    // again with the same handle.
    const MMRESULT result = found->Close();
    if (result == MMSYSERR_NOERROR)
        Devices().Remove(device);
    return result;
}

UINT WaveOutGetNumDevs()
{
    std::vector<CPulseConnection::Sink> sinks;
    // The list starts empty, so the count is 0 when the connection adds no sinks.
    CPulseConnection::Instance().Sinks(sinks);
    return static_cast<UINT>(sinks.size());
}

void WaveOutRelease()
{
    // The devices must let go of their streams while the connection still exists, so this comes
    // before its release.
    Devices().AbandonAll();
    CPulseConnection::Instance().Release();
}
