// Who may change what a system group may change, with users and a group the
// test makes (as root, as CI runs), and the message for a user who may not.

#include "platform/GroupMembership.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>
#include <pwd.h>

namespace
{

TEST(GroupMembership, RootMembersAndOthers)
{
    TestAccounts accounts;
    if (!accounts.Available())
        GTEST_SKIP() << "needs root to make users";
    const uid_t member = accounts.AddUser(true);
    const uid_t other = accounts.AddUser(false);
    ASSERT_NE(0u, member);
    ASSERT_NE(0u, other);
    const std::string group = accounts.Group();
    EXPECT_TRUE(GroupMembership::MayActAs(group)) << "root";
    const auto check = [&group] { return GroupMembership::MayActAs(group) ? 0 : 1; };
    EXPECT_EQ(0, TestAccounts::RunAs(member, check));
    EXPECT_EQ(1, TestAccounts::RunAs(other, check));
    // A group that does not exist restricts nobody.
    EXPECT_EQ(
        0, TestAccounts::RunAs(other, [] { return GroupMembership::MayActAs("cvt-no-such-group") ? 0 : 1; }));
    // The message names the user and the command that mends it.
    const passwd* entry = ::getpwuid(other);
    ASSERT_TRUE(entry);
    const std::string command = "sudo adduser " + std::string(entry->pw_name) + " " + group;
    EXPECT_EQ(0, TestAccounts::RunAs(other,
                                     [&]
                                     {
                                         const std::string text = GroupMembership::NotAMemberMessage(group);
                                         return text.find(command) != std::string::npos &&
                                                        text.find("log in again") != std::string::npos
                                                    ? 0
                                                    : 1;
                                     }));
}

} // namespace
