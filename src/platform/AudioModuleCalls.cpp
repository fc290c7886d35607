// The wave output and the default output's name, answered by the audio
// module. Without the module they answer as when there is no sound device.
#include "platform/CAudioModule.h"
#include "platform/SoundDevices.h"
#include "platform/WaveOut.h"

#include <algorithm>
#include <vector>

// Opening goes through Table(), so the first call may load the module.
MMRESULT WaveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
    if (const CorvaneAudioModuleTable* audio = CAudioModule::Table())
        return audio->waveOutOpen(device, deviceId, format, callback, instance, flags);
    // Bad pointers are refused before *device is written; otherwise the caller gets a null device
    // along with the error.
    if (!device || !format)
        return MMSYSERR_INVALPARAM;
    *device = nullptr;
    return MMSYSERR_NODRIVER;
}

// A device exists only once the module has opened it, so the calls on a
// device never load the module.
MMRESULT WaveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    // With no table loaded, no device can have come from WaveOutOpen, so whatever handle is passed
    // counts as invalid. The other device calls below answer the same way.
    const CorvaneAudioModuleTable* audio = CAudioModule::LoadedTable();
    return audio ? audio->waveOutPrepareHeader(device, header, headerSize) : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    const CorvaneAudioModuleTable* audio = CAudioModule::LoadedTable();
    return audio ? audio->waveOutUnprepareHeader(device, header, headerSize) : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    const CorvaneAudioModuleTable* audio = CAudioModule::LoadedTable();
    return audio ? audio->waveOutWrite(device, header, headerSize) : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutReset(HWAVEOUT device)
{
    const CorvaneAudioModuleTable* audio = CAudioModule::LoadedTable();
    return audio ? audio->waveOutReset(device) : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutClose(HWAVEOUT device)
{
    const CorvaneAudioModuleTable* audio = CAudioModule::LoadedTable();
    return audio ? audio->waveOutClose(device) : MMSYSERR_INVALHANDLE;
}

// Unlike the calls on a device, counting may load the module, since a program can ask before it
// opens anything.
UINT WaveOutGetNumDevs()
{
    const CorvaneAudioModuleTable* audio = CAudioModule::Table();
    return audio ? audio->waveOutGetNumDevs() : 0;
}

// Uses LoadedTable() so that a program that never used audio does not load the module merely to
// release it.
void WaveOutRelease()
{
    if (const CorvaneAudioModuleTable* audio = CAudioModule::LoadedTable())
        audio->waveOutRelease();
}

namespace
{

// Asks for the name with a 256-byte buffer and, if it does not fit, once more with a buffer of the
// reported size. A name of 300 bytes fails the first test, the buffer grows to 301, and the second
// call fills it. Without the module, or without a name, the result is empty.
std::string OutputName(const char* sink, int what)
{
    const CorvaneAudioModuleTable* audio = CAudioModule::Table();
    if (!audio)
        return {};
    std::vector<char> buffer(256);
    std::size_t length = audio->outputName(sink, what, buffer.data(), buffer.size());
    if (length >= buffer.size())
    {
        buffer.resize(length + 1);
        length = audio->outputName(sink, what, buffer.data(), buffer.size());
    }
    // The name may have grown between the two calls, and the reported length is that of the whole
    // name, so it is capped at what the buffer holds without its terminating zero.
    return std::string(buffer.data(), std::min(length, buffer.size() - 1));
}

} // namespace

std::string DefaultPlaybackDeviceName()
{
    return OutputName(nullptr, kOutputDescription);
}

std::string DefaultPlaybackDeviceProduct()
{
    std::string product = OutputName(nullptr, kOutputProduct);
    // Falls back to the description, so the result is empty only when both names are.
    return product.empty() ? DefaultPlaybackDeviceName() : product;
}

std::string PlaybackDeviceProduct(const std::string& sink)
{
    // No fallback here: an empty result tells the caller that this output has no product name.
    return OutputName(sink.c_str(), kOutputProduct);
}
