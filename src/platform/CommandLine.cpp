/*
 * Settles, before the Qt application object exists, whether the program goes on. Handle sets Qt's
 * own options aside, lets the parser judge the rest, and answers help, version, errors and a
 * missing display with an exit code. GuardPlatformStart(true) then routes Qt's messages into
 * PlatformStartHandler, which holds them or, on a fatal one, ends the process;
 * GuardPlatformStart(false) restores the earlier handler and replays them. Both halves share
 * file-wide state, so Handle has to run first for the handler to print the real program name.
 */
#include "platform/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

bool IsSet(const char* value)
{
    return value && *value;
}

std::string ProgramName(char** argv)
{
    if (!argv || !argv[0])
        return "program";
    return QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();
}

// The program's name for the no-display message; set before Qt starts.
char g_programName[128] = "program";
QtMessageHandler g_previousHandler = nullptr;
// What Qt says while its platform plugin starts: held back, so that a start
// that fails leaves only the one line, and passed on when it succeeds.
QStringList g_heldMessages;

void PlatformStartHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
    {
        // The held messages are dropped here and printed only for other fatal errors, where they
        // may explain the cause.
        if (message.contains(QLatin1String("platform plugin")))
            std::fprintf(stderr, "%s: %s\n", g_programName, CommandLine::kNoDisplayMessage);
        else
        {
            for (const QString& held : g_heldMessages)
                std::fprintf(stderr, "%s\n", held.toLocal8Bit().constData());
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }
        // _Exit runs no destructors or exit handlers and need not flush streams, hence the flush
        // first. Returning from a fatal message would let Qt abort.
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_heldMessages << message;
}

} // namespace

bool CommandLine::HasDisplay(const char* platform, const char* display, const char* waylandDisplay)
{
    if (IsSet(platform))
    {
        // Only the start is compared, so "wayland-egl" still needs a display, while "offscreen"
        // returns true at once.
        const std::string chosen(platform);
        // Plugins that draw into memory, a frame buffer or a VNC client need no session.
        if (chosen.rfind("xcb", 0) != 0 && chosen.rfind("wayland", 0) != 0)
            return true;
    }
    return IsSet(display) || IsSet(waylandDisplay);
}

std::optional<int> CommandLine::Handle(int argc, char** argv, const ApplicationIdentity& identity)
{
    const std::string program = ProgramName(argv);
    // Cut to 127 characters if longer, and always terminated.
    std::snprintf(g_programName, sizeof g_programName, "%s", program.c_str());

    // Qt's own options (-platform, -display, ...) are the application
    // object's to read; this parser knows only its own.
    static const char* const kQtOptionsWithValue[] = {
        "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",  "-qwindowgeometry",
        "-qwindowicon", "-qwindowtitle",       "-session",       "-display", "-name",
        "-style",       "-stylesheet"};
    static const char* const kQtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    QStringList arguments;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // With "app -platform offscreen --version", i = 1 matches, platform becomes "offscreen" and i
    // skips to 2, so the parser sees only "app --version". An option that lacks its value at the
    // end goes to the parser instead.
    for (int i = 0; i < argc; ++i)
    {
        bool qtOwn = false;
        for (const char* option : kQtOptionsWithValue)
            if (i > 0 && i + 1 < argc && std::strcmp(argv[i], option) == 0)
            {
                // The command line overrides the environment, and the last -platform wins.
                if (std::strcmp(option, "-platform") == 0)
                    platform = argv[i + 1];
                qtOwn = true;
                ++i;
                break;
            }
        for (const char* flag : kQtFlags)
            qtOwn = qtOwn || (i > 0 && std::strcmp(argv[i], flag) == 0);
        if (!qtOwn)
            arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromStdString(identity.description));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Everything after the first positional argument is positional too, so "app file --help" is
    // refused for 'file' and prints no help.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // parse only reports failure, where process would exit by itself. The result is looked at
    // after help and version, so these win over an unknown option beside them.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
    {
        QString text = parser.helpText();
        // helpText names the program after the application object, which
        // does not exist yet.
        const qsizetype usage = text.indexOf(QLatin1String("Usage: "));
        if (usage == 0)
        {
            // 7 is the length of "Usage: "; the word from there to the next space gives way to the
            // program's name. Without a space the name is inserted.
            const qsizetype end = text.indexOf(QLatin1Char(' '), 7);
            text.replace(7, end < 0 ? 0 : end - 7, QString::fromStdString(program));
        }
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version))
    {
        std::printf("%s %s\n", identity.displayName.c_str(), identity.version.c_str());
        return 0;
    }
    if (!parsed)
    {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), parser.errorText().toLocal8Bit().constData());
        return 1;
    }
    if (!parser.positionalArguments().isEmpty())
    {
        std::fprintf(stderr, "%s: unexpected argument '%s'\n", program.c_str(),
                     parser.positionalArguments().constFirst().toLocal8Bit().constData());
        return 1;
    }
    // Checked last, so that help, version and argument errors work without a display.
    if (!HasDisplay(platform, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")))
    {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), kNoDisplayMessage);
        return 1;
    }
    return std::nullopt;
}

void CommandLine::ApplyIdentity(const ApplicationIdentity& identity)
{
    // Without an id nothing is set, not even the version.
    if (identity.desktopId.empty())
        return;
    const QString id = QString::fromStdString(identity.desktopId);
    // The X11 window class is the application name; the Wayland app_id and
    // the desktop's launcher match are the desktop file name.
    QCoreApplication::setApplicationName(id);
    QCoreApplication::setApplicationVersion(QString::fromStdString(identity.version));
    QGuiApplication::setDesktopFileName(id);
    const QIcon icon = QIcon::fromTheme(id);
    // A theme without this icon leaves the window icon as it was.
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
}

void CommandLine::GuardPlatformStart(bool on)
{
    if (on)
    {
        g_heldMessages.clear();
        g_previousHandler = qInstallMessageHandler(PlatformStartHandler);
        return;
    }
    // Restored before the replay, or the messages would be held again. They all go out as info,
    // whatever their first type.
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    for (const QString& held : std::exchange(g_heldMessages, {}))
        qInfo("%s", held.toLocal8Bit().constData());
}
