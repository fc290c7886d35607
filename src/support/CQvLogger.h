#pragma once
#include <cstdint>
#include <mutex>
#include <string>

// The wizard's diagnostic log: one file, time-stamped entries, renamed to
// "<name>-old.txt" once it grows past the size limit.
class CQvLogger
{
public:
    CQvLogger(); // folder = GetLogFolder(), base name "Log"
    virtual ~CQvLogger();

    void SetFolder(const char* folder); // folder ends with a separator
    void SetName(const char* baseName);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string CurrentFile() const;
    std::string PreviousFile() const;

    static constexpr std::uint32_t kSizeLimit = 20971520;

private:
    void UpdateFileNames();
    void Rotate();
    void ReportRefusal(const std::string& error);

    mutable std::recursive_mutex m_lock;
    std::string m_folder;
    std::string m_baseName;
    std::string m_currentFile;
    std::string m_previousFile;
    std::string m_lastRefusal; // told once on stderr, not with every entry
};
