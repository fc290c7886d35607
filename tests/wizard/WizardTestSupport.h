#pragma once
// Shared pieces of the wizard framework tests: one Qt application for the
// test program, and running a sheet modally while a script drives it.

#include "platform/CPropertySheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "wizard-test";
    static char* argv[] = {name, nullptr};
    // Kept for the whole program: widgets of later tests need it.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Makes the application before the first test builds a widget.
class TestApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { TestApplication(); }
};
inline ::testing::Environment* const kTestApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestApplicationEnvironment);

// Shows the sheet modally; the script runs once the modal display is up.
// A sheet (or box) still open after the time limit fails the test.
inline int RunModal(CPropertySheet& sheet, const std::function<void()>& script, int limitMs = 10000)
{
    TestApplication();
    QTimer::singleShot(0, &sheet, script);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &sheet,
                     [&sheet]
                     {
                         ADD_FAILURE() << "the sheet was still open";
                         while (QWidget* modal = QApplication::activeModalWidget())
                         {
                             if (modal == &sheet)
                                 break;
                             modal->close();
                         }
                         sheet.EndDialog(-2);
                     });
    watchdog.start(limitMs);
    return sheet.DoModal();
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition())
    {
        if (clock.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
