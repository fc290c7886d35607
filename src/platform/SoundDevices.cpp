/*
 * Finds the product name of a sound output by running pactl and searching its JSON list of sinks.
 * For the default output, a separate run first asks for the sink's name. Nothing is cached, so
 * lookups block the calling thread while pactl runs. A failed step yields an empty value, which
 * the next step treats as nothing found.
 */
#include "platform/SoundDevices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace
{

// Limits one wait, not a lookup: a default lookup can spend almost 3 seconds on its first run and
// 6 on a second that has to be killed.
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
    // Also false when pactl could not be started, not only on a timeout.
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

// The server's entry for the output named `sink`; empty when there is none.
QJsonObject SinkEntry(const QString& sink)
{
    const QJsonDocument sinks = QJsonDocument::fromJson(
        Pactl({QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sinks")}));
    // Failed or invalid output parses to a null document, whose array is empty, so the loop is
    // skipped.
    for (const QJsonValue& entry : sinks.array())
    {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("name")).toString() == sink)
            return object;
    }
    return {};
}

std::string ProductOf(const QJsonObject& sink)
{
    const QJsonObject properties = sink.value(QStringLiteral("properties")).toObject();
    // The first non-empty property wins; a missing one reads as empty.
    for (const char* key : {"device.product.name", "alsa.card_name"})
    {
        const QString name = properties.value(QLatin1String(key)).toString();
        if (!name.isEmpty())
            return name.toStdString();
    }
    return {};
}

} // namespace

std::string PlaybackDeviceProduct(const std::string& sinkName)
{
    return ProductOf(SinkEntry(QString::fromStdString(sinkName)));
}

std::string DefaultPlaybackDeviceProduct()
{
    const QString sink = QString::fromUtf8(Pactl({QStringLiteral("get-default-sink")})).trimmed();
    if (!sink.isEmpty())
    {
        const QJsonObject entry = SinkEntry(sink);
        if (std::string product = ProductOf(entry); !product.empty())
            return product;
        // The description Qt would report, without loading the audio module.
        if (const QString description = entry.value(QStringLiteral("description")).toString();
            !description.isEmpty())
            return description.toStdString();
    }
    // Reached without a default sink, or when its entry has neither product nor description.
    return DefaultPlaybackDeviceName();
}
