// The real program's command line and its start without a display: --help
// and --version answer without one, a bad option is refused, and with no
// graphical session the program says so in one line and ends with 1 rather
// than Qt's abort; it loads no library from the working folder.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

std::string BinDir()
{
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return bin ? bin : ".";
}

struct Outcome
{
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// The program with an environment that has no display at all, plus `extra`,
// started in `workingFolder` when one is given.
Outcome RunProgram(const QStringList& arguments, const QStringList& extra = {},
                   const QString& workingFolder = {})
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(qgetenv("HOME")));
    environment.insert(QStringLiteral("CORVANE_ROOT"), QStringLiteral("/nonexistent/corvane-cli-test"));
    for (const QString& pair : extra)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(QString::fromStdString(BinDir() + "/CorvaneSetupWizard"), arguments);
    Outcome outcome;
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000))
    {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return outcome;
    }
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

TEST(CommandLine, HelpPrintsTheOptionsWithoutADisplay)
{
    for (const char* option : {"--help", "-h", "--help-all"})
    {
        SCOPED_TRACE(option);
        const Outcome outcome = RunProgram({QString::fromLatin1(option)});
        EXPECT_FALSE(outcome.crashed);
        EXPECT_EQ(0, outcome.exitCode) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.startsWith(QLatin1String("Usage: CorvaneSetupWizard [options]")))
            << outcome.out.toStdString();
        EXPECT_TRUE(outcome.out.contains(QLatin1String("--version"))) << outcome.out.toStdString();
        EXPECT_TRUE(outcome.out.contains(QLatin1String("Corvane call-recording device")));
        EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
    }
}

TEST(CommandLine, VersionPrintsNameAndVersionWithoutADisplay)
{
    for (const char* option : {"--version", "-v"})
    {
        SCOPED_TRACE(option);
        const Outcome outcome = RunProgram({QString::fromLatin1(option)});
        EXPECT_EQ(0, outcome.exitCode) << outcome.err.toStdString();
        EXPECT_EQ("Corvane Setup Wizard 1.0\n", outcome.out.toStdString());
    }
}

// Libraries come from the program's own folder and the system's, never from
// wherever the user happens to start it: files of the needed names in the
// working folder are not looked at.
TEST(CommandLine, LibrariesInTheWorkingFolderAreNotLoaded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"libtinyxml2.so.9", "libQt6Core.so.6", "libstdc++.so.6"})
    {
        QFile planted(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("not a library\n");
    }
    const Outcome outcome = RunProgram({QStringLiteral("--version")}, {}, folder.path());
    EXPECT_EQ(0, outcome.exitCode) << outcome.err.toStdString();
    EXPECT_EQ("Corvane Setup Wizard 1.0\n", outcome.out.toStdString());
}

TEST(CommandLine, AnUnknownOptionIsRefused)
{
    const Outcome outcome = RunProgram({QStringLiteral("--frobnicate")});
    EXPECT_FALSE(outcome.crashed);
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_TRUE(outcome.err.contains(QLatin1String("frobnicate"))) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.isEmpty());
}

// No display named, or one named that does not answer: one line, status 1.
TEST(CommandLine, WithoutAGraphicalSessionItSaysSoAndEndsWithOne)
{
    const QStringList cases[] = {
        {},
        {QStringLiteral("QT_QPA_PLATFORM=xcb")},
        {QStringLiteral("QT_QPA_PLATFORM=wayland")},
        {QStringLiteral("DISPLAY=:8719")},
        {QStringLiteral("WAYLAND_DISPLAY=corvane-cli-test-none"), QStringLiteral("XDG_RUNTIME_DIR=/tmp")},
    };
    for (const QStringList& environment : cases)
    {
        SCOPED_TRACE(environment.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = RunProgram({}, environment);
        EXPECT_FALSE(outcome.crashed);
        EXPECT_EQ(1, outcome.exitCode);
        const QString text = outcome.err.trimmed();
        EXPECT_EQ(0, text.count(QLatin1Char('\n'))) << outcome.err.toStdString();
        EXPECT_TRUE(text.startsWith(QLatin1String("CorvaneSetupWizard: needs a graphical session")))
            << outcome.err.toStdString();
    }
}

// On an X server the window's class is the desktop file id, which the menu
// entry names as StartupWMClass, so that the dock groups the window with it.
TEST(CommandLine, TheWindowClassIsTheDesktopFileId)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xprop.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "needs Xvfb, xprop and xwininfo";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile::setPermissions(root.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The server tells its display number on a pipe of its own choosing. It
    // does not reset when its last client leaves: the probe below is one.
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24")});
    ASSERT_TRUE(server.waitForStarted(30000));
    QString display;
    QElapsedTimer clock;
    clock.start();
    while (display.isEmpty() && clock.elapsed() < 60000 && server.state() == QProcess::Running)
        if (server.waitForReadyRead(1000))
            display = QStringLiteral(":") + QString::fromLatin1(server.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(display.isEmpty());

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("CORVANE_ROOT"), root.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
    // The server is used once it answers a client, not once it has told its number.
    const auto answers = [&]
    {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(xwininfo, {QStringLiteral("-root")});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    };
    clock.restart();
    bool answered = answers();
    while (!answered && clock.elapsed() < 60000 && !server.waitForFinished(100))
        answered = answers();
    ASSERT_TRUE(answered) << "the X server on " << display.toStdString()
                          << " does not answer: " << server.readAllStandardError().toStdString();

    QProcess wizard;
    wizard.setProcessEnvironment(environment);
    wizard.start(QString::fromStdString(BinDir() + "/CorvaneSetupWizard"), {});
    ASSERT_TRUE(wizard.waitForStarted(30000));

    const auto windowClasses = [&]
    {
        QStringList classes;
        QProcess tree;
        tree.setProcessEnvironment(environment);
        tree.start(xwininfo, {QStringLiteral("-root"), QStringLiteral("-children")});
        tree.waitForFinished(30000);
        const QString listing = QString::fromLatin1(tree.readAllStandardOutput());
        const QRegularExpression id(QStringLiteral("^\\s+(0x[0-9a-f]+) \"([^\"]*)\""),
                                    QRegularExpression::MultilineOption);
        for (auto match = id.globalMatch(listing); match.hasNext();)
        {
            const auto window = match.next();
            if (window.captured(2) != QLatin1String("Corvane Setup Wizard"))
                continue;
            QProcess property;
            property.start(xprop, {QStringLiteral("-display"), display, QStringLiteral("-id"),
                                   window.captured(1), QStringLiteral("WM_CLASS")});
            property.waitForFinished(30000);
            classes << QString::fromLatin1(property.readAllStandardOutput()).trimmed();
        }
        return classes;
    };
    QStringList classes;
    clock.restart();
    // waitForFinished also notices a wizard that has ended.
    while (classes.isEmpty() && clock.elapsed() < 60000 && !wizard.waitForFinished(100))
        classes = windowClasses();
    wizard.terminate();
    if (!wizard.waitForFinished(30000))
        wizard.kill();
    server.terminate();
    server.waitForFinished(30000);
    ASSERT_EQ(1, classes.size()) << wizard.readAllStandardError().toStdString()
                                 << server.readAllStandardError().toStdString();
    EXPECT_EQ("WM_CLASS(STRING) = \"CorvaneSetupWizard\", \"com.brennisk.CorvaneSetupWizard\"",
              classes[0].toStdString());
}

} // namespace
