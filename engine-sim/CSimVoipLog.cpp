/*
 * Writes a text log whose lines start with the local date and time to the millisecond; lines that
 * arrive while no file is open are dropped.
 */
#include "CSimVoipLog.h"

#include <ctime>
#include <sys/time.h>

bool CSimVoipLog::Open(const std::string& path)
{
    // Without this, a file still open from an earlier call would leak when m_file is overwritten.
    Close();
    m_file = std::fopen(path.c_str(), "w");
    return m_file != nullptr;
}

void CSimVoipLog::Line(const std::string& text)
{
    if (!m_file)
        return;
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    std::fprintf(m_file, "%04d/%02d/%02d %02d:%02d:%02d.%03d  %s\n", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(now.tv_usec / 1000), text.c_str());
    std::fflush(m_file);
}

void CSimVoipLog::Close()
{
    if (m_file)
    {
        std::fclose(m_file);
        m_file = nullptr;
    }
}
