#pragma once
// Driving a wizard sheet from a test: running the event loop until something
// holds, and showing the sheet modally while a script drives it. The caller
// makes the Qt application first.

#include "platform/CPropertySheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace SheetTest
{

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 30000)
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

// Shows the sheet modally; the script runs once the modal display is up and
// should end it. A sheet (or box) still open after the time limit fails the test.
inline int RunModal(CPropertySheet& sheet, const std::function<void()>& script, int limitMs)
{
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

} // namespace SheetTest
