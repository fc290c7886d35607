/*
 * Checks on a real file system how a file is replaced as a whole and how a shared file is opened.
 * A replacement is first written to a temporary file beside the target, can be examined by a
 * verify hook, and takes the target's place only if the hook agrees. The tests compare content,
 * mode, owner and the folder's entries, so a forgotten temporary shows up as an extra name. Checks
 * that need a second user run only as root.
 */
#include "platform/SafeFile.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class SafeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The umask belongs to the whole process and affects the modes of new files, so it is
        // pinned to a known value here and put back in TearDown.
        m_umask = ::umask(022);
        std::filesystem::create_directories(Folder());
    }
    void TearDown() override { ::umask(m_umask); }

    std::string Folder() const { return m_root.Join("conf"); }
    std::string File() const { return Folder() + "/cloud.xml"; }
    // The iterator also returns names that begin with a dot, so hidden temporaries are part of the
    // set.
    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // lstat looks at the entry itself and not at what a link points to. The mask drops the file
    // type and keeps the permission, setuid, setgid and sticky bits.
    static mode_t Mode(const std::string& path)
    {
        struct stat info = {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // The temporary files beside the target, seen from inside a verify hook.
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> found;
        for (const std::string& name : Entries())
        {
            if (IsSafeFileTemporaryName(name))
                found.push_back(Folder() + "/" + name);
        }
        return found;
    }

    TempRoot m_root;
    mode_t m_umask = 0;
};

TEST_F(SafeFileTest, ANewFileGetsTheUsualModeOrTheOneAskedFor)
{
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(File(), "one", error)) << error;
    EXPECT_EQ(TempRoot::ReadFile(File()), "one");
    EXPECT_EQ(Mode(File()), 0644u);

    SafeFileOptions options;
    options.newFileMode = 0600;
    const std::string other = Folder() + "/other.xml";
    ASSERT_TRUE(WriteFileAtomically(other, "two", error, options)) << error;
    EXPECT_EQ(Mode(other), 0600u);
    EXPECT_EQ(Entries(), (std::set<std::string>{"cloud.xml", "other.xml"}));
}

// The temporary copy holds the same secrets as the target: it must never be
// readable by anyone the target does not let in.
TEST_F(SafeFileTest, TheTemporaryFileAndTheResultHaveTheTargetsPermissions)
{
    // 0444 is included because a target without write permission can still be replaced.
    for (const mode_t mode : {0600, 0640, 0604, 0444, 0660})
    {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(TempRoot::WriteFile(File(), "old"));
        ASSERT_EQ(::chmod(File().c_str(), mode), 0);
        SafeFileOptions options;
        std::vector<mode_t> seen;
        // The hook runs while the temporary file exists, the one moment at which its mode can be
        // observed from here.
        options.verify = [&](const std::string& written, std::string&)
        {
            for (const std::string& temporary : Temporaries())
                seen.push_back(Mode(temporary));
            return written == "new";
        };
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(File(), "new", error, options)) << error;
        // Equality with a list of one element says three things: the hook ran once, it found
        // exactly one temporary, and that file already had the target's mode.
        EXPECT_EQ(seen, std::vector<mode_t>{mode});
        EXPECT_EQ(Mode(File()), mode);
        EXPECT_EQ(TempRoot::ReadFile(File()), "new");
        EXPECT_EQ(Entries(), std::set<std::string>{"cloud.xml"});
    }
}

TEST_F(SafeFileTest, OwnerAndGroupAreKeptWhereTheWriterMayKeepThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to other users";
    ASSERT_TRUE(TempRoot::WriteFile(File(), "old"));
    // chown takes plain numbers, so these ids need no matching accounts.
    ASSERT_EQ(::chown(File().c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(File(), "new", error)) << error;
    struct stat info = {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A writer that may not give the file the target's group must not open the
// content to its own group instead.
TEST_F(SafeFileTest, AGroupThatCannotBeKeptLosesItsPermissionBits)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become an unprivileged writer";
    const uid_t user = 4242;
    const gid_t ownGroup = 4343;
    const gid_t otherGroup = 4444;
    // The unprivileged writer has to pass through the temporary root to reach the folder.
    ASSERT_EQ(::chmod(m_root.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(Folder().c_str(), user, ownGroup), 0);
    ASSERT_TRUE(TempRoot::WriteFile(File(), "old"));
    ASSERT_EQ(::chown(File().c_str(), user, otherGroup), 0);
    ASSERT_EQ(::chmod(File().c_str(), 0644), 0);

    // Root cannot be regained after setuid, so the identity change happens in a child and the test
    // process keeps its rights for the checks and later tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit so that it runs neither the rest of the test nor the
    // destructors, which belong to the parent. Status 2 means that the identity change failed, 1
    // that the write did.
    if (child == 0)
    {
        const gid_t groups[] = {ownGroup};
        // The user id goes last, because without root the groups can no longer be changed. The
        // group list is cut to one entry so that the writer is no member of the target's group.
        if (::setgroups(1, groups) != 0 || ::setgid(ownGroup) != 0 || ::setuid(user) != 0)
            ::_exit(2);
        std::string error;
        ::_exit(WriteFileAtomically(File(), "new", error) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat info = {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user);
    EXPECT_EQ(info.st_gid, ownGroup);
    // The old 0644 without its group bits: 0644 & ~0070 = 0604. The bits for others stay, since
    // they mean the same under either group.
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(TempRoot::ReadFile(File()), "new");
}

TEST_F(SafeFileTest, ARefusedWriteKeepsTheOldFileAndSaysWhy)
{
    ASSERT_TRUE(TempRoot::WriteFile(File(), "old"));
    SafeFileOptions options;
    std::string handed;
    options.verify = [&](const std::string& written, std::string& why)
    {
        handed = written;
        why = "does not parse";
        return false;
    };
    std::string error;
    // The content holds a zero byte and is built with its length, 3 + 1 + 5 = 9, so the hook must
    // receive the part behind the zero as well.
    EXPECT_FALSE(WriteFileAtomically(File(), std::string("new\0bytes", 9), error, options));
    EXPECT_EQ(handed, std::string("new\0bytes", 9));
    // The hook's reason has to appear within the message, which may hold more text around it.
    EXPECT_NE(error.find("does not parse"), std::string::npos) << error;
    EXPECT_EQ(TempRoot::ReadFile(File()), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"cloud.xml"});
}

TEST_F(SafeFileTest, TemporariesOfWritersThatAreGoneGoWithTheNextWriteInTheFolder)
{
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    // Once the child has been waited for, its pid names no process; before that it would still
    // exist as a zombie.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // Carries the name of another target, so the clean-up must go by folder and not by the file
    // being written.
    const std::string dead = ".voip-sip.xml.corvane-save-" + std::to_string(gone) + "-abcdefgh";
    // The parent of the test process is still running, so a temporary marked with its pid counts
    // as in use and must stay.
    const std::string live = ".cloud.xml.corvane-save-" + std::to_string(::getppid()) + "-abcdefgh";
    for (const std::string& name : {dead, live, std::string(".cloud.xml.tmp"), std::string("notes.txt")})
        ASSERT_TRUE(TempRoot::WriteFile(Folder() + "/" + name, "copy"));

    std::string error;
    ASSERT_TRUE(WriteFileAtomically(File(), "new", error)) << error;
    EXPECT_EQ(Entries(), (std::set<std::string>{"cloud.xml", live, ".cloud.xml.tmp", "notes.txt"}));
}

TEST_F(SafeFileTest, WhatIsNoRegularFileIsRefusedNotFollowed)
{
    const std::string elsewhere = m_root.Join("elsewhere.txt");
    ASSERT_TRUE(TempRoot::WriteFile(elsewhere, "theirs"));
    std::filesystem::create_symlink(elsewhere, File());
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(File(), "new", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_EQ(TempRoot::ReadFile(elsewhere), "theirs");
    EXPECT_TRUE(std::filesystem::is_symlink(File()));

    std::filesystem::remove(File());
    std::filesystem::create_directory(File());
    EXPECT_FALSE(WriteFileAtomically(File(), "new", error));
    EXPECT_TRUE(std::filesystem::is_directory(File()));

    // The parent folder does not exist, and a write reports that instead of creating it.
    EXPECT_FALSE(WriteFileAtomically(m_root.Join("missing/file.xml"), "new", error));
    EXPECT_FALSE(error.empty());
    // The entry is the folder planted above; no failed attempt left a temporary beside it.
    EXPECT_EQ(Entries(), std::set<std::string>{"cloud.xml"});
}

// What a shared file may be when a writer opens it: only a regular file of
// one name; the rest is refused and left as it was.
TEST_F(SafeFileTest, ASharedFileIsOpenedOnlyWhenItIsAPlainFile)
{
    const std::string target = m_root.Join("elsewhere.txt");
    TempRoot::WriteFile(target, "kept\n");
    // Each row plants something at the path and says whether a shared open may accept it. The hard
    // link is a regular file, but has two names. The FIFO also guards against hanging: a plain
    // open for writing would wait for a reader.
    const struct
    {
        const char* name;
        std::function<int(const std::string&)> plant; // -1: nothing planted
        bool opens;
    } cases[] = {
        {"missing", [](const std::string&) { return -1; }, true},
        {"plain file", [](const std::string& at) { return TempRoot::WriteFile(at, "old\n") ? 0 : 1; }, true},
        {"link", [&](const std::string& at) { return ::symlink(target.c_str(), at.c_str()); }, false},
        {"dangling link",
         [&](const std::string& at) { return ::symlink((target + ".gone").c_str(), at.c_str()); }, false},
        {"hard link", [&](const std::string& at) { return ::link(target.c_str(), at.c_str()); }, false},
        {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0660); }, false},
        {"folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0775); }, false},
    };
    int index = 0;
    for (const auto& planted : cases)
    {
        const std::string at = Folder() + "/log" + std::to_string(index++) + ".txt";
        planted.plant(at);
        // The path is planted once and opened in both modes. In the "missing" row Append therefore
        // creates the file and Truncate finds it there.
        for (const SharedFileMode mode : {SharedFileMode::Append, SharedFileMode::Truncate})
        {
            std::string error;
            const int fd = OpenSharedFile(at, mode, error);
            EXPECT_EQ(planted.opens, fd >= 0) << planted.name << ": " << error;
            if (fd >= 0)
            {
                // Under the umask of 022, asking for 0660 at creation would give only 0640, so the
                // mode must be set separately.
                EXPECT_EQ(0660u, Mode(at)) << planted.name;
                ::close(fd);
            }
            else
                EXPECT_NE(std::string::npos, error.find("refused")) << planted.name << ": " << error;
        }
        // Truncating through one of the links would have emptied this file.
        EXPECT_EQ("kept\n", TempRoot::ReadFile(target)) << planted.name;
    }
}

// The folder is reached without links: a link on the way, at any level,
// is refused for writing, for saving and for creating folders.
TEST_F(SafeFileTest, AFolderReachedThroughALinkIsRefused)
{
    const std::string real = m_root.Join("real");
    std::filesystem::create_directories(real + "/Log");
    // The two links test different depths: here the link is in the middle of the path, with an
    // ordinary Log folder below it, while the next one is itself the last folder.
    ASSERT_EQ(0, ::symlink(real.c_str(), m_root.Join("linked").c_str()));
    ASSERT_EQ(0, ::symlink((real + "/Log").c_str(), (Folder() + "/Log").c_str()));
    for (const std::string& folder : {m_root.Join("linked/Log"), Folder() + "/Log"})
    {
        std::string error;
        EXPECT_LT(OpenSharedFile(folder + "/a.txt", SharedFileMode::Append, error), 0) << folder;
        EXPECT_NE(std::string::npos, error.find("refused")) << error;
        EXPECT_FALSE(WriteFileAtomically(folder + "/b.xml", "<x/>", error)) << folder;
        EXPECT_FALSE(CreateSafeFolderTree(folder + "/deeper", true, error)) << folder;
        EXPECT_FALSE(CanReplaceFile(folder + "/b.xml", error)) << folder;
    }
    // Covers both paths at once, as they end in the same real folder.
    EXPECT_TRUE(std::filesystem::is_empty(real + "/Log"));
}

// A folder of somebody else (neither root nor us) is refused; so is one
// that every user may change.
TEST_F(SafeFileTest, AFolderOfSomebodyElseIsRefused)
{
    const std::string open = Folder() + "/everybody";
    std::filesystem::create_directories(open);
    // Set explicitly, because the umask takes the write bits for group and others from a newly
    // created folder.
    ASSERT_EQ(0, ::chmod(open.c_str(), 0777));
    std::string error;
    EXPECT_LT(OpenSharedFile(open + "/a.txt", SharedFileMode::Append, error), 0);
    EXPECT_NE(std::string::npos, error.find("refused")) << error;
    // Giving a folder away needs root. Returning instead of skipping lets the checks above count.
    if (::geteuid() != 0)
        return;
    const std::string foreign = Folder() + "/foreign";
    std::filesystem::create_directories(foreign);
    // The folder was created as 0755 under the umask, so its owner is the only reason for refusal.
    // It applies even to root, who could write there.
    ASSERT_EQ(0, ::chown(foreign.c_str(), 65534, 65534));
    EXPECT_LT(OpenSharedFile(foreign + "/a.txt", SharedFileMode::Append, error), 0);
    EXPECT_NE(std::string::npos, error.find("refused")) << error;
    EXPECT_FALSE(WriteFileAtomically(foreign + "/b.xml", "<x/>", error));
    EXPECT_FALSE(TempRoot::Exists(foreign + "/a.txt"));
}

} // namespace
