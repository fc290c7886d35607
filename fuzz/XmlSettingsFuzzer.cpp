// Fuzz target for the configuration file reading and saving path: whatever a
// file holds, reading it must not crash or hang; what we would write back
// must pass the save's own check, read back as the very same tree, carry only
// characters XML 1.0 allows, and give every key the value it had (in its safe
// form); a value or key from outside must read back as written. The last
// checks judge by rules of their own, not by the program's clean-up: any
// text of XML characters without a carriage return that is not all blanks
// reads back exactly, any plain ASCII name is taken as a key, and every
// printed document is well-formed UTF-8 of XML characters.

#include "config/CQvXMLSettings.h"
#include "config/XmlSafeText.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// UTF-8 of the characters XML 1.0 allows (tab, line feed, carriage return,
// U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF), decoded here.
bool IsXmlCharacterText(const std::string& text, bool allowCarriageReturn)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        std::size_t length = 0;
        if (lead < 0x80)
            code = lead, length = 1;
        else if ((lead & 0xE0) == 0xC0)
            code = lead & 0x1F, length = 2;
        else if ((lead & 0xF0) == 0xE0)
            code = lead & 0x0F, length = 3;
        else if ((lead & 0xF8) == 0xF0)
            code = lead & 0x07, length = 4;
        else
            return false;
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length])
            return false; // overlong
        const bool allowed = code == 0x9 || code == 0xA || (code == 0xD && allowCarriageReturn) ||
                             (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                             (code >= 0x10000 && code <= 0x10FFFF);
        if (!allowed)
            return false;
        i += length;
    }
    return true;
}

bool AllBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\n\r") == std::string::npos;
}

// A name no XML rule can object to: an ASCII letter, then letters, digits or
// underscores, not beginning with "xml" in any case.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return !(name.size() >= 3 && std::tolower(static_cast<unsigned char>(name[0])) == 'x' &&
             std::tolower(static_cast<unsigned char>(name[1])) == 'm' &&
             std::tolower(static_cast<unsigned char>(name[2])) == 'l');
}

using Keys = std::vector<std::pair<std::string, std::optional<std::string>>>;

tinyxml2::XMLElement* SettingsSection(CQvXMLSettings& xml)
{
    for (auto* node = xml.FirstChild("section", xml.RootElement()); node != nullptr;
         node = xml.NextSibling("section", node))
    {
        std::string name;
        xml.GetAttribute("", node, "name", name);
        if (name == "settings")
            return node;
    }
    return nullptr;
}

// Every key of the section with the text GetString gives, through every typed read.
Keys ReadKeys(CQvXMLSettings& xml, tinyxml2::XMLElement* section)
{
    Keys keys;
    for (auto* key = section != nullptr ? section->FirstChildElement() : nullptr; key != nullptr;
         key = key->NextSiblingElement())
    {
        int number = 0;
        bool flag = false;
        xml.GetInt(key, 0, number);
        xml.GetBool(key, false, flag);
        std::string value;
        std::optional<std::string> found;
        if (xml.GetString("", key, value))
            found = value;
        keys.emplace_back(key->Name(), found);
    }
    return keys;
}

// A text node that prints as nothing; the parser makes no node of it.
bool IsEmptyText(const tinyxml2::XMLNode* node)
{
    return node->ToText() != nullptr && !node->ToText()->CData() && *node->Value() == '\0';
}

const tinyxml2::XMLNode* NextNode(const tinyxml2::XMLNode* node)
{
    while (node != nullptr && IsEmptyText(node))
        node = node->NextSibling();
    return node;
}

// Node by node, the same kinds, names, texts and attributes.
bool SameTree(const tinyxml2::XMLNode* a, const tinyxml2::XMLNode* b)
{
    const tinyxml2::XMLNode* x = NextNode(a->FirstChild());
    const tinyxml2::XMLNode* y = NextNode(b->FirstChild());
    for (; x != nullptr && y != nullptr; x = NextNode(x->NextSibling()), y = NextNode(y->NextSibling()))
    {
        const bool sameKind = (x->ToElement() != nullptr) == (y->ToElement() != nullptr) &&
                              (x->ToText() != nullptr) == (y->ToText() != nullptr) &&
                              (x->ToComment() != nullptr) == (y->ToComment() != nullptr) &&
                              (x->ToDeclaration() != nullptr) == (y->ToDeclaration() != nullptr) &&
                              (x->ToUnknown() != nullptr) == (y->ToUnknown() != nullptr);
        if (!sameKind || std::string(x->Value()) != y->Value())
            return false;
        if (x->ToText() != nullptr && x->ToText()->CData() != y->ToText()->CData())
            return false;
        if (const tinyxml2::XMLElement* e = x->ToElement())
        {
            const tinyxml2::XMLAttribute* p = e->FirstAttribute();
            const tinyxml2::XMLAttribute* q = y->ToElement()->FirstAttribute();
            for (; p != nullptr && q != nullptr; p = p->Next(), q = q->Next())
            {
                if (std::string(p->Name()) != q->Name() || std::string(p->Value()) != q->Value())
                    return false;
            }
            if (p != nullptr || q != nullptr)
                return false;
        }
        if (!SameTree(x, y))
            return false;
    }
    return x == nullptr && y == nullptr;
}

// What Save would write, checked as Save checks it, and more strictly: the
// text reads back as the very same tree.
std::string CheckedPrint(CQvXMLSettings& xml)
{
    const std::string printed = xml.Print();
    Check(IsXmlSafe(printed), __LINE__);
    Check(IsXmlCharacterText(printed, true), __LINE__);
    std::string error;
    Check(xml.CheckPrinted(printed, error), __LINE__);
    tinyxml2::XMLDocument again;
    Check(again.Parse(printed.data(), printed.size()) == tinyxml2::XML_SUCCESS, __LINE__);
    Check(SameTree(xml.RootElement()->GetDocument(), &again), __LINE__);
    return printed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string safeInput = NormaliseLineEnds(MakeXmlSafe(input));
    CQvXMLSettings xml;
    std::string root;
    std::string version;
    if (xml.Parse("unused.xml", input.data(), input.size(), root, version))
    {
        tinyxml2::XMLElement* section = SettingsSection(xml);
        const Keys before = ReadKeys(xml, section);
        if (section == nullptr)
            section = xml.AddElement(xml.RootElement(), "section");
        // The input also serves as a value from outside.
        xml.AddString(xml.AddElement(section, "FuzzValue"), input);

        const std::string printed = CheckedPrint(xml);
        CQvXMLSettings again;
        std::string root2;
        std::string version2;
        Check(again.Parse("unused.xml", printed.data(), printed.size(), root2, version2), __LINE__);
        Check(MakeXmlSafeName(root) == root2, __LINE__);
        if (!before.empty())
        {
            const Keys after = ReadKeys(again, SettingsSection(again));
            Check(after.size() == before.size() + 1, __LINE__);
            for (std::size_t i = 0; i < before.size(); ++i)
            {
                Check(after[i].first == MakeXmlSafeName(before[i].first), __LINE__);
                // A text that the clean-up empties may read as no text.
                const std::string expected =
                    before[i].second ? NormaliseLineEnds(MakeXmlSafe(*before[i].second)) : std::string();
                Check(after[i].second.value_or("") == expected, __LINE__);
                if (!before[i].second)
                    Check(!after[i].second.has_value(), __LINE__);
            }
        }
    }

    // A value written into a fresh document reads back as its safe form, and
    // a key name that may be used reads back as itself.
    CQvXMLSettings fresh;
    tinyxml2::XMLElement* sectionElement =
        fresh.AddElement(fresh.Create("unused.xml", "profile", "1"), "section");
    fresh.AddString(fresh.AddElement(sectionElement, "K"), input);
    const std::string name = input.c_str();
    tinyxml2::XMLElement* named = fresh.AddElement(sectionElement, name.c_str());
    Check((named != nullptr) == IsXmlName(name), __LINE__);
    const std::string printed = CheckedPrint(fresh);
    CQvXMLSettings reread;
    Check(reread.Parse("unused.xml", printed.data(), printed.size(), root, version), __LINE__);
    const Keys keys = ReadKeys(reread, reread.FirstChild("section", reread.RootElement()));
    Check(keys.size() == (named != nullptr ? 2u : 1u), __LINE__);
    Check(keys[0].first == "K", __LINE__);
    if (safeInput.empty())
        Check(!keys[0].second.has_value(), __LINE__);
    else
        Check(keys[0].second == safeInput, __LINE__);
    if (named != nullptr)
        Check(keys[1].first == name, __LINE__);
    if (IsPlainName(name))
        Check(named != nullptr, __LINE__);
    if (IsXmlCharacterText(input, false) && !AllBlank(input))
        Check(keys[0].second == input, __LINE__);
    return 0;
}
