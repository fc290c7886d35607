// Windows: handles, controls by identifier, timers, window messages, static
// controls put in a template's place, and close requests from other threads.

#include "WizardTestSupport.h"
#include "platform/CPropertyPage.h"
#include "platform/CPropertySheet.h"
#include "platform/CStatic.h"
#include "platform/CWinApp.h"
#include "platform/MessageBox.h"
#include "platform/WindowHandles.h"
#include "platform/WindowMessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace
{

// A window that records what reaches it. Timer ticks are kept under a lock and handed out as
// copies; messages are read directly, because the tests read them on the thread that also runs
// WindowProc.
class TestWindow : public CWnd
{
public:
    using CWnd::CWnd;
    // A window object has no handle until this is called, and several tests check its state before
    // that.
    void Create() { CreateHandle(); }

    std::vector<UINT> Ticks() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return ticks;
    }
    bool Ticked(UINT id) const
    {
        // One copy is searched, so begin and end belong to the same vector; two calls of Ticks()
        // would give two different ones.
        auto all = Ticks();
        return std::find(all.begin(), all.end(), id) != all.end();
    }

    struct Message
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool onWindowThread;
    };
    std::vector<Message> messages;
    // Optional and not owned. Windows that share one log show the order in which they are
    // destroyed.
    std::vector<std::string>* destroyLog = nullptr;
    std::string name;

protected:
    void OnTimer(UINT id) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ticks.push_back(id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // thread() is the thread the window object belongs to, so the flag shows whether a message
        // sent from elsewhere was moved over to it.
        messages.push_back({message, wParam, lParam, QThread::currentThread() == thread()});
        // Made from both parameters, so the sender can tell that they arrived and that the answer
        // came back: 40 and 2 give 42.
        return static_cast<LRESULT>(wParam) + lParam;
    }
    void OnDestroy() override
    {
        if (destroyLog)
            destroyLog->push_back(name);
    }

private:
    mutable std::mutex lock;
    std::vector<UINT> ticks;
};

// Makes a child control and stores its number in the controlId property, by which GetDlgItem finds
// it. The parent owns the control and deletes it.
template <class T> T* AddControl(QWidget* parent, int id)
{
    auto* control = new T(parent);
    control->setProperty("controlId", id);
    return control;
}

// A handle kept after its window has gone must lead nowhere. If a later window could get the same
// value, the old handle would silently name the wrong one.
TEST(Window, HandlesAreUniqueAndNeverReused)
{
    TestWindow first;
    TestWindow second;
    EXPECT_EQ(first.GetSafeHwnd(), 0u);
    first.Create();
    second.Create();
    HWND32 handle = first.GetSafeHwnd();
    EXPECT_NE(handle, 0u);
    EXPECT_NE(handle, second.GetSafeHwnd());
    EXPECT_EQ(CWnd::FromHandle(handle), &first);
    EXPECT_TRUE(CWnd::IsWindow(handle));

    EXPECT_TRUE(first.DestroyWindow());
    // Nothing is left to destroy, which is reported as false and does no harm.
    EXPECT_FALSE(first.DestroyWindow());
    EXPECT_EQ(first.GetSafeHwnd(), 0u);
    EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
    EXPECT_EQ(CWnd::FromHandle(0), nullptr);
    // The same object may get a window again, but under a new handle.
    first.Create();
    EXPECT_NE(first.GetSafeHwnd(), handle);
    EXPECT_NE(first.GetSafeHwnd(), 0u);
}

TEST(Window, DestroyWindowDestroysChildrenFirst)
{
    std::vector<std::string> log;
    TestWindow parent;
    // A stack object with a Qt parent has to be declared after it. It is then destroyed first and
    // leaves the parent before the parent deletes its remaining children.
    TestWindow child(&parent);
    auto* box = new QGroupBox(&parent); // windows inside plain containers count too
    TestWindow grandchild(box);
    for (auto [window, name] : {std::pair{&parent, "parent"}, {&child, "child"}, {&grandchild, "grandchild"}})
    {
        window->name = name;
        window->destroyLog = &log;
        window->Create();
    }
    parent.DestroyWindow();
    ASSERT_EQ(log.size(), 3u);
    // Only the parent's place is fixed; the order of the other two is left open.
    EXPECT_EQ(log.back(), "parent");
    EXPECT_EQ(child.GetSafeHwnd(), 0u);
    EXPECT_EQ(grandchild.GetSafeHwnd(), 0u);
}

// The search goes down through plain containers such as a group box but stops at a property page,
// whose identifiers are separate. The same number may therefore occur in several pages.
TEST(Window, ControlsByIdentifier)
{
    TestWindow window;
    auto* group = AddControl<QGroupBox>(&window, 1);
    auto* nested = AddControl<QLabel>(group, 2);
    auto* page = new CPropertyPage(0);
    page->setParent(&window);
    auto* inPage = AddControl<QLabel>(page, 3);

    EXPECT_EQ(window.GetDlgItem(1), group);
    EXPECT_EQ(window.GetDlgItem(2), nested);
    EXPECT_EQ(window.GetDlgItemAs<QLabel>(2), nested);
    // A control of another class counts as not found.
    EXPECT_EQ(window.GetDlgItemAs<QLineEdit>(2), nullptr);
    EXPECT_EQ(window.GetDlgItem(3), nullptr); // a page's controls are its own
    EXPECT_EQ(page->GetDlgItem(3), inPage);
    EXPECT_EQ(window.GetDlgItem(4), nullptr);
    EXPECT_EQ(CWnd::GetDlgCtrlID(nested), 2);
    // No controlId was set on the window, and such a widget has the number 0.
    EXPECT_EQ(CWnd::GetDlgCtrlID(&window), 0);
    // Deleting a QObject takes it out of its parent's list, so the window does not delete the page
    // a second time.
    delete page;
}

TEST(Window, TextOfEveryKindOfControl)
{
    TestWindow window;
    AddControl<QLabel>(&window, 1);
    AddControl<QLineEdit>(&window, 2);
    AddControl<QPushButton>(&window, 3);
    AddControl<QCheckBox>(&window, 4);
    AddControl<QGroupBox>(&window, 5);
    AddControl<QPlainTextEdit>(&window, 6);
    // Accepts free text only because it is editable. Control 8 is not, so its text has to be one
    // of its items.
    AddControl<QComboBox>(&window, 7)->setEditable(true);
    auto* list = AddControl<QComboBox>(&window, 8);
    list->addItems({"UDP Only", "TCP Only"});
    for (int id = 1; id <= 8; ++id)
    {
        SCOPED_TRACE(id);
        std::string text = id == 8 ? "TCP Only" : "Initializing 045%";
        window.SetDlgItemText(id, text);
        EXPECT_EQ(window.GetDlgItemText(id), text);
    }
    // Setting the text chose the matching item: "TCP Only" is the second, at index 1.
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(window.GetDlgItemText(99), "");

    window.SetDlgItemInt(2, -42);
    bool ok = false;
    EXPECT_EQ(window.GetDlgItemInt(2, &ok), -42);
    EXPECT_TRUE(ok);
    window.SetDlgItemText(2, "n/a");
    // A text that is not a number gives 0, so only ok tells it from a real zero.
    EXPECT_EQ(window.GetDlgItemInt(2, &ok), 0);
    EXPECT_FALSE(ok);
}

TEST(Window, CheckBoxesRadioButtonsVisibilityAndFonts)
{
    TestWindow window;
    auto* box = AddControl<QCheckBox>(&window, 1);
    AddControl<QRadioButton>(&window, 2);
    AddControl<QRadioButton>(&window, 3);
    window.CheckDlgButton(1, 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(window.IsDlgButtonChecked(1), 1);
    // The arguments are the first and last identifiers of the group and then the one to check: (2,
    // 3, 3) clears 2 and checks 3.
    window.CheckRadioButton(2, 3, 3);
    EXPECT_EQ(window.IsDlgButtonChecked(2), 0);
    EXPECT_EQ(window.IsDlgButtonChecked(3), 1);
    window.CheckRadioButton(2, 3, 2);
    EXPECT_EQ(window.IsDlgButtonChecked(2), 1);
    EXPECT_EQ(window.IsDlgButtonChecked(3), 0);

    window.ShowDlgItem(1, SW_HIDE);
    // isHidden is asked because the window itself is not shown; isVisible would be false for the
    // control in both cases.
    EXPECT_TRUE(box->isHidden());
    window.ShowDlgItem(1, SW_SHOW);
    EXPECT_FALSE(box->isHidden());
    window.EnableDlgItem(1, false);
    EXPECT_FALSE(box->isEnabled());
    {
        QFont font("Arial", 13);
        font.setBold(true);
        window.SetDlgItemFont(1, font);
    } // the control keeps its own copy
    EXPECT_TRUE(box->font().bold());
    EXPECT_EQ(box->font().pointSize(), 13);
}

TEST(Window, OtherThreadsQueueTheirChanges)
{
    TestWindow window;
    auto* label = AddControl<QLabel>(&window, 1);
    window.Create();
    std::thread worker(
        [&]
        {
            window.SetDlgItemText(1, "0");
            window.EnableWindow(false);
            window.Invalidate();
        });
    // The worker must be able to finish while this thread handles no events. If its calls waited
    // for the window's thread, the join would never return. The changes take effect during the
    // wait that follows.
    worker.join();
    EXPECT_TRUE(WaitFor([&] { return label->text() == "0" && !window.isEnabled(); }));
}

TEST(Window, TimersByIdentifier)
{
    TestWindow window;
    EXPECT_EQ(window.SetTimer(1, 20), 0u); // no window yet
    window.Create();
    // Success returns the identifier and failure 0, as in the call above made before the window
    // existed.
    EXPECT_EQ(window.SetTimer(1, 20), 1u);
    EXPECT_EQ(window.SetTimer(1001, 20), 1001u);
    EXPECT_TRUE(WaitFor([&] { return window.Ticked(1) && window.Ticked(1001); }));

    EXPECT_TRUE(window.KillTimer(1));
    EXPECT_FALSE(window.KillTimer(1));
    // Delivers what is still pending, so that ticks already under way fall before the mark taken
    // next.
    QApplication::processEvents();
    std::size_t before = window.Ticks().size();
    // Waits for three new ticks, so the check that follows has something to look at. Only those
    // from index before onwards are compared, since the earlier ones may come from timer 1.
    EXPECT_TRUE(WaitFor([&] { return window.Ticks().size() >= before + 3; }));
    auto ticks = window.Ticks();
    EXPECT_TRUE(std::all_of(ticks.begin() + static_cast<long>(before), ticks.end(),
                            [](UINT id) { return id == 1001; }));

    // Restarting an identifier replaces its period.
    window.SetTimer(1001, 60000);
    window.SetTimer(1001, 20);
    before = window.Ticks().size();
    // The limit is half the period set first, so if 60000 were still in force the wait would fail.
    EXPECT_TRUE(WaitFor([&] { return window.Ticks().size() > before; }, 30000));

    // A worker thread may start one (the voice trigger page does).
    std::thread worker([&] { window.SetTimer(7, 20); });
    // The worker has ended before the ticks are waited for, so the timer must not depend on that
    // thread living on.
    worker.join();
    EXPECT_TRUE(WaitFor([&] { return window.Ticked(7); }));

    // No timer outlives the window.
    window.DestroyWindow();
    QApplication::processEvents();
    before = window.Ticks().size();
    QElapsedTimer clock;
    clock.start();
    // 150 ms leave room for about seven ticks of a 20 ms timer, so one that was still running
    // would show up in the count.
    while (clock.elapsed() < 150)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(window.Ticks().size(), before);
}

TEST(Window, WindowMessagesReachWindowProc)
{
    TestWindow window;
    window.Create();
    EXPECT_TRUE(PostMessage(&window, 0x83E8, 5, 3));
    // Posting just queues the message, so events have to be processed before it reaches
    // WindowProc.
    EXPECT_TRUE(WaitFor([&] { return !window.messages.empty(); }));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].message, 0x83E8u);
    EXPECT_EQ(window.messages[0].wParam, 5u);
    EXPECT_EQ(window.messages[0].lParam, 3);

    // A message sent from another thread is handled on the window's thread
    // and its result goes back to the sender.
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] { result = SendMessage(&window, 0x83EC, 40, 2); });
    // This thread has to process events while the sender waits for its answer; joining at once
    // would leave both waiting for each other. The starting value of -1 means that no answer has
    // come yet.
    EXPECT_TRUE(WaitFor([&] { return result.load() != -1; }));
    sender.join();
    EXPECT_EQ(result.load(), 42);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_TRUE(window.messages[1].onWindowThread);
    // Sent from the window's own thread, the call gives its result directly: 1 + 1 = 2.
    EXPECT_EQ(SendMessage(&window, 0x83F1, 1, 1), 2);
}

// Counts its paints, keeps the clip area it was given and fills the client area with red, so that
// single pixels tell the client area from the frame.
class PlaceholderPaint : public CStatic
{
public:
    QRect painted;
    int paints = 0;

protected:
    void OnPaint(QPainter& painter) override
    {
        ++paints;
        painted = painter.clipBoundingRect().toRect();
        painter.fillRect(GetClientRect(), Qt::red);
    }
};

// A control object takes over the identifier, parent, geometry, frame and visibility of a
// placeholder. The page can then go on using the same number without knowing about the change.
TEST(Static, TakesThePlaceOfATemplateControl)
{
    TestWindow page;
    auto* placeholder = AddControl<QLabel>(&page, 1045);
    placeholder->setGeometry(10, 20, 102, 230);
    // The frame has to carry over to the meter. It takes one pixel on each side, so 102 by 230
    // leaves a client area of 100 by 228.
    placeholder->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* hidden = AddControl<QLabel>(&page, 1070);
    hidden->setGeometry(0, 0, 40, 40);
    hidden->hide();
    page.Create();

    PlaceholderPaint meter;
    // A failed attempt leaves the object unattached and usable, as the next call shows.
    EXPECT_FALSE(meter.SubclassDlgItem(9999, &page));
    ASSERT_TRUE(meter.SubclassDlgItem(1045, &page));
    EXPECT_EQ(page.GetDlgItem(1045), &meter);
    EXPECT_EQ(meter.parentWidget(), &page);
    EXPECT_EQ(meter.geometry(), QRect(10, 20, 102, 230));
    EXPECT_FALSE(meter.isHidden());
    EXPECT_NE(meter.GetSafeHwnd(), 0u);
    EXPECT_EQ(page.findChildren<QLabel*>().size(), 1); // the placeholder is gone
    // Attaching again (the lamp does so on every change) keeps it in place.
    EXPECT_TRUE(meter.SubclassDlgItem(1045, &page));

    // The client area lies inside the frame.
    EXPECT_EQ(meter.GetClientRect(), QRect(0, 0, 100, 228));
    QImage image = meter.grab().toImage();
    EXPECT_EQ(meter.paints, 1);
    EXPECT_EQ(meter.painted, QRect(0, 0, 100, 228));
    EXPECT_EQ(image.pixelColor(50, 100), QColor(Qt::red));
    // The painter's origin lies inside the frame, so the image's corner pixel belongs to the frame
    // and stays free of red.
    EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::red));

    PlaceholderPaint lamp;
    ASSERT_TRUE(lamp.SubclassDlgItem(1070, &page));
    // Attaching must not reveal a control that the page had hidden.
    EXPECT_TRUE(lamp.isHidden());
}

TEST(Static, ShowsItsTextAndOutlivesItsParent)
{
    // A stack object that outlives its parent, which therefore has to release it: deleting it as a
    // child would destroy an object it does not own.
    CStatic label;
    {
        TestWindow parent;
        parent.Create();
        ASSERT_TRUE(label.Create("Device Present", QRect(0, 0, 120, 20), &parent, 1041));
        EXPECT_EQ(parent.GetDlgItem(1041), &label);
        EXPECT_EQ(parent.GetDlgItemText(1041), "Device Present");
        parent.SetDlgItemText(1041, "Inactive");
        EXPECT_EQ(label.GetWindowText(), "Inactive");
        EXPECT_FALSE(label.grab().isNull());
    } // the parent goes first and hands the control back
    EXPECT_EQ(label.parentWidget(), nullptr);
}

class ModalPage : public CPropertyPage
{
public:
    ModalPage() : CPropertyPage(0) {}
};

// The callback starts the requester and then stays inside the message box, which runs its own
// event loop on top of the sheet's. The first request has to close that box, because the sheet
// cannot end properly while a box is open over it. The second request then closes the sheet, which
// ends with IDCANCEL.
TEST(CloseRequest, FromAnotherThreadClosesTheMessageBoxFirstThenTheSheet)
{
    CWinApp app("Close test");
    ModalPage page;
    CPropertySheet sheet("Close test");
    sheet.AddPage(&page);
    app.m_pMainWnd = &sheet;
    // The sheet is already the application's main window, but without a handle it still counts as
    // none.
    EXPECT_EQ(MainWindowHandle(), 0u); // no window yet

    std::atomic<bool> firstDelivered{false};
    std::atomic<bool> secondDelivered{false};
    std::thread requester;
    int boxAnswer = 0;
    HWND32 handle = 0;
    int result = RunModal(sheet,
                          [&]
                          {
                              handle = sheet.GetSafeHwnd();
                              EXPECT_EQ(MainWindowHandle(), handle);
                              // The handle is copied into the thread, which names the sheet by
                              // this number alone and does not touch the sheet object.
                              requester = std::thread(
                                  [&, handle]
                                  {
                                      firstDelivered = DeliverCloseRequest(handle, 0);
                                      secondDelivered = DeliverCloseRequest(handle, 0);
                                  });
                              // Stays open until the first request closes it.
                              boxAnswer =
                                  MessageBox(&sheet, "The Corvane is not plugged into the USB socket!", "",
                                             MB_OK | MB_ICONEXCLAMATION);
                              // The first request was spent on the box, so the sheet is still up
                              // at this point.
                              EXPECT_TRUE(sheet.isVisible());
                          });
    // Joined before the flags are checked, so both deliveries have finished.
    requester.join();
    EXPECT_TRUE(firstDelivered);
    EXPECT_TRUE(secondDelivered);
    // Closing a box that has just an OK button counts as OK.
    EXPECT_EQ(boxAnswer, IDOK);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(MainWindowHandle(), 0u);
    EXPECT_FALSE(DeliverCloseRequest(handle, 0)); // that window is gone
    EXPECT_FALSE(DeliverCloseRequest(0, 0));
}

// The request comes from the very thread that has to handle it, so delivery must not wait for that
// thread to become free.
TEST(CloseRequest, OnTheUserInterfaceThreadClosesTheSheet)
{
    ModalPage page;
    CPropertySheet sheet("Close test");
    sheet.AddPage(&page);
    bool delivered = false;
    int result = RunModal(sheet, [&] { delivered = DeliverCloseRequest(sheet.GetSafeHwnd(), 0); });
    EXPECT_TRUE(delivered);
    EXPECT_EQ(result, IDCANCEL);
}

// What watches the window's events (filters, accessibility) must not take a
// close request for one of Qt's own events: WM_CLOSE's value is QEvent::Destroy.
class EventTypeWatcher : public QObject
{
public:
    int destroyEvents = 0;
    std::vector<UINT> messages;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Destroy)
            ++destroyEvents;
        // Chosen by class and not by type number, so the message is recognised whatever type its
        // event carries.
        if (auto* message = dynamic_cast<CWindowMessageEvent*>(event))
            messages.push_back(message->Message());
        // False lets the event go on to the window; the watcher just looks on.
        return false;
    }
};

TEST(CloseRequest, ReachesTheWindowAsAMessageNotAsAQtEvent)
{
    ModalPage page;
    CPropertySheet sheet("Close test");
    sheet.AddPage(&page);
    EventTypeWatcher watcher;
    sheet.installEventFilter(&watcher);
    int result = RunModal(sheet, [&] { DeliverCloseRequest(sheet.GetSafeHwnd(), 7); });
    // Taken off before the checks and before the sheet is destroyed, so the counts cover the modal
    // run and nothing later.
    sheet.removeEventFilter(&watcher);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(watcher.messages, std::vector<UINT>{WM_CLOSE});
    EXPECT_EQ(watcher.destroyEvents, 0);
    // Qt keeps the types below QEvent::User, which is 1000, for its own events. WM_CLOSE is 16, so
    // the message value cannot serve as the event type.
    EXPECT_GE(CWindowMessageEvent(WM_CLOSE, 0, 0).type(), QEvent::User);
}

} // namespace
