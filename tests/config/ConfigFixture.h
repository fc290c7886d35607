#pragma once
// A fresh relocation root per test with the log pointed into it, and small
// helpers to write and check configuration files there.

#include "TempRoot.h"
#include "support/CQvLogger.h"
#include "support/Folders.h"
#include "support/Singleton.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_logFolder = m_root.Join("log/");
        std::filesystem::create_directories(m_logFolder);
        Singleton<CQvLogger>::Instance()->SetFolder(m_logFolder.c_str());
        Singleton<CQvLogger>::Instance()->SetName("Test");
        SetFolderNames("Brennisk", "Corvane Setup Wizard");
    }

    std::string LogText() const { return TempRoot::ReadFile(m_logFolder + "Test.txt"); }

    // Where the maker's and the recorder product's files lie below the root.
    std::string MakerFolder() const { return m_root.CommonAppData() + "/Brennisk/Configuration/"; }
    std::string ProductFolder() const
    {
        return m_root.CommonAppData() + "/Brennisk/Dorna Recorder/Configuration/";
    }

    // A file in the layout the program writes, holding the given keys.
    static std::string SettingsXml(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile version=\"1\">\n"
                           "    <section name=\"settings\">\n";
        for (const auto& [key, value] : keys)
            text += "        <" + key + ">" + value + "</" + key + ">\n";
        return text + "    </section>\n</profile>\n";
    }

    // True when a strict XML 1.0 reader takes the whole text without error.
    static bool ParsesStrictly(const std::string& text)
    {
        QXmlStreamReader reader(QByteArray::fromStdString(text));
        while (!reader.atEnd())
            reader.readNext();
        return !reader.hasError();
    }

    TempRoot m_root;
    std::string m_logFolder;
};
