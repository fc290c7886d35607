#include "platform/ConfigurationFileMode.h"

#include "TempRoot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Whatever mode the temporary file started with (the umask, or the mode of
// the file it replaces), a configuration file ends as owner and group read
// and write, nothing for others.
TEST(ConfigurationFileModeTest, EveryFileEndsReadableAndWritableByOwnerAndGroupOnly)
{
    TempRoot root;
    for (const mode_t start : {0644, 0600, 0666, 0604, 0640, 0000})
    {
        SCOPED_TRACE(start);
        const std::string path = root.Join("cloud.xml");
        ::unlink(path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchmod(fd, start), 0);
        std::string error;
        EXPECT_TRUE(ConfigurationFileMode::Apply(fd, error)) << error;
        ::close(fd);
        struct stat info = {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0660u);
    }
}

TEST(ConfigurationFileModeTest, AFileThatCannotBeChangedIsReported)
{
    std::string error;
    EXPECT_FALSE(ConfigurationFileMode::Apply(-1, error));
    EXPECT_NE(error.find("configuration file"), std::string::npos) << error;
}
