#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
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

bool OpenWithDesktop(const QUrl& url)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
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
