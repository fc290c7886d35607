#pragma once
// The process-wide log below a fresh temporary root, read back entry by
// entry: exactly what the code under test wrote.

#include "LogRootTest.h"

#include <regex>
#include <string>
#include <utility>
#include <vector>

class SharedLogTest : public LogRootTest
{
protected:
    // The entries' texts, time stamps taken off; an entry without line end
    // runs on into the next one, so the split is at the stamps.
    std::vector<std::string> Entries() const
    {
        static const std::regex stamp(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} : )");
        const std::string text = LogText();
        std::vector<std::string> entries;
        std::sregex_iterator it(text.begin(), text.end(), stamp), end;
        std::vector<std::pair<std::size_t, std::size_t>> positions;
        for (; it != end; ++it)
            positions.emplace_back(it->position(), it->length());
        for (std::size_t i = 0; i < positions.size(); ++i)
        {
            const std::size_t begin = positions[i].first + positions[i].second;
            const std::size_t finish = i + 1 < positions.size() ? positions[i + 1].first : text.size();
            entries.push_back(text.substr(begin, finish - begin));
        }
        return entries;
    }
};
