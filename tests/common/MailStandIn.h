#pragma once
// A stand-in for the desktop's mail opener: an "xdg-email" script in a
// folder of its own at the front of PATH, which writes its argument vector
// (one argument per NUL-terminated record) to a file and exits with the code
// in CORVANE_MAIL_EXIT (0 when unset).

#include "TempRoot.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class MailStandIn
{
public:
    explicit MailStandIn(const TempRoot& root)
        : m_folder(root.Join("mail-bin")), m_record(root.Join("mail-arguments")),
          m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        std::filesystem::create_directories(m_folder);
        const std::string script = m_folder + "/xdg-email";
        TempRoot::WriteFile(
            script,
            "#!/bin/sh\n"
            ": > \"$CORVANE_MAIL_RECORD\"\n"
            "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$CORVANE_MAIL_RECORD\"; done\n"
            "exit \"${CORVANE_MAIL_EXIT:-0}\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::filesystem::remove(m_record);
        setenv("CORVANE_MAIL_RECORD", m_record.c_str(), 1);
        setenv("PATH", (m_folder + ":" + m_oldPath).c_str(), 1);
        ExitWith(0);
    }
    ~MailStandIn()
    {
        setenv("PATH", m_oldPath.c_str(), 1);
        unsetenv("CORVANE_MAIL_EXIT");
    }
    MailStandIn(const MailStandIn&) = delete;
    MailStandIn& operator=(const MailStandIn&) = delete;

    void ExitWith(int code) { setenv("CORVANE_MAIL_EXIT", std::to_string(code).c_str(), 1); }
    // No opener anywhere: PATH holds only an empty folder.
    void Uninstall() { setenv("PATH", (m_folder + "-none").c_str(), 1); }

    bool Ran() const { return TempRoot::Exists(m_record); }
    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> arguments;
        const std::string text = TempRoot::ReadFile(m_record);
        std::size_t begin = 0;
        for (std::size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', begin))
        {
            arguments.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
        return arguments;
    }
    void Forget() { std::filesystem::remove(m_record); }

private:
    std::string m_folder;
    std::string m_record;
    std::string m_oldPath;
};
