// Window messages against bare Qt, on a real event loop: a worker thread
// posts or sends to an object of the user-interface thread. Prints one line
// per measure: name, nanoseconds per message through the window-message
// layer, and through Qt (postEvent, BlockingQueuedConnection). The worker
// thread is owned by main and joined before the loop ends.
#include "platform/WindowMessage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <semaphore>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr UINT kMessage = 0x83E8;
const QEvent::Type kQtEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the user-interface thread; counts what reaches it.
class Receiver : public QObject
{
public:
    int count = 0; // user-interface thread only
    int expected = 0;
    std::binary_semaphore handled{0};
    bool pingPong = false;

    bool event(QEvent* event) override
    {
        if (event->type() != static_cast<QEvent::Type>(kMessage) && event->type() != kQtEvent)
            return QObject::event(event);
        if (auto* message = dynamic_cast<CWindowMessageEvent*>(event))
            message->SetResult(1);
        Handled();
        return true;
    }

    void Handled()
    {
        const int now = ++count;
        if (pingPong)
            handled.release();
        else if (now == expected)
            handled.release();
    }
};

double NanosecondsEach(Clock::duration elapsed, int count)
{
    return std::chrono::duration<double, std::nano>(elapsed).count() / count;
}

// Runs the worker's loop on its own thread and waits for it on this one
// without blocking the event loop.
double Measure(Receiver& receiver, int count, bool pingPong, const std::function<void()>& one)
{
    receiver.count = 0;
    receiver.expected = count;
    receiver.pingPong = pingPong;
    double result = 0;
    QEventLoop loop;
    std::thread worker(
        [&]
        {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < count; ++i)
            {
                one();
                if (pingPong)
                    receiver.handled.acquire();
            }
            if (!pingPong)
                receiver.handled.acquire();
            result = NanosecondsEach(Clock::now() - start, count);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    loop.exec();
    worker.join();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // bench_messages [scale [measure]]: a larger scale repeats more; a measure
    // name runs only that one (for profiling).
    const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const std::string only = argc > 2 ? argv[2] : "";
    PrepareWindowMessages();
    Receiver receiver;

    QTimer::singleShot(0,
                       [&]
                       {
                           const int burst = 200000 * scale;
                           const int single = 20000 * scale;
                           // Warm both paths first.
                           Measure(receiver, 1000, false, [&] { PostMessage(&receiver, kMessage, 0, 0); });
                           Measure(receiver, 1000, false,
                                   [&] { QCoreApplication::postEvent(&receiver, new QEvent(kQtEvent)); });
                           auto row = [&](const char* name, int count, bool pingPong,
                                          const std::function<void()>& ours, const std::function<void()>& qt)
                           {
                               if (!only.empty() && only != name)
                                   return;
                               const double oursNs = Measure(receiver, count, pingPong, ours);
                               const double qtNs = Measure(receiver, count, pingPong, qt);
                               std::printf("%s %.1f %.1f\n", name, oursNs, qtNs);
                           };
                           auto post = [&] { PostMessage(&receiver, kMessage, 1, 2); };
                           auto postEvent = [&]
                           { QCoreApplication::postEvent(&receiver, new QEvent(kQtEvent)); };
                           row("posted_burst", burst, false, post, postEvent);
                           row("posted_one_by_one", single, true, post, postEvent);
                           row(
                               "sent", single, false, [&] { SendMessage(&receiver, kMessage, 1, 2); },
                               [&]
                               {
                                   QMetaObject::invokeMethod(
                                       &receiver, [&] { receiver.Handled(); }, Qt::BlockingQueuedConnection);
                               });
                           QCoreApplication::quit();
                       });
    return application.exec();
}
