/*
 * Starts other programs through QProcess, either detached and forgotten or run to their end with
 * an exit code. StartDetached goes through a replaceable starter kept in a function static, while
 * Run uses the real process regardless of it. Run waits in a local event loop, which ends on the
 * finished signal or on a failed start.
 */
#include "platform/Process.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <utility>

namespace
{

Process::Starter& TestStarter()
{
    static Process::Starter starter;
    return starter;
}

bool StartReal(const std::string& program)
{
    if (program.empty())
        return false;
    // A program file, never a name looked up in the search path, and no
    // shell in between.
    QProcess process;
    // A bare "tool" becomes "<current folder>/tool", so QProcess has no name left to search for.
    process.setProgram(QFileInfo(QString::fromStdString(program)).absoluteFilePath());
    process.setArguments(QStringList());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

bool Process::StartDetached(const std::string& program)
{
    const Starter& starter = TestStarter();
    return starter ? starter(program) : StartReal(program);
}

void Process::SetStarterForTesting(Starter starter)
{
    TestStarter() = std::move(starter);
}

std::string Process::FindInPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

bool Process::Run(const std::string& program, const std::vector<std::string>& arguments, int& exitCode,
                  std::string& error)
{
    // Stays -1 unless the program ends normally, so a failed run cannot leave an older exit code
    // behind.
    exitCode = -1;
    if (program.empty())
    {
        error = "no program";
        return false;
    }
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(list);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);

    QEventLoop loop;
    bool startFailed = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop,
                     [&](QProcess::ProcessError failure)
                     {
                         // A crash raises errorOccurred too, but finished follows it and ends the
                         // loop. After a failed start no finished signal comes, so the loop must
                         // be ended here.
                         if (failure == QProcess::FailedToStart)
                         {
                             startFailed = true;
                             loop.quit();
                         }
                     });
    process.start();
    // If start() has already failed, quit() came before the loop was running and had no effect;
    // entering the loop now would wait for a signal that never comes.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (startFailed || process.error() == QProcess::FailedToStart)
    {
        error = process.errorString().toStdString();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit)
    {
        error = "the program crashed";
        return false;
    }
    exitCode = process.exitCode();
    return true;
}
