#include "platform/Process.h"

#include <QFileInfo>
#include <QProcess>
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
