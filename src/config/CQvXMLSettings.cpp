#include "config/CQvXMLSettings.h"

#include "config/XmlSafeText.h"
#include "platform/ConfigurationFileMode.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <strings.h>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;
using tinyxml2::XMLText;

namespace
{

const char kStandardDeclaration[] = "xml version=\"1.0\" encoding=\"UTF-8\"";

bool IsBlank(const char* text)
{
    for (; text != nullptr && *text != '\0'; ++text)
    {
        if (*text != ' ' && *text != '\t' && *text != '\n')
            return false;
    }
    return true;
}

bool IsPlainText(const XMLNode* node)
{
    return node != nullptr && node->ToText() != nullptr && !node->ToText()->CData();
}

// A comment prints its text as it is: one that a reader would not take
// back as the same comment keeps its place but loses its text.
bool IsSoundComment(const std::string& text)
{
    return IsXmlSafe(text) && text.find("--") == std::string::npos && (text.empty() || text.back() != '-');
}

void CleanAttributes(XMLElement* element)
{
    bool clean = true;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        clean = clean && IsXmlSafe(a->Name()) && IsXmlSafe(a->Value()) &&
                std::strchr(a->Value(), '\r') == nullptr;
    if (clean)
        return;
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        attributes.emplace_back(a->Name(), a->Value());
    for (const auto& [name, value] : attributes)
        element->DeleteAttribute(name.c_str());
    // Values too have what XML cannot carry replaced, not dropped: a section
    // named "settings\x01" must not turn into the settings section.
    for (const auto& [name, value] : attributes)
        element->SetAttribute(MakeXmlSafeName(name).c_str(),
                              NormaliseLineEnds(MakeXmlSafeName(value)).c_str());
}

// The text children of one element, made to read back as they are: each
// value as a reader gets it, a section end never inside a CDATA section,
// adjacent plain texts joined (a reader sees one text) unless one of them was
// a CDATA section, and blank texts kept as CDATA. A lone empty text prints
// as no text at all and reads as none.
void CleanTexts(XMLElement* element)
{
    std::set<const XMLNode*> wasCData;
    for (XMLNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling())
    {
        XMLText* text = child->ToText();
        if (text == nullptr)
            continue;
        const std::string value = NormaliseLineEnds(MakeXmlSafe(text->Value()));
        if (value != text->Value())
            text->SetValue(value.c_str());
        if (text->CData() && value.find("]]>") != std::string::npos)
        {
            text->SetCData(false);
            wasCData.insert(text);
        }
    }
    for (XMLNode* child = element->FirstChild(); child != nullptr;)
    {
        XMLNode* next = child->NextSibling();
        if (!IsPlainText(child) || !IsPlainText(next))
        {
            child = next;
        }
        else if (wasCData.count(child) != 0 || wasCData.count(next) != 0)
        {
            element->InsertAfterChild(child, element->GetDocument()->NewComment(""));
            child = next;
        }
        else
        {
            const std::string joined = std::string(child->Value()) + next->Value();
            child->SetValue(joined.c_str());
            element->DeleteChild(next);
        }
    }
    // Blank text must stay text: a reader skips blank plain text, and where
    // other children follow it would find one of them in its place.
    const bool alone = element->FirstChild() == element->LastChild();
    for (XMLNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling())
    {
        if (IsPlainText(child) && IsBlank(child->Value()) && (*child->Value() != '\0' || !alone))
            child->ToText()->SetCData(true);
    }
}

// Makes the tree print as text that reads back as this same tree, fit for
// XML 1.0, whatever an earlier file or a caller left in it.
void MakeTreeXmlSafe(XMLDocument* document)
{
    // The parser lets text and further elements stand beside the root; no
    // reader sees them and written out they would not parse again.
    bool rootSeen = false;
    for (XMLNode* node = document->FirstChild(); node != nullptr;)
    {
        XMLNode* next = node->NextSibling();
        if (node->ToText() != nullptr || (node->ToElement() != nullptr && rootSeen))
            document->DeleteChild(node);
        else if (node->ToElement() != nullptr)
            rootSeen = true;
        node = next;
    }
    std::vector<XMLNode*> pending{document};
    while (!pending.empty())
    {
        XMLNode* node = pending.back();
        pending.pop_back();
        if (node->ToDeclaration() != nullptr)
            node->SetValue(kStandardDeclaration); // what we write is always UTF-8
        else if (node->ToComment() != nullptr)
        {
            if (!IsSoundComment(node->Value()))
                node->SetValue("");
        }
        else if (node->ToUnknown() != nullptr)
        {
            // Printed as it is, so cleaning its text could turn it into
            // another kind of node; an empty comment keeps its place instead.
            if (!IsXmlSafe(node->Value()))
            {
                node->Parent()->InsertAfterChild(node, document->NewComment(""));
                node->Parent()->DeleteChild(node);
                continue;
            }
        }
        else if (XMLElement* element = node->ToElement())
        {
            if (!IsXmlSafe(element->Name()))
                element->SetName(MakeXmlSafeName(element->Name()).c_str());
            CleanAttributes(element);
        }
        if (node->ToElement() != nullptr)
            CleanTexts(node->ToElement());
        for (XMLNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
            pending.push_back(child);
    }
}

// What the readers of a document see: the root's name and the keys of the
// first section named "settings", in order, each with the text a reader gets.
struct SettingsView
{
    bool hasRoot = false;
    std::string rootName;
    bool hasSection = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> keys;

    bool operator==(const SettingsView&) const = default;
};

SettingsView ViewOf(XMLDocument& document)
{
    SettingsView view;
    XMLElement* root = document.RootElement();
    if (root == nullptr)
        return view;
    view.hasRoot = true;
    view.rootName = root->Name();
    XMLElement* section = root->FirstChildElement("section");
    while (section != nullptr)
    {
        const char* name = section->Attribute("name");
        if (name != nullptr && std::strcmp(name, "settings") == 0)
            break;
        section = section->NextSiblingElement("section");
    }
    if (section == nullptr)
        return view;
    view.hasSection = true;
    for (XMLElement* key = section->FirstChildElement(); key != nullptr; key = key->NextSiblingElement())
    {
        std::optional<std::string> value;
        const XMLNode* first = key->FirstChild();
        // The parser drops a blank plain text, so a reader finds none there.
        if (first != nullptr && first->ToText() != nullptr &&
            !(IsPlainText(first) && IsBlank(first->Value())))
            value = first->Value();
        view.keys.emplace_back(key->Name(), value);
    }
    return view;
}

// The first difference between two views, for the log; names only, never values.
std::string Difference(const SettingsView& expected, const SettingsView& found)
{
    if (expected.hasRoot != found.hasRoot || expected.rootName != found.rootName)
        return "the root element would read back differently";
    if (expected.hasSection != found.hasSection)
        return "the settings section would read back differently";
    for (std::size_t i = 0; i < expected.keys.size() && i < found.keys.size(); ++i)
    {
        if (expected.keys[i] != found.keys[i])
            return "the key " + MakeXmlSafe(expected.keys[i].first) + " would read back differently";
    }
    return "the settings section would hold other keys";
}

XMLText* TextChild(XMLNode* element)
{
    if (element == nullptr || element->FirstChild() == nullptr)
        return nullptr;
    return element->FirstChild()->ToText();
}

} // namespace

CQvXMLSettings::CQvXMLSettings() = default;

CQvXMLSettings::~CQvXMLSettings() = default;

bool CQvXMLSettings::Load(const std::string& fileName, std::string& rootName, std::string& version)
{
    m_fileName = fileName;
    m_document = std::make_shared<XMLDocument>();

    // Only regular files: a FIFO or device under that name must not block us.
    const QString path = QString::fromStdString(fileName);
    const QFileInfo info(path);
    if (!info.isFile() || static_cast<std::size_t>(info.size()) > kMaxFileSize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(static_cast<qint64>(kMaxFileSize) + 1);
    if (data.size() == 0 || static_cast<std::size_t>(data.size()) > kMaxFileSize)
        return false;
    return Parse(fileName, data.constData(), static_cast<std::size_t>(data.size()), rootName, version);
}

bool CQvXMLSettings::Parse(const std::string& fileName, const char* data, std::size_t size,
                           std::string& rootName, std::string& version)
{
    m_fileName = fileName;
    m_document = std::make_shared<XMLDocument>();
    if (data == nullptr || size == 0 || size > kMaxFileSize)
        return false;
    if (m_document->Parse(data, size) != tinyxml2::XML_SUCCESS)
        return false;
    XMLElement* root = RootElement();
    if (root == nullptr)
        return false;
    rootName = root->Name();
    const char* attribute = root->Attribute("version");
    version = attribute != nullptr ? attribute : "";
    return true;
}

XMLElement* CQvXMLSettings::Create(const std::string& fileName, const std::string& rootName,
                                   const std::string& version)
{
    m_fileName = fileName;
    m_document = std::make_shared<XMLDocument>();
    m_document->InsertEndChild(m_document->NewDeclaration()); // version "1.0", encoding "UTF-8"
    XMLElement* root = m_document->NewElement(rootName.c_str());
    root->SetAttribute("version", NormaliseLineEnds(MakeXmlSafe(version)).c_str());
    m_document->InsertEndChild(root);
    return root;
}

std::string CQvXMLSettings::Print()
{
    if (!m_document)
        return std::string();
    MakeTreeXmlSafe(m_document.get());
    tinyxml2::XMLPrinter printer(nullptr, false); // indents each level by four spaces
    m_document->Print(&printer);
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

bool CQvXMLSettings::Save()
{
    std::string error;
    return Save(error);
}

bool CQvXMLSettings::Save(std::string& error)
{
    if (!m_document || m_fileName.empty())
    {
        error = "nothing to save";
        return false;
    }
    const std::string text = Print();
    // The text itself is checked: reading the synced file back would only
    // return the same bytes from the page cache.
    std::string why;
    if (!CheckPrinted(text, why))
    {
        error = m_fileName + ": refused: " + why;
        return false;
    }
    SafeFileOptions options;
    options.prepare = ConfigurationFileMode::Apply;
    return WriteFileAtomically(m_fileName, text, error, options);
}

bool CQvXMLSettings::CheckPrinted(const std::string& text, std::string& error)
{
    error.clear();
    if (!m_document)
    {
        error = "no document";
        return false;
    }
    XMLDocument again;
    if (text.empty() || text.size() > kMaxFileSize ||
        again.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        error = "the text would not parse";
        return false;
    }
    const SettingsView expected = ViewOf(*m_document);
    const SettingsView found = ViewOf(again);
    if (!(expected == found))
    {
        error = Difference(expected, found);
        return false;
    }
    return true;
}

XMLElement* CQvXMLSettings::RootElement()
{
    return m_document ? m_document->RootElement() : nullptr;
}

XMLElement* CQvXMLSettings::FirstChild(const char* name, XMLNode* element)
{
    if (element == nullptr || name == nullptr)
        return nullptr;
    return element->FirstChildElement(name);
}

XMLElement* CQvXMLSettings::NextSibling(const char* name, XMLNode* node)
{
    if (node == nullptr || name == nullptr)
        return nullptr;
    return node->NextSiblingElement(name);
}

bool CQvXMLSettings::GetAttribute(const std::string& defaultValue, XMLNode* element, const char* name,
                                  std::string& value)
{
    value = defaultValue;
    if (element == nullptr || element->ToElement() == nullptr || name == nullptr)
        return false;
    const char* text = element->ToElement()->Attribute(name);
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

bool CQvXMLSettings::ScanInt(const char* text, int& value)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    // "%d" keeps the low bits of what it scanned; so do we.
    value = static_cast<int>(number);
    return true;
}

bool CQvXMLSettings::GetInt(XMLNode* element, int defaultValue, int& value)
{
    value = defaultValue;
    XMLText* text = TextChild(element);
    if (text == nullptr)
        return false;
    int number = 0;
    if (!ScanInt(text->Value(), number))
        return false;
    value = number;
    return true;
}

bool CQvXMLSettings::GetString(const std::string& defaultValue, XMLNode* element, std::string& value)
{
    value = defaultValue;
    XMLText* text = TextChild(element);
    if (text == nullptr)
        return false;
    value = text->Value() != nullptr ? text->Value() : "";
    return true;
}

bool CQvXMLSettings::GetBool(XMLNode* element, bool defaultValue, bool& value)
{
    value = defaultValue;
    XMLText* text = TextChild(element);
    if (text == nullptr)
        return false;
    value = text->Value() != nullptr && strcasecmp(text->Value(), "true") == 0;
    return true;
}

XMLElement* CQvXMLSettings::AddElement(XMLNode* parent, const char* name)
{
    if (parent == nullptr || name == nullptr || parent->GetDocument() == nullptr || !IsXmlName(name))
        return nullptr;
    XMLElement* element = parent->GetDocument()->NewElement(name);
    parent->InsertEndChild(element);
    return element;
}

XMLText* CQvXMLSettings::AddInt(int value, XMLNode* element)
{
    return AddString(element, std::to_string(value));
}

XMLText* CQvXMLSettings::AddString(XMLNode* element, const std::string& text)
{
    if (element == nullptr || element->ToElement() == nullptr)
        return nullptr;
    XMLText* node = element->GetDocument()->NewText(NormaliseLineEnds(MakeXmlSafe(text)).c_str());
    element->InsertEndChild(node);
    return node;
}

XMLText* CQvXMLSettings::AddBool(XMLNode* element, bool value)
{
    return AddString(element, value ? "true" : "false");
}

void CQvXMLSettings::SetAttribute(XMLNode* element, const char* name, const std::string& value)
{
    if (element == nullptr || element->ToElement() == nullptr || name == nullptr || !IsXmlName(name))
        return;
    element->ToElement()->SetAttribute(name, NormaliseLineEnds(MakeXmlSafe(value)).c_str());
}

bool CQvXMLSettings::ClearValue(XMLNode* element)
{
    if (element == nullptr || element->FirstChild() == nullptr)
        return false;
    element->DeleteChild(element->FirstChild());
    return true;
}
