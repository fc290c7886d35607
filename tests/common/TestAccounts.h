#pragma once
// A system group and users of its own for a test that needs other people on
// the machine: created with groupadd/useradd when the test runs as root (as
// CI does) and removed again at the end; Available() is false otherwise.
// RunAs runs a function in a forked child under one of the users and
// answers its exit status, so the test process itself keeps root.

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

class TestAccounts
{
public:
    TestAccounts()
    {
        if (::geteuid() != 0)
            return;
        const std::string stem = "cvt" + std::to_string(::getpid());
        m_group = stem + "g";
        if (!Run("groupadd --system " + m_group))
            return;
        m_created = true;
        const group* entry = ::getgrnam(m_group.c_str());
        m_gid = entry ? entry->gr_gid : 0;
    }

    ~TestAccounts()
    {
        for (const std::string& user : m_users)
            Run("userdel " + user);
        if (m_created)
            Run("groupdel " + m_group);
    }

    TestAccounts(const TestAccounts&) = delete;
    TestAccounts& operator=(const TestAccounts&) = delete;

    bool Available() const { return m_created && m_gid != 0; }
    const std::string& Group() const { return m_group; }
    gid_t GroupId() const { return m_gid; }

    // Adds a user without a home, a member of the group or not; its uid, or 0.
    uid_t AddUser(bool member)
    {
        const std::string name = m_group.substr(0, m_group.size() - 1) + std::to_string(m_users.size());
        if (!Run("useradd --system --no-create-home --shell /usr/sbin/nologin --user-group" +
                 (member ? " --groups " + m_group : std::string()) + " " + name))
            return 0;
        m_users.push_back(name);
        const passwd* entry = ::getpwnam(name.c_str());
        return entry ? entry->pw_uid : 0;
    }

    // The exit status of `child` run as `uid` with that user's groups, or -1.
    static int RunAs(uid_t uid, const std::function<int()>& child)
    {
        const passwd* entry = ::getpwuid(uid);
        if (!entry)
            return -1;
        const gid_t gid = entry->pw_gid;
        const std::string name = entry->pw_name;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            if (::initgroups(name.c_str(), gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(126);
            ::_exit(child());
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    static bool Run(const std::string& command)
    {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string m_group;
    gid_t m_gid = 0;
    bool m_created = false;
    std::vector<std::string> m_users;
};
