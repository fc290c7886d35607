#pragma once
// Points the process-wide log at a file below a fresh temporary root, so a
// test can read back exactly what the code under test wrote.

#include "TempRoot.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

class SharedLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = m_root.Join("log/");
        std::filesystem::create_directories(m_folder);
        Singleton<CQvLogger>::Instance()->SetFolder(m_folder.c_str());
        Singleton<CQvLogger>::Instance()->SetName("Test");
    }

    std::string LogText() const { return TempRoot::ReadFile(m_folder + "Test.txt"); }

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

    TempRoot m_root;
    std::string m_folder;
};
