// A stand-in for the recorder application: it registers under the recorder's
// running-instance name, reacts to close requests as the options say and keeps
// a record of how it was started and what reached it.
#include "CCloseBridge.h"
#include "CRecorderLog.h"
#include "CStandInWindow.h"
#include "StandInOptions.h"

#include "platform/InstanceRegistration.h"

#include <QApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

const char* const kBlockName = "d87a5b9d-a0d4-4b0a-a9e2-b68380b2e4b9_CInstanceChecker_MMF";

std::string StartLine(int argc, char** argv)
{
    std::string line = "start pid=" + std::to_string(::getpid()) + " ppid=" + std::to_string(::getppid()) +
                       " argc=" + std::to_string(argc) + " argv0=" + (argc > 0 ? argv[0] : "");
    for (int i = 1; i < argc; ++i)
        line += std::string(" arg=") + argv[i];
    return line;
}

// Ends the process after the given time even when its user-interface thread
// hangs, so a test that loses track of it leaves nothing behind.
class CWatchdog
{
public:
    CWatchdog(int milliseconds, const CRecorderLog& log)
    {
        if (milliseconds <= 0)
            return;
        m_thread = std::thread(
            [this, milliseconds, &log]
            {
                std::unique_lock<std::mutex> lock(m_lock);
                if (!m_done.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                     [this] { return m_stop; }))
                {
                    log.Write("exit timeout");
                    ::_exit(0);
                }
            });
    }
    ~CWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_stop = false;
    std::thread m_thread;
};

std::unique_ptr<InstanceRegistration> Register(const StandInOptions& options, CCloseBridge& bridge)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.registerWaitMs);
    const HWND32 window = options.window;
    for (;;)
    {
        auto registration =
            InstanceRegistration::Create(kBlockName, window,
                                         [&bridge, window](HWND32 target, int code)
                                         { return target != 0 && target == window && bridge.Deliver(code); });
        if (registration || std::chrono::steady_clock::now() >= deadline)
            return registration;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const StandInOptions options = StandInOptions::FromEnvironment();
    const CRecorderLog log(options.logFile);
    log.Write(StartLine(argc, argv));
    CWatchdog watchdog(options.exitAfterMs, log);

    QApplication app(argc, argv);
    CStandInWindow window(options, log);
    window.ShowAll();
    CCloseBridge bridge(window);

    auto registration = Register(options, bridge);
    if (!registration)
    {
        log.Write("exit unregistered");
        return 1;
    }
    // A recorder that is leaving gives its registration up before it answers.
    window.SetOnLeave([&registration] { registration->Withdraw(); });
    log.Write("registered window=" + std::to_string(registration->Window()));
    std::printf("registered\n");
    std::fflush(stdout);

    app.exec();

    bridge.Shut();
    registration.reset();
    log.Write("exit");
    return 0;
}
