// The audio module's entry table: the wave output of WaveOut.cpp and the
// outputs' names, both through libpulse.
#include "platform/AudioModuleTable.h"
#include "platform/audio/CPulseConnection.h"

#include <algorithm>
#include <cstring>

namespace
{

std::size_t OutputName(const char* sink, int what, char* buffer, std::size_t size)
{
    CPulseConnection& connection = CPulseConnection::Instance();
    const std::string name = sink ? std::string(sink) : connection.DefaultSinkName();
    std::string text;
    std::vector<CPulseConnection::Sink> sinks;
    if (!name.empty() && connection.Sinks(sinks))
    {
        for (const CPulseConnection::Sink& found : sinks)
            if (found.name == name)
                text = what == kOutputProduct ? found.product : found.description;
    }
    if (buffer && size > 0)
    {
        const std::size_t copied = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return text.size();
}

constexpr CorvaneAudioModuleTable kTable = {
    kAudioModuleVersion,
    sizeof(CorvaneAudioModuleTable),
    &WaveOutOpen,
    &WaveOutPrepareHeader,
    &WaveOutUnprepareHeader,
    &WaveOutWrite,
    &WaveOutReset,
    &WaveOutClose,
    &WaveOutGetNumDevs,
    &WaveOutRelease,
    &OutputName,
};

// A program that did not end the connection itself: streams, context and
// loop go before the process does, with the loop's thread joined.
__attribute__((destructor)) void ReleaseAtExit()
{
    WaveOutRelease();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const CorvaneAudioModuleTable* corvane_audio_module_table()
{
    return &kTable;
}
