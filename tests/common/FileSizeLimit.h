#pragma once
// A disk that fills up, for a test: while the object lives, a write that
// would grow a file of this process past the limit fails (with EFBIG rather
// than the signal that would end the test). The previous limit and signal
// handling come back at the end of the scope.
//
// Thread use: the test's thread; the limit holds for the whole process.

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_applied = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        m_haveSaved = true;
    }
    ~FileSizeLimit()
    {
        if (!m_haveSaved)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool Applied() const { return m_applied; }

private:
    rlimit m_saved = {};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_haveSaved = false;
    bool m_applied = false;
};
