/*
 * Appends time-stamped entries to a text file and moves that file aside once it passes the size
 * limit. SetFolder and SetName rebuild both paths through UpdateFileNames, and Log and Rotate work
 * from the result. One recursive mutex is held from opening the file to rotating it, so threads
 * sharing a logger cannot mix their entries. An entry whose file cannot be opened is dropped, and
 * ReportRefusal tells the terminal.
 */
#include "support/CQvLogger.h"

#include "platform/SafeFile.h"
#include "support/Folders.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{

// printf-style formatting that measures first and never truncates.
std::string FormatText(const char* format, va_list arguments)
{
    va_list copy;
    // The measuring call uses up the list it is given, so it gets a copy and the original remains
    // for the second call.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    // One byte more than the text for the terminating null, which the returned string leaves out:
    // "%d" with 125 measures 3 and needs 4.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string TimeStamp()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0. Milliseconds are cut, not rounded: 45900000 ns
    // prints as "045".
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03hd : ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<short>(now.tv_nsec / 1000000));
    return stamp;
}

} // namespace

CQvLogger::CQvLogger() : m_folder(GetLogFolder()), m_baseName("Log")
{
    UpdateFileNames();
}

CQvLogger::~CQvLogger() = default;

void CQvLogger::SetFolder(const char* folder)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_folder = folder ? folder : "";
    UpdateFileNames();
}

void CQvLogger::SetName(const char* baseName)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_baseName = baseName ? baseName : "";
    UpdateFileNames();
}

void CQvLogger::UpdateFileNames()
{
    // The parts are joined as they are, so the folder must bring its own separator: "/a/" and
    // "Log" give "/a/Log.txt" and "/a/Log-old.txt". An empty folder makes the paths relative to
    // the working directory.
    m_currentFile = m_folder + m_baseName + ".txt";
    m_previousFile = m_folder + m_baseName + "-old.txt";
}

std::string CQvLogger::CurrentFile() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_currentFile;
}

std::string CQvLogger::PreviousFile() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_previousFile;
}

void CQvLogger::Log(const char* format, ...)
{
    if (!format)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);

    // Opened and closed per entry, so every entry is complete on disk and other
    // programs may move the file between entries. The log folder is shared:
    // a planted link or hard link is refused, never written through.
    std::string error;
    std::FILE* file = OpenSharedStream(m_currentFile, SharedFileMode::Append, error);
    if (!file)
    {
        ReportRefusal(error);
        return;
    }
    // A successful open forgets the last refusal, so the same cause is reported again should it
    // return.
    m_lastRefusal.clear();

    const std::string stamp = TimeStamp();
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatText(format, arguments);
    va_end(arguments);

    std::fwrite(stamp.data(), 1, stamp.size(), file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    const long size = std::ftell(file);
    std::fclose(file);

    // A failed ftell gives -1, which would turn into a huge unsigned number without the first
    // test. The entry that crosses the limit stays in the old file, and the next one starts a new
    // file.
    if (size > 0 && static_cast<unsigned long>(size) > kSizeLimit)
        Rotate();
}

void CQvLogger::Rotate()
{
    // Failures are ignored: the file keeps growing and the next entry tries again.
    auto split = [](const std::string& path, std::string& name)
    {
        const std::size_t slash = path.rfind('/');
        // "/a/Log.txt" splits into "/a" and "Log.txt"; a path without a slash belongs to ".".
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    };
    std::string current;
    std::string previous;
    const std::string folderPath = split(m_currentFile, current);
    if (split(m_previousFile, previous) != folderPath)
        return;
    std::string error;
    // The delete and the rename both go through this descriptor, so they act on the folder that
    // was opened even if its path changes meanwhile.
    const int folder = OpenSafeFolder(folderPath, error);
    if (folder < 0)
        return;
    ::unlinkat(folder, previous.c_str(), 0);
    ::renameat(folder, current.c_str(), folder, previous.c_str());
    ::close(folder);
}

void CQvLogger::ReportRefusal(const std::string& error)
{
    // The log cannot tell about itself; the terminal can, once per cause.
    if (error == m_lastRefusal)
        return;
    m_lastRefusal = error;
    std::fprintf(stderr, "Log not written: %s\n", error.c_str());
}
