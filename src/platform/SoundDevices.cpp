#include "platform/SoundDevices.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

namespace
{

constexpr int kPactlTimeoutMs = 3000;

// pactl's output, or nothing when it is missing, fails or takes too long.
QByteArray Pactl(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (program.isEmpty())
        return {};
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(kPactlTimeoutMs))
    {
        process.kill();
        process.waitForFinished(kPactlTimeoutMs);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

std::string PlaybackDeviceProduct(const std::string& sinkName)
{
    const QString sink = QString::fromStdString(sinkName);
    const QJsonDocument sinks = QJsonDocument::fromJson(
        Pactl({QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sinks")}));
    for (const QJsonValue& entry : sinks.array())
    {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("name")).toString() != sink)
            continue;
        const QJsonObject properties = object.value(QStringLiteral("properties")).toObject();
        for (const char* key : {"device.product.name", "alsa.card_name"})
        {
            const QString name = properties.value(QLatin1String(key)).toString();
            if (!name.isEmpty())
                return name.toStdString();
        }
    }
    return {};
}

std::string DefaultPlaybackDeviceName()
{
    if (!QCoreApplication::instance())
        return {};
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return device.isNull() ? std::string() : device.description().toStdString();
}

std::string DefaultPlaybackDeviceProduct()
{
    const QString sink = QString::fromUtf8(Pactl({QStringLiteral("get-default-sink")})).trimmed();
    if (!sink.isEmpty())
        if (std::string product = PlaybackDeviceProduct(sink.toStdString()); !product.empty())
            return product;
    return DefaultPlaybackDeviceName();
}
