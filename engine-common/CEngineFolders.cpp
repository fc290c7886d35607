#include "CEngineFolders.h"

#include "CSimVoipLog.h"

#include "platform/SafeFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tinyxml2.h>
#include <vector>

std::string CEngineFolders::MakerFolder()
{
    const char* root = std::getenv("CORVANE_ROOT");
    const std::string base = root && *root ? std::string(root) + "/var/lib" : std::string("/var/lib");
    return base + "/Brennisk/";
}

std::string CEngineFolders::LogFolder()
{
    const std::string folder = MakerFolder() + "Log/";
    std::string error;
    if (!CreateSafeFolderTree(folder, true, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return folder;
}

std::string CEngineFolders::ConfigurationFolder()
{
    return MakerFolder() + "Configuration/";
}

std::string CEngineFolders::CaptureDevice()
{
    tinyxml2::XMLDocument document;
    const std::string path = ConfigurationFolder() + "voip-sip.xml";
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return std::string();
    // Anywhere in the file: the element names are unique there.
    std::vector<const tinyxml2::XMLElement*> pending;
    if (document.RootElement())
        pending.push_back(document.RootElement());
    while (!pending.empty())
    {
        const tinyxml2::XMLElement* element = pending.back();
        pending.pop_back();
        if (std::strcmp(element->Name(), "CaptureDevice") == 0)
            return element->GetText() ? element->GetText() : std::string();
        for (const tinyxml2::XMLElement* child = element->LastChildElement(); child;
             child = child->PreviousSiblingElement())
            pending.push_back(child);
    }
    return std::string();
}

void CEngineFolders::Report(const std::string& logName, const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::string error;
    std::FILE* file = OpenSharedStream(LogFolder() + logName, SharedFileMode::Append, error);
    if (!file)
        return;
    std::fprintf(file, "%s : %s\n", CSimVoipLog::TimeStamp().c_str(), message.c_str());
    std::fclose(file);
}
