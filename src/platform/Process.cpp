#include "platform/Process.h"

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
    // No shell is involved: the path is run as it is, with no arguments.
    QProcess process;
    process.setProgram(QString::fromStdString(program));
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
