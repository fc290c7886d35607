#include "platform/SoundDevices.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

std::string DefaultPlaybackDeviceName()
{
    if (!QCoreApplication::instance())
        return {};
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return device.isNull() ? std::string() : device.description().toStdString();
}
