/*
 * Appends each event line to a file that is opened and closed again every time; with no file name,
 * or when opening fails, the line is dropped silently.
 */
#include "CRecorderLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

CRecorderLog::CRecorderLog(std::string file) : m_file(std::move(file)) {}

void CRecorderLog::Write(const std::string& line) const
{
    if (m_file.empty())
        return;
    const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}
