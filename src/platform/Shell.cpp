#include "platform/Shell.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <mutex>

namespace
{

struct OpenerSlot
{
    std::mutex lock;
    ShellUrlOpener opener;
};

OpenerSlot& Slot()
{
    static OpenerSlot slot;
    return slot;
}

// How long xdg-open may take to say that nothing can open the file. Some
// desktops' openers return once the program is started; the generic one runs
// the program in the foreground, so an opener still running by then has
// handed the file to a program.
constexpr int kOpenerVerdictMs = 5000;

// Runs xdg-open and answers whether it handed the file to a program: it
// ended with status 0, or it is still running the program. Starting it is
// not enough (QDesktopServices answers true as soon as xdg-open starts, even
// when it then fails with "no method available"). The user-interface thread
// keeps painting meanwhile, without taking input.
bool OpenWithDesktop(const QUrl& url)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(application))
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // Parented to the application, so an opener still running the program
    // is not ended when this call returns.
    auto* process = new QProcess(application);
    process->setProgram(opener);
    process->setArguments({url.toLocalFile()});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QTimer verdict;
    verdict.setSingleShot(true);
    QObject::connect(&verdict, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process->start();
    verdict.start(kOpenerVerdictMs);
    if (process->state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() == QProcess::NotRunning)
    {
        const bool opened = process->error() == QProcess::UnknownError &&
                            process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return opened;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
}

std::intptr_t Open(const QFileInfo& target)
{
    ShellUrlOpener opener;
    {
        std::lock_guard<std::mutex> guard(Slot().lock);
        opener = Slot().opener;
    }
    QUrl url = QUrl::fromLocalFile(target.absoluteFilePath());
    bool taken = opener ? opener(url) : OpenWithDesktop(url);
    return taken ? SE_OPENED : SE_ERR_NOASSOC;
}

} // namespace

std::intptr_t ShellExecute(QWidget*, const std::string& verb, const std::string& file, const std::string&,
                           const std::string&, int)
{
    QString action = QString::fromStdString(verb).toLower();
    if (file.empty())
        return SE_ERR_FNF;
    QFileInfo target(QString::fromStdString(file));
    if (action == QLatin1String("open") || action.isEmpty())
    {
        if (!target.exists())
            return target.absoluteDir().exists() ? SE_ERR_FNF : SE_ERR_PNF;
        if (!target.isReadable())
            return SE_ERR_ACCESSDENIED;
        return Open(target);
    }
    if (action == QLatin1String("explore"))
    {
        if (!target.isDir())
            return SE_ERR_PNF;
        return Open(target);
    }
    return SE_ERR_NOASSOC;
}

ShellUrlOpener SetShellUrlOpenerForTesting(ShellUrlOpener opener)
{
    std::lock_guard<std::mutex> guard(Slot().lock);
    ShellUrlOpener previous = std::move(Slot().opener);
    Slot().opener = std::move(opener);
    return previous;
}
