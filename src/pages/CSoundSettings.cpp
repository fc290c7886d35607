/*
 * Finds and starts a program in which the user can change the sound output. Find looks for
 * pavucontrol first and then goes through the table of desktops, and Open starts the result,
 * through the test starter if one is set.
 */
#include "pages/CSoundSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <utility>

namespace
{

struct DesktopSettings
{
    const char* desktop; // as XDG_CURRENT_DESKTOP names it
    const char* program;
    std::vector<std::string> arguments;
};

// The sound page of each desktop's own settings program.
const std::vector<DesktopSettings>& KnownDesktops()
{
    // Entries are tried from top to bottom, so a desktop may appear twice: on KDE systemsettings5
    // is used when systemsettings is not installed.
    static const std::vector<DesktopSettings> desktops = {
        {"GNOME", "gnome-control-center", {"sound"}},
        {"Unity", "gnome-control-center", {"sound"}},
        {"KDE", "systemsettings", {"kcm_pulseaudio"}},
        {"KDE", "systemsettings5", {"kcm_pulseaudio"}},
        {"X-Cinnamon", "cinnamon-settings", {"sound"}},
        {"MATE", "mate-volume-control", {}},
        {"LXQt", "pavucontrol-qt", {}},
    };
    return desktops;
}

std::string Installed(const char* program)
{
    return QStandardPaths::findExecutable(QString::fromUtf8(program)).toStdString();
}

bool RunningDesktopIs(const char* desktop)
{
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    if (!current)
        return false;
    // A colon-separated list, e.g. "ubuntu:GNOME".
    const QStringList names = QString::fromUtf8(current).split(':', Qt::SkipEmptyParts);
    // Whole names are compared without regard to case, so "ubuntu:GNOME" matches GNOME.
    return names.contains(QString::fromUtf8(desktop), Qt::CaseInsensitive);
}

CSoundSettings::Starter& TestStarter()
{
    static CSoundSettings::Starter starter;
    return starter;
}

bool StartReal(const CSoundSettings::Command& command)
{
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << QString::fromStdString(argument);
    QProcess process;
    process.setProgram(QString::fromStdString(command.program));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // The detached program outlives the local QProcess object. True means that it was started and
    // tells nothing about how it ends.
    return process.startDetached();
}

} // namespace

CSoundSettings::Command CSoundSettings::Find()
{
    // pavucontrol needs no desktop match, so it wins on any desktop where it is installed.
    if (std::string path = Installed("pavucontrol"); !path.empty())
        return {path, {}};
    for (const DesktopSettings& known : KnownDesktops())
        if (RunningDesktopIs(known.desktop))
            if (std::string path = Installed(known.program); !path.empty())
                return {path, known.arguments};
    return {};
}

bool CSoundSettings::Open()
{
    const Command command = Find();
    if (command.program.empty())
        return false;
    const Starter& starter = TestStarter();
    // An empty std::function tests as false, which selects the real start.
    return starter ? starter(command) : StartReal(command);
}

void CSoundSettings::SetStarterForTesting(Starter starter)
{
    TestStarter() = std::move(starter);
}
