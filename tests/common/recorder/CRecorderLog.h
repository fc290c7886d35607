#pragma once
#include <string>

// The stand-in's record of what happened to it, one line per event. Each line
// is appended with a single write, so lines of several processes never mix.
class CRecorderLog
{
public:
    explicit CRecorderLog(std::string file);
    void Write(const std::string& line) const;

private:
    std::string m_file;
};
