#pragma once
// A fresh relocation root per test with the process-wide log pointed at
// "<root>/log/Test.txt", so a test can read back exactly what the code under
// test wrote.

#include "TempRoot.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class LogRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_logFolder = m_root.Join("log/");
        std::filesystem::create_directories(m_logFolder);
        Singleton<CQvLogger>::Instance()->SetFolder(m_logFolder.c_str());
        Singleton<CQvLogger>::Instance()->SetName("Test");
    }

    std::string LogText() const { return TempRoot::ReadFile(m_logFolder + "Test.txt"); }

    TempRoot m_root;
    std::string m_logFolder;
};
