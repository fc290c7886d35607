/*
 * Checks the logger against real files in a temporary folder: the stamp and text of an entry, the
 * move to a second file when the size limit is passed, and changes of name or folder between
 * entries. The fixture gives each test its own folder and logger, and the tests read the files
 * back after logging. Size checks add the fixed stamp length to the text length, so a change to
 * the stamp format affects them as well as the patterns.
 */
#include "support/CQvLogger.h"
#include "SharedLog.h"
#include "TempRoot.h"
#include "support/Folders.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace
{

constexpr std::size_t kStampLength = 26; // "2024/01/31 23:59:59.005 : "

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slash belongs to the folder, because file names are formed by putting the base name
        // straight after it.
        m_folder = m_root.Join("logs/");
        std::filesystem::create_directories(m_folder);
        m_logger.SetFolder(m_folder.c_str());
        m_logger.SetName("DornaRecorder.txt");
    }

    std::string Current() const { return TempRoot::ReadFile(m_logger.CurrentFile()); }

    // Makes the current file a (sparse) file of the given size, quickly.
    void Prefill(std::uintmax_t size) const
    {
        // The file has to exist before it can be resized; growing it afterwards avoids writing 20
        // MiB of data.
        TempRoot::WriteFile(m_logger.CurrentFile(), "");
        std::filesystem::resize_file(m_logger.CurrentFile(), size);
    }

    // Declared before the logger, so the root is in place when the logger is constructed and
    // outlives it.
    TempRoot m_root;
    std::string m_folder;
    CQvLogger m_logger;
};

TEST_F(LoggerTest, FileNamesFollowFolderAndBaseName)
{
    // The ending is added even though the base name already has one, hence the double ".txt".
    EXPECT_EQ(m_logger.CurrentFile(), m_folder + "DornaRecorder.txt.txt");
    EXPECT_EQ(m_logger.PreviousFile(), m_folder + "DornaRecorder.txt-old.txt");

    m_logger.SetFolder("/elsewhere/");
    EXPECT_EQ(m_logger.CurrentFile(), "/elsewhere/DornaRecorder.txt.txt");
    EXPECT_EQ(m_logger.PreviousFile(), "/elsewhere/DornaRecorder.txt-old.txt");
}

TEST_F(LoggerTest, EntryCarriesTheLocalTimeStamp)
{
    // The precise clock, as the logger reads it: time() may lag behind by a
    // tick at a second boundary.
    const std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    m_logger.Log("value %d of %s\n", 42, "answer");
    const std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());

    const std::string text = Current();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        text, match,
        std::regex(R"((\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.\d{3} : value 42 of answer\n)")))
        << text;
    std::tm stamp{};
    stamp.tm_year = std::stoi(match[1]) - 1900;
    stamp.tm_mon = std::stoi(match[2]) - 1;
    stamp.tm_mday = std::stoi(match[3]);
    stamp.tm_hour = std::stoi(match[4]);
    stamp.tm_min = std::stoi(match[5]);
    stamp.tm_sec = std::stoi(match[6]);
    // Lets mktime work out whether daylight saving applies. It reads the fields as local time, so
    // a stamp written in UTC would miss the range below wherever the two differ.
    stamp.tm_isdst = -1;
    const std::time_t logged = std::mktime(&stamp);
    // Stamp and bounds are all cut to whole seconds, so equality has to be allowed at both ends.
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, after);
}

TEST_F(LoggerTest, MillisecondsAreAlwaysThreeDigits)
{
    // Log near the start of a second until an entry's millisecond field is
    // below 10; it must still read ".00d". A preempted entry that lands later
    // is simply retried. Every entry must show three digits.
    const std::regex entry(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.(\d{3}) : x\n)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool sawSmall = false;
    while (!sawSmall && std::chrono::steady_clock::now() < deadline)
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Past the first 5 ms of a second, it sleeps until the next one starts: at 400,000,000 ns
        // that is another 600 ms. Logging this early gives the entry a good chance of a
        // millisecond value below 10.
        if (now.tv_nsec >= 5000000)
        {
            std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000 - now.tv_nsec));
            continue;
        }
        // The pattern has to match the whole file, so the entry of an earlier round must go first.
        std::filesystem::remove(m_logger.CurrentFile());
        m_logger.Log("x\n");
        std::smatch match;
        const std::string text = Current();
        ASSERT_TRUE(std::regex_match(text, match, entry)) << text;
        sawSmall = std::stoi(match[1]) < 10;
    }
    EXPECT_TRUE(sawSmall);
}

TEST_F(LoggerTest, EntryWithoutLineEndRunsOn)
{
    m_logger.Log("first");
    m_logger.Log("second\n");
    EXPECT_TRUE(std::regex_match(Current(), std::regex(R"([0-9/ :.]{23} : first[0-9/ :.]{23} : second\n)")))
        << Current();
}

TEST_F(LoggerTest, LongTextIsNotTruncated)
{
    const std::string text(100000, 'a');
    m_logger.Log("%s|\n", text.c_str());
    // The 2 stands for the bar and the line end, which gives 26 + 100000 + 2 = 100028 bytes. The
    // bar after the long text would be lost if the text were cut.
    EXPECT_EQ(Current().size(), kStampLength + text.size() + 2);
}

// The log is moved aside once it would grow past 20 MiB.
constexpr std::uintmax_t kLogLimit = 20971520;

TEST_F(LoggerTest, GrowingPastTheLimitMovesTheFileAside)
{
    // Already there, so the move has to replace it and not fail or append.
    TempRoot::WriteFile(m_logger.PreviousFile(), "an earlier previous file");
    Prefill(kLogLimit - 10);

    m_logger.Log("crossing the limit\n");

    EXPECT_FALSE(TempRoot::Exists(m_logger.CurrentFile()));
    // The entry takes 26 + 19 = 45 bytes and starts 10 below the limit, so the moved file ends 35
    // bytes above it.
    const std::uintmax_t expected = kLogLimit - 10 + kStampLength + 19;
    ASSERT_EQ(std::filesystem::file_size(m_logger.PreviousFile()), expected);
    std::ifstream previous(m_logger.PreviousFile(), std::ios::binary);
    previous.seekg(-19, std::ios::end);
    std::string tail(19, '\0');
    previous.read(tail.data(), 19);
    EXPECT_EQ(tail, "crossing the limit\n"); // written whole before the move

    m_logger.Log("next\n");
    // The move leaves no current file behind; the next entry creates one that holds nothing but
    // itself, 31 bytes.
    EXPECT_EQ(Current().size(), kStampLength + 5);
    EXPECT_EQ(std::filesystem::file_size(m_logger.PreviousFile()), expected);
}

TEST_F(LoggerTest, FileOfExactlyTheLimitStays)
{
    // Leaves room for exactly one entry of 28 bytes. A file that reaches the limit stays, and the
    // next entry, 27 bytes, triggers the move.
    Prefill(kLogLimit - (kStampLength + 2));
    m_logger.Log("x\n");
    EXPECT_EQ(std::filesystem::file_size(m_logger.CurrentFile()), kLogLimit);
    EXPECT_FALSE(TempRoot::Exists(m_logger.PreviousFile()));

    m_logger.Log("y");
    EXPECT_FALSE(TempRoot::Exists(m_logger.CurrentFile()));
    EXPECT_EQ(std::filesystem::file_size(m_logger.PreviousFile()), kLogLimit + kStampLength + 1);
}

TEST_F(LoggerTest, UnwritableFolderDropsEntriesUntilItAppears)
{
    const std::string missing = m_root.Join("later/");
    m_logger.SetFolder(missing.c_str());
    m_logger.Log("lost\n");
    EXPECT_FALSE(TempRoot::Exists(m_logger.CurrentFile()));

    std::filesystem::create_directories(missing);
    m_logger.Log("kept\n");
    // The first entry was dropped, not kept for later, and logging resumed without another
    // SetFolder call.
    EXPECT_EQ(Current().substr(kStampLength), "kept\n");
}

TEST_F(LoggerTest, RenamingWhileLoggingKeepsEveryEntryWhole)
{
    const std::string payload(2000, 'p');
    constexpr int kEntryCount = 400;
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < kEntryCount; ++i)
                m_logger.Log("entry %03d %s\n", i, payload.c_str());
            done = true;
        });
    bool flip = false;
    // Switches the base name for as long as the writer runs, so entries are spread over several
    // files and a switch can fall between any two of them.
    while (!done)
    {
        m_logger.SetName(flip ? "One" : "Two");
        flip = !flip;
        std::this_thread::yield();
    }
    writer.join();

    const std::regex entry(R"([0-9/ :.]{23} : entry \d{3} p{2000}\n)");
    int entries = 0;
    // The third name is the one from SetUp, which entries written before the first switch still
    // use.
    for (const char* name : {"One.txt", "Two.txt", "DornaRecorder.txt.txt"})
    {
        std::istringstream text(TempRoot::ReadFile(m_folder + name));
        std::string line;
        while (std::getline(text, line))
        {
            // getline removes the line end, so it is put back for the pattern. A torn or mixed
            // entry would fail here, and a lost one in the count below.
            EXPECT_TRUE(std::regex_match(line + "\n", entry)) << name << ": " << line.substr(0, 60);
            ++entries;
        }
    }
    EXPECT_EQ(entries, kEntryCount);
}

TEST(LoggerDefaultsTest, UnconfiguredLoggerWritesLogTxtInTheLogFolder)
{
    TempRoot root;
    std::string company, product;
    GetFolderNames(company, product);
    SetFolderNames("Brennisk", "");
    // Takes its folder at construction: the names are put back right afterwards, yet the path
    // still contains the ones set before.
    CQvLogger logger;
    SetFolderNames(company, product);

    EXPECT_EQ(logger.CurrentFile(), root.Join("var/lib/Brennisk/Log/Log.txt"));
    logger.Log("hello\n");
    EXPECT_TRUE(TempRoot::Exists(root.Join("var/lib/Brennisk/Log/Log.txt")));
}

} // namespace
