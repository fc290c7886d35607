#pragma once
#include <cstdio>
#include <string>

// The text log of the diagnostic capture ("VOIP.txt"), shared by the
// captures that run at the same time.
class CSimVoipLog
{
public:
    CSimVoipLog() = default;
    ~CSimVoipLog() { Close(); }
    CSimVoipLog(const CSimVoipLog&) = delete;
    CSimVoipLog& operator=(const CSimVoipLog&) = delete;

    bool Open(const std::string& path); // starts a new file
    bool IsOpen() const { return m_file != nullptr; }
    void Line(const std::string& text); // time-stamped, one line
    void Close();

    // The local time as log lines begin: "YYYY/MM/DD hh:mm:ss.mmm".
    static std::string TimeStamp();

private:
    std::FILE* m_file = nullptr;
};
