/*
 * Keeps a timed text log of calls in memory. Record formats and appends a line, Text joins the
 * lines into a copy, and Clear empties them and restarts the clock. One mutex guards both the
 * lines and the start time.
 */
#include "CSimCallLog.h"

#include <cstdio>

namespace
{
constexpr size_t kMaxCalls = 100000; // a runaway caller must not eat the memory
}

CSimCallLog& CSimCallLog::Instance()
{
    static CSimCallLog log;
    return log;
}

CSimCallLog::CSimCallLog() : m_start(std::chrono::steady_clock::now()) {}

void CSimCallLog::Record(const char* name, int port, std::initializer_list<int> arguments)
{
    // Taken before the lock, so waiting for another thread doesn't add to the logged time.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_lines.size() >= kMaxCalls)
        return;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count();
    std::string line = std::to_string(ms) + " " + name + " " + std::to_string(port);
    for (int argument : arguments)
        line += " " + std::to_string(argument);
    m_lines.push_back(line + "\n");
}

void CSimCallLog::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
    m_start = std::chrono::steady_clock::now();
}

std::string CSimCallLog::Text() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::string text;
    for (const std::string& line : m_lines)
        text += line;
    return text;
}
