#pragma once
// Shared pieces of the shell tests: one Qt application and one relocation
// root per test program, the substitute engine's hooks, running a sheet
// modally while a script drives it, and settings files as real files.

#include "TempRoot.h"
#include "platform/CPropertySheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ShellTest
{

inline std::string BinDir()
{
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return bin ? bin : ".";
}

inline TempRoot& Root()
{
    static TempRoot root;
    return root;
}

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "shell-test";
    static char* argv[] = {name, nullptr};
    Root();
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

class AppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { App(); }
};
inline ::testing::Environment* const kAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// A shared library of the build folder, with a handle of our own: the loader
// hands the engine wrapper the same instance.
class Library
{
public:
    explicit Library(const std::string& fileName) : m_path(BinDir() + "/" + fileName)
    {
        m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error("cannot load " + m_path);
    }
    ~Library() { ::dlclose(m_handle); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename F> F Resolve(const char* symbol) const
    {
        void* address = ::dlsym(m_handle, symbol);
        if (!address)
            throw std::runtime_error(std::string("missing ") + symbol + " in " + m_path);
        return reinterpret_cast<F>(address);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    void* m_handle = nullptr;
};

// The substitute engine's test hooks.
class Simulator
{
public:
    Simulator()
        : m_library("libMultiDnR.so"),
          m_load(m_library.Resolve<int (*)(const char*)>("corvane_sim_load_scenario")),
          m_release(m_library.Resolve<void (*)()>("corvane_sim_release")),
          m_waitStep(m_library.Resolve<int (*)(int, int)>("corvane_sim_wait_step")),
          m_interfaceName(
              m_library.Resolve<int (*)(int, int, const char*, const char*)>("_Z14MP_GetIntfNameiiPKcS0_"))
    {
    }
    ~Simulator() { m_load(nullptr); }

    // The scenario of the next open (and at once, when open); 0 when accepted.
    int Load(const std::string& scenario) const { return m_load(scenario.c_str()); }
    void Release() const { m_release(); }
    bool WaitStep(int step, int timeoutMs = 5000) const { return m_waitStep(step, timeoutMs) == 1; }

    // The machine's network interfaces as the engine reports them.
    struct Interface
    {
        std::string name;
        std::string description;
    };
    std::vector<Interface> Interfaces() const
    {
        std::vector<Interface> interfaces;
        char name[260] = {};
        char description[260] = {};
        const int count = m_interfaceName(0, 0, name, description);
        for (int i = 0; i < count; ++i)
        {
            m_interfaceName(0, i, name, description);
            interfaces.push_back({name, description});
        }
        return interfaces;
    }

private:
    Library m_library;
    int (*m_load)(const char*);
    void (*m_release)();
    int (*m_waitStep)(int, int);
    int (*m_interfaceName)(int, int, const char*, const char*);
};

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition())
    {
        if (clock.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets the event loop run for a while (for checks that something does not happen).
inline void Pump(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Shows the sheet modally; the script runs once the modal display is up and
// should end it. A sheet still open after the time limit fails the test.
inline int RunModal(CPropertySheet& sheet, const std::function<void()>& script, int limitMs = 20000)
{
    App();
    QTimer::singleShot(0, &sheet, script);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &sheet,
                     [&sheet]
                     {
                         ADD_FAILURE() << "the sheet was still open";
                         sheet.EndDialog(-2);
                     });
    watchdog.start(limitMs);
    return sheet.DoModal();
}

// A configuration file in the shared layout with one settings section.
inline std::string SettingsXml(const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile version=\"1\">\n"
                      "    <section name=\"settings\">\n";
    for (const auto& [key, value] : keys)
        xml += "        <" + key + ">" + value + "</" + key + ">\n";
    return xml + "    </section>\n</profile>\n";
}

// The keys of a file's settings section in file order, with their texts;
// empty when the file or the section is missing or malformed.
using Keys = std::vector<std::pair<std::string, std::string>>;
inline Keys SectionKeys(const std::string& path)
{
    Keys keys;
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

inline std::string ConfigurationFolder()
{
    return Root().Join("var/lib/Brennisk/Configuration");
}
inline std::string SipFile()
{
    return ConfigurationFolder() + "/voip-sip.xml";
}
inline std::string ConfFile()
{
    return ConfigurationFolder() + "/voip-conf.xml";
}

} // namespace ShellTest
