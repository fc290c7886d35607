#pragma once
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// The settings calls the application made, in order, with the time of each,
// so that tests can check the calls and their pacing.
//
// One instance in the library (Instance()); any thread may record or read.
class CSimCallLog
{
public:
    static CSimCallLog& Instance();

    // One call: "MP_SetMicGain 1 79".
    void Record(const char* name, int port, std::initializer_list<int> arguments);
    void Clear();
    // One line a call: "<ms since the log was cleared> <call>\n".
    std::string Text() const;

private:
    CSimCallLog();

    mutable std::mutex m_lock;
    std::chrono::steady_clock::time_point m_start;
    std::vector<std::string> m_lines;
};
