#pragma once
// Shared pieces of the wizard framework tests: one Qt application for the
// test program, and running a sheet modally while a script drives it.

#include "SheetTestSupport.h"
#include "platform/CPropertySheet.h"

#include <QApplication>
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

// Shows the sheet modally while the script drives it (see SheetTest::RunModal).
inline int RunModal(CPropertySheet& sheet, const std::function<void()>& script, int limitMs = 10000)
{
    TestApplication();
    return SheetTest::RunModal(sheet, script, limitMs);
}

using SheetTest::WaitFor;
