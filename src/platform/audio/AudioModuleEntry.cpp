// The audio module's entry table: the wave output of WaveOut.cpp and the
// default output's description, both through Qt Multimedia.
#include "platform/AudioModuleTable.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace
{

std::size_t DefaultOutputDescription(char* buffer, std::size_t size)
{
    QByteArray text;
    if (QCoreApplication::instance())
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (!device.isNull())
            text = device.description().toUtf8();
    }
    const auto length = static_cast<std::size_t>(text.size());
    if (buffer && size > 0)
    {
        const std::size_t copied = std::min(length, size - 1);
        std::memcpy(buffer, text.constData(), copied);
        buffer[copied] = '\0';
    }
    return length;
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
    &DefaultOutputDescription,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const CorvaneAudioModuleTable* corvane_audio_module_table()
{
    return &kTable;
}
