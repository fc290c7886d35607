/*
 * Compares the process's effective ids and supplementary groups with a named group, and words the
 * message for a user who fails that test.
 */
#include "platform/GroupMembership.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

bool GroupMembership::MayActAs(const std::string& name)
{
    if (::geteuid() == 0)
        return true;
    const struct group* entry = ::getgrnam(name.c_str());
    if (!entry)
        return true;
    const gid_t wanted = entry->gr_gid;
    // getgroups need not list the effective group, so it is tested apart.
    if (::getegid() == wanted)
        return true;
    // Size 0 only asks for the number of groups.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int filled = ::getgroups(count, groups.data());
    // If the second call fails, filled is -1 and the loop never runs.
    for (int i = 0; i < filled; ++i)
        if (groups[static_cast<std::size_t>(i)] == wanted)
            return true;
    return false;
}

std::string GroupMembership::NotAMemberMessage(const std::string& group)
{
    const passwd* entry = ::getpwuid(::geteuid());
    // A user id without a passwd entry appears as its number.
    const std::string user = entry && entry->pw_name ? entry->pw_name : std::to_string(::geteuid());
    return "You are not a member of the group \"" + group +
           "\", which may change the recorder's configuration, so nothing could be saved.\n\n"
           "An administrator adds you with\n\n    sudo adduser " +
           user + " " + group + "\n\nthen log out and log in again, and start the wizard once more.";
}
