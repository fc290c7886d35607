#pragma once
// Shared set-up of the engine tests: one relocation root for the process,
// the application object for message delivery, and the wizard settings that
// the engine reads (logging switch, connection mode) written as real files.
#include "SettingsFiles.h"
#include "TempRoot.h"
#include "config/CMySettings.h"
#include "support/Singleton.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>
#include <string>

namespace EngineTest
{

inline TempRoot& Root()
{
    static TempRoot root;
    return root;
}

inline QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "engine-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Writes config.xml and global.xml and loads them into the wizard settings.
inline void LoadSettings(int enableLogging, int telephoneLine)
{
    Root();
    TempRoot::WriteFile(CMySettings::MakerConfigFilePath(),
                        SettingsXml({{"EnableLogging", std::to_string(enableLogging)}}));
    TempRoot::WriteFile(CMySettings::GlobalFilePath(),
                        SettingsXml({{"TelephoneLine", std::to_string(telephoneLine)}}));
    auto settings = Singleton<CMySettings>::Instance();
    settings->LoadGlobal();
    settings->SetCurrentPort(0);
}

// Processes events on this (the user-interface) thread until done() holds or
// the time is up; true when done() held.
inline bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done())
    {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace EngineTest
