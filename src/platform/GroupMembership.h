#pragma once
#include <string>

// Whether this process may change what a system group may change: it runs as
// root, or the group is among its groups. The groups are the process's own
// (the ones the login gave it), so a user added to the group who has not
// logged in again counts as not yet a member. Stateless; any thread.
class GroupMembership
{
public:
    // True as well when no such group exists (nothing was installed that
    // restricts by it).
    static bool MayActAs(const std::string& group);

    // The one message for a user who is not yet a member: what is wrong and
    // the command that mends it.
    static std::string NotAMemberMessage(const std::string& group);
};
