#pragma once
#include <QApplication>

// One application object for the widget tests of this program.
inline void EnsureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "ResourcesTest";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
