#include "config/CQvXMLSettings.h"

#include "config/XmlSafeText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>
#include <strings.h>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;
using tinyxml2::XMLText;

namespace
{

const char StandardDeclaration[] = "xml version=\"1.0\" encoding=\"UTF-8\"";

// Makes every name, text and attribute of the tree fit for XML 1.0, so that a
// file we write always parses back, whatever an earlier file or caller left.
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
        else if (node->ToDeclaration() != nullptr)
            node->SetValue(StandardDeclaration); // what we write is always UTF-8
        else if (node->ToElement() != nullptr)
            rootSeen = true;
        node = next;
    }
    std::vector<XMLNode*> pending{document};
    while (!pending.empty())
    {
        XMLNode* node = pending.back();
        pending.pop_back();
        if (node->ToDocument() == nullptr && node->Value() != nullptr && !IsXmlSafe(node->Value()))
            node->SetValue(MakeXmlSafe(node->Value()).c_str());
        if (XMLElement* element = node->ToElement())
        {
            bool clean = true;
            for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
                clean = clean && IsXmlSafe(a->Name()) && IsXmlSafe(a->Value());
            if (!clean)
            {
                std::vector<std::pair<std::string, std::string>> attributes;
                for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
                    attributes.emplace_back(a->Name(), a->Value());
                for (const auto& [name, value] : attributes)
                    element->DeleteAttribute(name.c_str());
                for (const auto& [name, value] : attributes)
                    element->SetAttribute(MakeXmlSafe(name).c_str(), MakeXmlSafe(value).c_str());
            }
        }
        for (XMLNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
            pending.push_back(child);
    }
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
    if (!info.isFile() || static_cast<std::size_t>(info.size()) > MaxFileSize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(static_cast<qint64>(MaxFileSize) + 1);
    if (data.size() == 0 || static_cast<std::size_t>(data.size()) > MaxFileSize)
        return false;
    return Parse(fileName, data.constData(), static_cast<std::size_t>(data.size()), rootName, version);
}

bool CQvXMLSettings::Parse(const std::string& fileName, const char* data, std::size_t size,
                           std::string& rootName, std::string& version)
{
    m_fileName = fileName;
    m_document = std::make_shared<XMLDocument>();
    if (data == nullptr || size == 0 || size > MaxFileSize)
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
    root->SetAttribute("version", MakeXmlSafe(version).c_str());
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
    if (!m_document || m_fileName.empty())
        return false;
    const std::string text = Print();
    // QSaveFile writes a temporary file beside the target, flushes and syncs
    // it and renames it over the old one, keeping the old file's permissions.
    QSaveFile file(QString::fromStdString(m_fileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
    {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
    if (parent == nullptr || name == nullptr || parent->GetDocument() == nullptr)
        return nullptr;
    XMLElement* element = parent->GetDocument()->NewElement(MakeXmlSafe(name).c_str());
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
    XMLText* node = element->GetDocument()->NewText(MakeXmlSafe(text).c_str());
    element->InsertEndChild(node);
    return node;
}

XMLText* CQvXMLSettings::AddBool(XMLNode* element, bool value)
{
    return AddString(element, value ? "true" : "false");
}

void CQvXMLSettings::SetAttribute(XMLNode* element, const char* name, const std::string& value)
{
    if (element == nullptr || element->ToElement() == nullptr || name == nullptr)
        return;
    element->ToElement()->SetAttribute(MakeXmlSafe(name).c_str(), MakeXmlSafe(value).c_str());
}

bool CQvXMLSettings::ClearValue(XMLNode* element)
{
    if (element == nullptr || element->FirstChild() == nullptr)
        return false;
    element->DeleteChild(element->FirstChild());
    return true;
}
