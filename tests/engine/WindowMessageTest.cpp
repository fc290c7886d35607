/*
 * Exercises posting and sending window messages between threads. The test thread plays the
 * user-interface thread: it owns the receivers, and messages from other threads are handled only
 * while it processes events. A second thread, usually started by RunElsewhere, posts or sends; a
 * send blocks it until the handler answers, the receiver goes away or the release is switched on.
 * Tests that need a blocked sender start the thread themselves and leave events unprocessed. The
 * notifier tests go the same way and compare the resulting records.
 */
#include "platform/WindowMessage.h"
#include "EngineTestEnvironment.h"
#include "MessageRecorder.h"
#include "engine/CEngineNotifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr UINT kTestMessage = 0x8001;

class WindowMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineTest::App();
        PrepareWindowMessages();
        recorder = std::make_unique<MessageRecorder>();
    }

    // A failed ASSERT leaves a test before its own join, and destroying a std::thread that is
    // still joinable ends the process. Events left over are processed while the recorder still
    // exists.
    void TearDown() override
    {
        if (worker.joinable())
            worker.join();
        QCoreApplication::processEvents();
    }

    // Runs body on another thread while this thread handles messages.
    void RunElsewhere(const std::function<void()>& body)
    {
        std::atomic<bool> done{false};
        worker = std::thread(
            [&]
            {
                body();
                done = true;
            });
        // Joining at once would hang: a body that sends a message waits for a handler that can run
        // only on this thread. The join follows when done is set, so the references captured by
        // the thread stay valid.
        EXPECT_TRUE(EngineTest::ProcessUntil([&] { return done.load(); }));
        worker.join();
    }

    static void WaitForWaitingSenders(int count)
    {
        // Deliberately not handling messages: the sender must be left waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (WaitingSenderCount() != count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(count, WaitingSenderCount());
    }

    std::unique_ptr<MessageRecorder> recorder;
    std::thread worker;
};

TEST_F(WindowMessageTest, PostedMessagesArriveInOrderOnTheReceiversThread)
{
    RunElsewhere(
        [&]
        {
            // The three parameters differ per message, so a swap shows up: the last one is 0x8003
            // with value 2 and port 12.
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(PostMessage(recorder.get(), kTestMessage + i, static_cast<WPARAM>(i), 10 + i));
        });
    EngineTest::ProcessUntil([&] { return recorder->Count() == 3; });
    const auto messages = recorder->Messages();
    ASSERT_EQ(3u, messages.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(kTestMessage + i, messages[i].message);
        EXPECT_EQ(i, messages[i].value);
        EXPECT_EQ(10 + i, messages[i].port);
        EXPECT_TRUE(messages[i].onOwnThread);
    }
}

// Records the first parameter of each message; the first message's handler
// posts one more and waits in a nested event loop (as a message box does)
// until that one has arrived.
class NestingReceiver : public QObject
{
public:
    std::vector<int> order;
    bool nestedDone = false;

    bool event(QEvent* event) override
    {
        auto* message = dynamic_cast<CWindowMessageEvent*>(event);
        if (!message)
            return QObject::event(event);
        order.push_back(static_cast<int>(message->WParam()));
        // Only the first message opens the nested loop. Without this condition the later ones
        // would post and wait as well.
        if (order.size() == 1)
        {
            PostMessage(this, kTestMessage, 99, 0);
            // Messages 1 to 4 were queued before 99, so they are handled inside this loop, while
            // the handler of message 0 is still running.
            nestedDone = EngineTest::ProcessUntil([&] { return order.back() == 99; });
        }
        return true;
    }
};

TEST_F(WindowMessageTest, HandlerInANestedLoopKeepsTheOrderOfTheRest)
{
    NestingReceiver receiver;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(PostMessage(&receiver, kTestMessage, static_cast<WPARAM>(i), 0));
    // Six are the five posted here and the one posted by the handler.
    EXPECT_TRUE(EngineTest::ProcessUntil([&] { return receiver.order.size() == 6; }));
    EXPECT_TRUE(receiver.nestedDone);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 99}), receiver.order);
}

TEST_F(WindowMessageTest, PostOnTheReceiversThreadIsQueuedNotRun)
{
    EXPECT_TRUE(PostMessage(recorder.get(), kTestMessage, 1, 2));
    // No events have been processed since the post, so a count above zero would mean the handler
    // ran inside PostMessage.
    EXPECT_EQ(0u, recorder->Count());
    EngineTest::ProcessUntil([&] { return recorder->Count() == 1; });
    EXPECT_EQ(1u, recorder->Count());
}

TEST_F(WindowMessageTest, SendWaitsForTheHandlerAndReturnsItsResult)
{
    recorder->answer = 42;
    RunElsewhere(
        [&]
        {
            LRESULT result = 0;
            EXPECT_TRUE(TrySendMessage(recorder.get(), kTestMessage, 5, 6, &result));
            EXPECT_EQ(42, result);
            EXPECT_EQ(1u, recorder->Count()); // handled before the send returned
            EXPECT_EQ(42, SendMessage(recorder.get(), kTestMessage, 7, 8));
        });
    const auto messages = recorder->Messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_TRUE(messages[0].onOwnThread);
    EXPECT_EQ(7, messages[1].value);
}

TEST_F(WindowMessageTest, SendOnTheReceiversThreadRunsAtOnce)
{
    recorder->answer = 9;
    // No event loop runs here, so a send that queued the message and waited would never return.
    EXPECT_EQ(9, SendMessage(recorder.get(), kTestMessage, 1, 2));
    EXPECT_EQ(1u, recorder->Count());
}

TEST_F(WindowMessageTest, SendToAWindowThatGoesAwayFirstReturnsUnhandled)
{
    // -1 means that the sender has not returned yet; 1 and 0 are the two answers of
    // TrySendMessage.
    std::atomic<int> outcome{-1};
    worker = std::thread([&] { outcome = TrySendMessage(recorder.get(), kTestMessage, 1, 2) ? 1 : 0; });
    // The receiver may be destroyed only when the sender is known to wait; earlier, the thread
    // could use a recorder that no longer exists.
    WaitForWaitingSenders(1);
    recorder.reset();
    EngineTest::ProcessUntil([&] { return outcome.load() != -1; });
    worker.join();
    EXPECT_EQ(0, outcome);
}

TEST_F(WindowMessageTest, ReleasingFreesAWaitingSenderAndTheMessageIsNeverDelivered)
{
    std::atomic<int> outcome{-1};
    worker = std::thread([&] { outcome = TrySendMessage(recorder.get(), kTestMessage, 1, 2) ? 1 : 0; });
    WaitForWaitingSenders(1);
    BeginReleasingSentMessages();
    // No events are processed before this join, so it returns only because the release let the
    // sender go.
    worker.join();
    EXPECT_EQ(0, outcome);

    // While the release holds, new sends across threads return at once.
    worker = std::thread([&] { outcome = TrySendMessage(recorder.get(), kTestMessage, 3, 4) ? 1 : 0; });
    worker.join();
    EXPECT_EQ(0, outcome);
    EndReleasingSentMessages();

    // Gives a message left in the queue its chance to arrive; the count must stay 0, since its
    // sender was already told that it was not handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(0u, recorder->Count());
    // After EndReleasingSentMessages sends work again, which shows that the release leaves no
    // lasting state.
    RunElsewhere([&] { EXPECT_TRUE(TrySendMessage(recorder.get(), kTestMessage, 5, 6)); });
    EXPECT_EQ(1u, recorder->Count());
}

TEST_F(WindowMessageTest, GetterIsAskedOnTheUserInterfaceThreadAndNullDrops)
{
    std::atomic<bool> askedOnOwnThread{false};
    QObject* window = recorder.get();
    // Captures window by reference, so setting it to null further down changes what the same
    // getter answers.
    WindowGetter getter = [&]
    {
        askedOnOwnThread = QThread::currentThread() == recorder->thread();
        return window;
    };
    RunElsewhere(
        [&]
        {
            EXPECT_TRUE(PostMessage(getter, kTestMessage, 1, 2));
            EXPECT_TRUE(TrySendMessage(getter, kTestMessage, 3, 4));
        });
    EXPECT_TRUE(askedOnOwnThread);
    EXPECT_EQ(2u, recorder->Count());

    window = nullptr;
    RunElsewhere(
        [&]
        {
            // The post succeeds because the getter is asked later, on the receiving side, when the
            // sender is gone. The send waits for the outcome and so can report that there was no
            // window.
            EXPECT_TRUE(PostMessage(getter, kTestMessage, 5, 6));
            EXPECT_FALSE(TrySendMessage(getter, kTestMessage, 7, 8));
        });
    QCoreApplication::processEvents();
    EXPECT_EQ(2u, recorder->Count());
}

TEST_F(WindowMessageTest, ValuesOutsideTheUserRangeAreRefused)
{
    for (UINT message : {0x0010u, 0x03E7u, 0x10000u})
    {
        EXPECT_FALSE(PostMessage(recorder.get(), message, 0, 0)) << message;
        EXPECT_FALSE(TrySendMessage(recorder.get(), message, 0, 0)) << message;
    }
    // The cast picks the overload that takes a window over the one that takes a getter.
    EXPECT_FALSE(PostMessage(static_cast<QObject*>(nullptr), kTestMessage, 0, 0));
    EXPECT_EQ(0, SendMessage(nullptr, kTestMessage, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(0u, recorder->Count());
}

TEST_F(WindowMessageTest, NotifierDeliversEachOperationAsItsMessage)
{
    CEngineNotifier notifier([&] { return static_cast<QObject*>(recorder.get()); });
    RunElsewhere(
        [&]
        {
            notifier.PostEngineStatus(3, -7);
            notifier.PostCallState(3, 1);
            notifier.PostOffHook(3, 1);
            notifier.SendCallerId(3, "0123");
            notifier.SendCallInfo7(3, "10.0.0.5:5060");
            notifier.SendCallInfo8(3, "sip:3@pbx");
            notifier.SendCallInfo9(3, "PCMA");
            notifier.PostLinkStatus(3, 0x0103);
            notifier.PostPhoneValue(3, 65535);
            notifier.SendCallInfo12(3, "00:11:22:33:44:55");
        });
    EngineTest::ProcessUntil([&] { return recorder->Count() == 10; });
    // The messages' values are the ones the recorder and the sheet share.
    const std::vector<RecordedMessage> expected = {
        {0x83E8, -7, 3, "", true},
        {0x83E9, 1, 3, "", true},
        {0x83EA, 1, 3, "", true},
        {0x83EB, 0, 3, "0123", true},
        {0x83EC, 0, 3, "10.0.0.5:5060", true},
        {0x83ED, 0, 3, "sip:3@pbx", true},
        {0x83EE, 0, 3, "PCMA", true},
        {0x83EF, 0x0103, 3, "", true},
        {0x83F0, 65535, 3, "", true},
        {0x83F1, 0, 3, "00:11:22:33:44:55", true},
    };
    EXPECT_EQ(expected, recorder->Messages());
}

TEST_F(WindowMessageTest, NotifierCutsLongTextsToNinetyNineBytes)
{
    CEngineNotifier notifier([&] { return static_cast<QObject*>(recorder.get()); });
    // 150 digits go in and the first 99 must arrive.
    const std::string digits(150, '5');
    RunElsewhere([&] { notifier.SendCallerId(8, digits); });
    const auto messages = recorder->Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(digits.substr(0, 99), messages[0].text);
}

TEST_F(WindowMessageTest, NotifierWithoutMainWindowDeliversNothing)
{
    CEngineNotifier notifier([] { return static_cast<QObject*>(nullptr); });
    RunElsewhere(
        [&]
        {
            notifier.PostEngineStatus(1, 0);
            notifier.SendCallInfo7(1, "10.0.0.5:5060");
        });
    QCoreApplication::processEvents();
    EXPECT_EQ(0u, recorder->Count());
}

} // namespace
