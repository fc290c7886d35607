// ShellExecute with the real xdg-open of this machine, in a desktop of the
// test's own (data, configuration and home folders; a display name that
// nothing connects to, since xdg-open asks for programs only on a desktop): "open"
// answers success only when xdg-open handed the file to a program, so Help
// can show its message when nothing opens the manual.

#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{

QGuiApplication& Application()
{
    static int argc = 1;
    static char name[] = "shell-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    return *application;
}

// Sets an environment variable for the test's lifetime.
class CEnvironment
{
public:
    ~CEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        if (QStandardPaths::findExecutable("xdg-open").isEmpty())
            GTEST_SKIP() << "xdg-open is not installed (package xdg-utils)";
        // A desktop that knows no program at all: no applications, no
        // associations, no browser to fall back on.
        for (const char* folder : {"data", "config", "home"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(folder));
        m_environment.Set("XDG_DATA_HOME", Path("data"));
        m_environment.Set("XDG_DATA_DIRS", Path("data"));
        m_environment.Set("XDG_CONFIG_HOME", Path("config"));
        m_environment.Set("XDG_CONFIG_DIRS", Path("config"));
        m_environment.Set("HOME", Path("home"));
        m_environment.Set("BROWSER", "corvane-no-such-browser");
        m_environment.Set("DISPLAY", ":corvane-test");
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS"})
            m_environment.Unset(name);
        m_manual = Path("Corvane_Manual.pdf");
        std::ofstream(m_manual) << "%PDF-1.4\n";
    }

    std::string Path(const std::string& name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // A PDF viewer that notes the file it was given and ends.
    void InstallViewer()
    {
        const std::string viewer = Path("viewer.sh");
        std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" << Path("viewed.txt") << "'\n";
        QFile::setPermissions(QString::fromStdString(viewer),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("data/applications"))));
        std::ofstream(Path("data/applications/corvane-test-viewer.desktop"))
            << "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=" << viewer
            << " %f\nMimeType=application/pdf;\n";
        std::ofstream(Path("config/mimeapps.list"))
            << "[Default Applications]\napplication/pdf=corvane-test-viewer.desktop\n";
    }

    QTemporaryDir m_dir;
    CEnvironment m_environment;
    std::string m_manual;
};

TEST_F(ShellTest, NothingToOpenTheManualWithIsAFailure)
{
    EXPECT_EQ(ShellExecute(nullptr, "open", m_manual), SE_ERR_NOASSOC);
}

TEST_F(ShellTest, AManualHandedToAViewerIsASuccess)
{
    ASSERT_NO_FATAL_FAILURE(InstallViewer());
    EXPECT_GT(ShellExecute(nullptr, "open", m_manual), 32);
    std::ifstream viewed(Path("viewed.txt"));
    std::string line;
    std::getline(viewed, line);
    EXPECT_EQ(line, m_manual);
}

} // namespace
