#pragma once
#include "CSimStep.h"

#include <string>
#include <vector>

// The parsed form of a scenario text: its steps and where the repeated part
// begins. A text with any bad line is refused as a whole.
class CSimScenario
{
public:
    static constexpr int kMaxPort = 8;
    static constexpr int kMaxText = 1000;

    // Parses text; on failure the scenario is empty and ErrorLine/ErrorMessage tell why.
    bool Parse(const std::string& text);

    const std::vector<CSimStep>& Steps() const { return m_steps; }
    int LoopStart() const { return m_loopStart; } // index into Steps(), -1 without loop
    int ErrorLine() const { return m_errorLine; }
    const std::string& ErrorMessage() const { return m_errorMessage; }
    const std::string& ErrorText() const { return m_errorText; }

    static const char* DefaultText();

private:
    bool ParseLine(const std::string& line, int number);
    bool Fail(int number, const std::string& line, const std::string& message);

    std::vector<CSimStep> m_steps;
    int m_loopStart = -1;
    int m_loopLine = 0;
    int m_errorLine = 0;
    std::string m_errorMessage;
    std::string m_errorText;
};
