/*
 * Swaps CORVANE_ROOT for a temporary folder, keeping unset apart from empty so that the destructor
 * restores exactly what was there.
 */
#include "CTestRoot.h"

#include <cstdlib>

CTestRoot::CTestRoot()
{
    if (const char* previous = std::getenv("CORVANE_ROOT"))
        m_previous = previous;
    ::setenv("CORVANE_ROOT", Path().c_str(), 1);
}

CTestRoot::~CTestRoot()
{
    if (m_previous)
        ::setenv("CORVANE_ROOT", m_previous->c_str(), 1);
    else
        ::unsetenv("CORVANE_ROOT");
}

std::string CTestRoot::Path() const
{
    return m_dir.path().toStdString();
}
