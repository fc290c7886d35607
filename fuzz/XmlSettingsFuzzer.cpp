// Fuzz target for the configuration file reading path: whatever a file holds,
// reading it must not crash or hang, and what we write back must parse again
// and carry only characters XML 1.0 allows.

#include "config/CQvXMLSettings.h"
#include "config/XmlSafeText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

void Check(bool condition, int line)
{
    if (!condition)
    {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

// The parser turns CR LF, LF CR and a lone CR into one LF.
std::string NormaliseLineEnds(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r' || c == '\n')
        {
            result += '\n';
            const char pair = c == '\r' ? '\n' : '\r';
            if (i + 1 < text.size() && text[i + 1] == pair)
                ++i;
        }
        else
            result += c;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    CQvXMLSettings xml;
    std::string root;
    std::string version;
    if (xml.Parse("unused.xml", text, size, root, version))
    {
        // The reading procedure every user follows, then every key of the section.
        tinyxml2::XMLElement* section = nullptr;
        for (auto* node = xml.FirstChild("section", xml.RootElement()); node != nullptr;
             node = xml.NextSibling("section", node))
        {
            std::string name;
            xml.GetAttribute("", node, "name", name);
            if (name == "settings")
            {
                section = node;
                break;
            }
        }
        if (section != nullptr)
        {
            for (auto* key = section->FirstChildElement(); key != nullptr; key = key->NextSiblingElement())
            {
                int number = 0;
                bool flag = false;
                std::string value;
                xml.GetInt(key, 0, number);
                xml.GetBool(key, false, flag);
                xml.GetString("", key, value);
            }
        }
        else
            section = xml.AddElement(xml.RootElement(), "section");

        // The input also serves as a value from outside.
        const std::string outside(text, size);
        tinyxml2::XMLElement* added = xml.AddElement(section, "FuzzValue");
        xml.AddString(added, outside);

        const std::string printed = xml.Print();
        Check(IsXmlSafe(printed), __LINE__);
        CQvXMLSettings again;
        std::string root2;
        std::string version2;
        Check(again.Parse("unused.xml", printed.data(), printed.size(), root2, version2), __LINE__);
        Check(MakeXmlSafe(root) == root2, __LINE__);
    }

    // A value written into a fresh document reads back as its safe form.
    CQvXMLSettings fresh;
    tinyxml2::XMLElement* top = fresh.Create("unused.xml", "profile", "1");
    tinyxml2::XMLElement* key = fresh.AddElement(fresh.AddElement(top, "section"), "K");
    fresh.AddString(key, std::string(text, size));
    const std::string printed = fresh.Print();
    Check(IsXmlSafe(printed), __LINE__);
    CQvXMLSettings reread;
    Check(reread.Parse("unused.xml", printed.data(), printed.size(), root, version), __LINE__);
    std::string value;
    const std::string expected = NormaliseLineEnds(MakeXmlSafe(std::string(text, size)));
    if (reread.GetString("", reread.FirstChild("K", reread.FirstChild("section", reread.RootElement())),
                         value))
        Check(value == expected, __LINE__);
    else
        Check(expected.find_first_not_of(" \t\n") == std::string::npos, __LINE__);
    return 0;
}
