#pragma once
// Configuration files in the layout the program writes: one "settings"
// section of keys, written for fixtures and read back for checks.

#include <tinyxml2.h>

#include <string>
#include <utility>
#include <vector>

using SettingsKeys = std::vector<std::pair<std::string, std::string>>;

// A file holding the given keys, in the given order.
inline std::string SettingsXml(const SettingsKeys& keys)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile version=\"1\">\n"
                      "    <section name=\"settings\">\n";
    for (const auto& [key, value] : keys)
        xml += "        <" + key + ">" + value + "</" + key + ">\n";
    return xml + "    </section>\n</profile>\n";
}

// The keys of a file's settings section in file order, with their texts;
// empty when the file or the section is missing or malformed.
inline SettingsKeys SectionKeys(const std::string& path)
{
    SettingsKeys keys;
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return keys;
    const tinyxml2::XMLElement* root = document.FirstChildElement("profile");
    for (const tinyxml2::XMLElement* section = root ? root->FirstChildElement("section") : nullptr; section;
         section = section->NextSiblingElement("section"))
    {
        const char* name = section->Attribute("name");
        if (!name || std::string(name) != "settings")
            continue;
        for (const tinyxml2::XMLElement* key = section->FirstChildElement(); key;
             key = key->NextSiblingElement())
            keys.emplace_back(key->Name(), key->GetText() ? key->GetText() : "");
        break;
    }
    return keys;
}
