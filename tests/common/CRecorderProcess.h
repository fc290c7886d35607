#pragma once
#include <QProcess>

#include <map>
#include <string>
#include <vector>

// The stand-in recorder run as a real process below the current test root.
// Whatever the test does, the process is gone when this object is.
class CRecorderProcess
{
public:
    // CORVANE_RECORDER_* variables without the prefix, e.g. {"DIALOG", "1"}.
    using Options = std::map<std::string, std::string>;

    explicit CRecorderProcess(Options options = {});
    ~CRecorderProcess();
    CRecorderProcess(const CRecorderProcess&) = delete;
    CRecorderProcess& operator=(const CRecorderProcess&) = delete;

    // Starts it and waits until it is registered.
    bool Start();
    // Why Start failed.
    std::string Failure() const { return m_failure; }
    // Waits for it to end by itself; its exit code, or -1 when it did not end.
    int WaitForExit(int milliseconds = 10000);
    void Kill();

    // The events it recorded; lines starting with `prefix` only when given.
    std::vector<std::string> LogLines(const std::string& prefix = "") const;

    static std::string ProgramPath();
    static std::string LogPath();

private:
    Options m_options;
    std::string m_failure;
    QProcess m_process;
};
