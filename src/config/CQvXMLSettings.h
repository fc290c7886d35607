#pragma once
#include <tinyxml2.h>

#include <cstddef>
#include <memory>
#include <string>

// The one class that touches the configuration files: a parsed XML document
// with loading, saving, creating, navigation and typed values. Element
// pointers it hands out stay valid until the next Load or Create. The single
// instance (Singleton<CQvXMLSettings>) has no lock of its own; see
// CSettingsSection for the whole-file operations that every user goes through.
class CQvXMLSettings
{
public:
    CQvXMLSettings();
    virtual ~CQvXMLSettings();

    bool Load(const std::string& fileName, std::string& rootName, std::string& version);
    // Load from memory; the file name becomes the target of the next Save.
    bool Parse(const std::string& fileName, const char* data, std::size_t size, std::string& rootName,
               std::string& version);
    tinyxml2::XMLElement* Create(const std::string& fileName, const std::string& rootName,
                                 const std::string& version);
    // Replaces the file as a whole through the safe-save helper. What would
    // be written is checked first: text that would not read back as the
    // same settings is refused, and the old file stays as it was.
    bool Save();
    bool Save(std::string& error);
    // True when text, read as a file, gives every reader the settings of the
    // current document; otherwise error names the first difference.
    bool CheckPrinted(const std::string& text, std::string& error);
    // The document as Save writes it, after making the tree print as text
    // that reads back as the same tree; empty without a document.
    std::string Print();

    tinyxml2::XMLElement* RootElement();
    tinyxml2::XMLElement* FirstChild(const char* name, tinyxml2::XMLNode* element);
    tinyxml2::XMLElement* NextSibling(const char* name, tinyxml2::XMLNode* node);

    bool GetAttribute(const std::string& defaultValue, tinyxml2::XMLNode* element, const char* name,
                      std::string& value);
    bool GetInt(tinyxml2::XMLNode* element, int defaultValue, int& value);
    bool GetString(const std::string& defaultValue, tinyxml2::XMLNode* element, std::string& value);
    bool GetBool(tinyxml2::XMLNode* element, bool defaultValue, bool& value);

    tinyxml2::XMLElement* AddElement(tinyxml2::XMLNode* parent, const char* name);
    tinyxml2::XMLText* AddInt(int value, tinyxml2::XMLNode* element);
    tinyxml2::XMLText* AddString(tinyxml2::XMLNode* element, const std::string& text);
    tinyxml2::XMLText* AddBool(tinyxml2::XMLNode* element, bool value);
    void SetAttribute(tinyxml2::XMLNode* element, const char* name, const std::string& value);
    bool ClearValue(tinyxml2::XMLNode* element);

    // Larger files are treated as malformed; real ones hold tens of elements.
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    // The leading decimal number of a text as "%d" scans it; false without one.
    static bool ScanInt(const char* text, int& value);

private:
    std::shared_ptr<tinyxml2::XMLDocument> m_document;
    std::string m_fileName;
};
