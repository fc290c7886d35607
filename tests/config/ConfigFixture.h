#pragma once
// A fresh relocation root per test with the log pointed into it, and small
// helpers to write and check configuration files there.

#include "LogRootTest.h"
#include "SettingsFiles.h"
#include "TempRoot.h"
#include "support/Folders.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <string>

class ConfigTest : public LogRootTest
{
protected:
    void SetUp() override
    {
        LogRootTest::SetUp();
        SetFolderNames("Brennisk", "Corvane Setup Wizard");
    }

    // Where the maker's and the recorder product's files lie below the root.
    std::string MakerFolder() const { return m_root.CommonAppData() + "/Brennisk/Configuration/"; }
    std::string ProductFolder() const
    {
        return m_root.CommonAppData() + "/Brennisk/Dorna Recorder/Configuration/";
    }

    // True when a strict XML 1.0 reader takes the whole text without error.
    static bool ParsesStrictly(const std::string& text)
    {
        QXmlStreamReader reader(QByteArray::fromStdString(text));
        while (!reader.atEnd())
            reader.readNext();
        return !reader.hasError();
    }
};
