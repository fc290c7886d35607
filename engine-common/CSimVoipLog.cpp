#include "CSimVoipLog.h"

#include "platform/SafeFile.h"

#include <ctime>
#include <sys/time.h>
#include <unistd.h>

std::string CSimVoipLog::TimeStamp()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_usec / 1000));
    return text;
}

bool CSimVoipLog::Open(const std::string& path)
{
    Close();
    // The log folder is shared: never through a planted link.
    std::string error;
    m_file = OpenSharedStream(path, SharedFileMode::Truncate, error);
    if (!m_file)
        std::fprintf(stderr, "%s\n", error.c_str());
    return m_file != nullptr;
}

void CSimVoipLog::Line(const std::string& text)
{
    if (!m_file)
        return;
    std::fprintf(m_file, "%s  %s\n", TimeStamp().c_str(), text.c_str());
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
