/*
 * Checks a registry kept in text files, one hive file for the machine and one for the user, both
 * below a temporary root. Values are written by static calls that name hive, key path and value,
 * and read back through a key object that Open ties to one key. Several tests plant or damage the
 * hive file by hand and check that reader and writer still agree on it. Each test has its own root
 * and so starts without a hive.
 */
#include "platform/Registry.h"
#include "TempRoot.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

const char* const RecorderKey = "Software\\MultiDnR\\MultiDnR";

class RegistryTest : public ::testing::Test
{
protected:
    // Spelled out instead of taken from HiveFile, so the first test compares two independent
    // values.
    std::string MachineFile() const { return m_root.Join("etc/corvane/registry.ini"); }
    TempRoot m_root;
};

TEST_F(RegistryTest, HivesLiveInTheSystemAndUserConfiguration)
{
    EXPECT_EQ(CRegistryKey::HiveFile(Hive::LocalMachine), MachineFile());
    EXPECT_EQ(CRegistryKey::HiveFile(Hive::CurrentUser), m_root.Join("home/.config/corvane/registry.ini"));
}

TEST_F(RegistryTest, NumbersAndStringsKeepTypeAndSize)
{
    ASSERT_TRUE(CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "CloudPort", 300));
    ASSERT_TRUE(CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "AllBits", 0xFFFFFFFFu));
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, RecorderKey, "CloudServer", "backup.example"));
    ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, RecorderKey, "Empty", ""));

    CRegistryKey key;
    ASSERT_TRUE(key.Open(Hive::LocalMachine, RecorderKey));
    struct Case
    {
        const char* name;
        RegistryValueType type;
        std::size_t size;
    };
    // A size counts the stored bytes: 4 for a number, and for a string its length plus the
    // terminating zero. "backup.example" has 14 characters and gives 15, the empty string gives 1.
    for (const Case& c :
         {Case{"CloudPort", RegistryValueType::Number, 4}, Case{"AllBits", RegistryValueType::Number, 4},
          Case{"CloudServer", RegistryValueType::String, 15}, Case{"Empty", RegistryValueType::String, 1}})
    {
        RegistryValueType type = RegistryValueType::None;
        std::size_t size = 0;
        ASSERT_TRUE(key.QueryValue(c.name, type, size)) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    std::uint32_t number = 0;
    EXPECT_TRUE(key.ReadNumber("CloudPort", number));
    EXPECT_EQ(number, 300u);
    EXPECT_TRUE(key.ReadNumber("AllBits", number));
    EXPECT_EQ(number, 0xFFFFFFFFu);
    std::string text;
    EXPECT_TRUE(key.ReadString("CloudServer", text));
    EXPECT_EQ(text, "backup.example");
}

TEST_F(RegistryTest, WrongTypeAndAbsentValuesFail)
{
    CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "Number", 1);
    CRegistryKey::WriteString(Hive::LocalMachine, RecorderKey, "Text", "1");
    CRegistryKey key;
    ASSERT_TRUE(key.Open(Hive::LocalMachine, RecorderKey));
    // Marker values: a failed read must leave the caller's variable untouched, so 77 and "kept"
    // have to survive the three reads below.
    std::uint32_t number = 77;
    std::string text = "kept";
    // The stored text is "1", yet it is not converted; the type has to match.
    EXPECT_FALSE(key.ReadNumber("Text", number));
    EXPECT_FALSE(key.ReadString("Number", text));
    EXPECT_FALSE(key.ReadNumber("Missing", number));
    EXPECT_EQ(number, 77u);
    EXPECT_EQ(text, "kept");
    RegistryValueType type;
    std::size_t size;
    EXPECT_FALSE(key.QueryValue("Missing", type, size));
}

TEST_F(RegistryTest, MissingHiveOrKeyDoesNotOpen)
{
    CRegistryKey key;
    EXPECT_FALSE(key.Open(Hive::LocalMachine, RecorderKey));
    // Written to the user's hive only, so the same path must stay closed in the machine's hive.
    CRegistryKey::WriteNumber(Hive::CurrentUser, "Software\\Microsoft\\Multimedia\\Sound Mapper", "x", 1);
    EXPECT_FALSE(key.Open(Hive::LocalMachine, "Software\\Microsoft\\Multimedia\\Sound Mapper"));
    // Only the full path was written. A parent does not become a key of its own just because
    // something lies below it.
    EXPECT_FALSE(key.Open(Hive::CurrentUser, "Software\\Microsoft"));
    // Key paths match without regard to case, and a trailing backslash is ignored.
    EXPECT_TRUE(key.Open(Hive::CurrentUser, "software\\microsoft\\multimedia\\SOUND MAPPER\\"));
    std::uint32_t number = 0;
    EXPECT_TRUE(key.ReadNumber("X", number)); // names compare without case too
    EXPECT_EQ(number, 1u);
}

TEST_F(RegistryTest, AwkwardTextsSurviveTheFile)
{
    // Each text strains a line-based format: quotes, backslashes and equals signs delimit, line
    // breaks would end an entry, and a leading bracket looks like a section header. The UTF-8
    // literal is split before its last "e" because that letter is a hex digit and would be drawn
    // into the escape before it.
    const std::string texts[] = {
        "quote \" and backslash \\ and = sign",
        "line\nbreak\r\tand tab",
        std::string("bell \x07 and \x7f delete"),
        "Gr\xC3\xBC\xC3\x9F"
        "e",
        std::string(3000, 'x'),
        "[not a section]",
    };
    // Numbers the names so that each text has its own value; the reading loop counts from 0 again
    // to rebuild them. The names hold quotes and an equals sign too, so they need the same
    // escaping as the texts.
    int index = 0;
    for (const std::string& text : texts)
        ASSERT_TRUE(CRegistryKey::WriteString(Hive::LocalMachine, RecorderKey,
                                              "name \"" + std::to_string(index++) + "\"=x", text));
    CRegistryKey key;
    ASSERT_TRUE(key.Open(Hive::LocalMachine, RecorderKey));
    index = 0;
    for (const std::string& text : texts)
    {
        const std::string name = "name \"" + std::to_string(index++) + "\"=x";
        std::string read;
        ASSERT_TRUE(key.ReadString(name, read)) << name;
        EXPECT_EQ(read, text);
        RegistryValueType type;
        std::size_t size = 0;
        ASSERT_TRUE(key.QueryValue(name, type, size));
        // Bytes are counted, not characters: the text with two umlaut-range letters has 5
        // characters in 7 bytes and gives 8.
        EXPECT_EQ(size, text.size() + 1);
    }
}

TEST_F(RegistryTest, RewritingReplacesTheValueAndKeepsTheRest)
{
    CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "A", 1);
    CRegistryKey::WriteNumber(Hive::LocalMachine, "Software\\Other", "A", 2);
    CRegistryKey::WriteString(Hive::LocalMachine, RecorderKey, "B", "b");
    // "a" and "A" are the same value, so this replaces the number written first and changes its
    // type. The "A" under the other key must stay 2.
    CRegistryKey::WriteString(Hive::LocalMachine, RecorderKey, "a", "now text");

    CRegistryKey key;
    ASSERT_TRUE(key.Open(Hive::LocalMachine, RecorderKey));
    std::string text;
    EXPECT_TRUE(key.ReadString("A", text));
    EXPECT_EQ(text, "now text");
    EXPECT_TRUE(key.ReadString("B", text));
    EXPECT_EQ(text, "b");
    // An open key object can be pointed at another key by calling Open again.
    ASSERT_TRUE(key.Open(Hive::LocalMachine, "Software\\Other"));
    std::uint32_t number = 0;
    EXPECT_TRUE(key.ReadNumber("A", number));
    EXPECT_EQ(number, 2u);
}

// A hand-edited hive may name a key twice; the writer must change the value
// the reader sees (the last one), not add one the reader never reaches.
TEST_F(RegistryTest, KeyStandingTwiceIsWrittenWhereItIsRead)
{
    // The recorder's key stands here twice, the second time in lower case, with another section
    // between. A is only in the first, B only in the second.
    TempRoot::WriteFile(MachineFile(), "[Software\\MultiDnR\\MultiDnR]\n\"A\"=dword:00000001\n"
                                       "[Software\\Other]\n"
                                       "[software\\multidnr\\multidnr]\n\"B\"=dword:00000005\n\n"
                                       "[Software\\Last]\n");
    ASSERT_TRUE(CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "B", 7));
    // C exists in neither section, so it joins the last one, behind B and ahead of the blank line
    // that ends the section.
    ASSERT_TRUE(CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "C", 9));
    CRegistryKey key;
    ASSERT_TRUE(key.Open(Hive::LocalMachine, RecorderKey));
    // The reader joins both sections: A comes from the first, B and C from the second.
    for (const auto& [name, expected] : {std::pair{"A", 1u}, std::pair{"B", 7u}, std::pair{"C", 9u}})
    {
        std::uint32_t number = 0;
        EXPECT_TRUE(key.ReadNumber(name, number)) << name;
        EXPECT_EQ(number, expected) << name;
    }
    // Comparing the whole file shows that the other lines, the blank line and the spelling of both
    // headers are kept byte for byte.
    EXPECT_EQ(TempRoot::ReadFile(MachineFile()), "[Software\\MultiDnR\\MultiDnR]\n\"A\"=dword:00000001\n"
                                                 "[Software\\Other]\n"
                                                 "[software\\multidnr\\multidnr]\n\"B\"=dword:00000007\n"
                                                 "\"C\"=dword:00000009\n\n"
                                                 "[Software\\Last]\n");
}

TEST_F(RegistryTest, DamagedFileReadsAsMissingOrUnknownValues)
{
    // Only "Good" (hex 2a, which is 42) and "Also" are well formed here. The header without a
    // closing bracket does not start a new section, so "Also" still belongs to the recorder's key.
    std::string content = "garbage before any section\n"
                          "[Software\\MultiDnR\\MultiDnR]\n"
                          "\"Good\"=dword:0000002a\n"
                          "\"BadDigits\"=dword:zz\n"
                          "\"TooLong\"=dword:123456789\n"
                          "\"Unterminated\"=\"abc\n"
                          "\"Binary\"=hex:01,02\n"
                          "\"Trailing\"=\"abc\" junk\n"
                          "\"BadEscape\"=\"\\x4\"\n"
                          "no quotes at all\n"
                          "[unterminated section\n"
                          "\"Also\"=\"fine\"\n";
    // The length is passed because the literal contains a zero byte, at which the string would
    // otherwise end; 12 counts everything up to the newline.
    content += std::string("\"Nul\"=\"a\0b\"\n", 12);
    // One line of 1048576 bytes that are not valid UTF-8. The hive must still open, so its size
    // limit has to lie above this.
    content.append(1 << 20, '\xff');
    content += '\n';
    TempRoot::WriteFile(MachineFile(), content);

    CRegistryKey key;
    ASSERT_TRUE(key.Open(Hive::LocalMachine, RecorderKey));
    std::uint32_t number = 0;
    EXPECT_TRUE(key.ReadNumber("Good", number));
    EXPECT_EQ(number, 42u);
    std::string text;
    EXPECT_TRUE(key.ReadString("Also", text));
    EXPECT_EQ(text, "fine");
    EXPECT_TRUE(key.ReadString("Nul", text));
    EXPECT_EQ(text, "a"); // read up to the terminating zero
    for (const char* name : {"BadDigits", "TooLong", "Unterminated", "Binary", "Trailing", "BadEscape"})
    {
        RegistryValueType type = RegistryValueType::String;
        std::size_t size = 99;
        // A damaged value may either be absent or be reported with type None; both are accepted.
        // The type starts as String so that a query which succeeds without setting it is noticed.
        if (key.QueryValue(name, type, size))
        {
            EXPECT_EQ(type, RegistryValueType::None) << name;
        }
        EXPECT_FALSE(key.ReadNumber(name, number)) << name;
        EXPECT_FALSE(key.ReadString(name, text)) << name;
    }

    // Writing into a damaged file keeps working.
    EXPECT_TRUE(CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "Good", 43));
    // The key was opened before the write and still sees 43, so it need not be reopened.
    EXPECT_TRUE(key.ReadNumber("Good", number));
    EXPECT_EQ(number, 43u);
}

TEST_F(RegistryTest, OversizedHiveIsNotRead)
{
    CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "Good", 1);
    // Growing the file fills it with zeros and leaves the valid entry at its start, so the size,
    // one byte over the limit, is what must stop Open.
    std::filesystem::resize_file(MachineFile(), CRegistryKey::kMaximumHiveSize + 1);
    CRegistryKey key;
    EXPECT_FALSE(key.Open(Hive::LocalMachine, RecorderKey));
}

TEST_F(RegistryTest, HiveThatIsAFolderOrUnwritableFailsQuietly)
{
    // A folder in the file's place blocks reading and writing even for root, whom permission bits
    // would not stop.
    std::filesystem::create_directories(MachineFile());
    CRegistryKey key;
    EXPECT_FALSE(key.Open(Hive::LocalMachine, RecorderKey));
    EXPECT_FALSE(CRegistryKey::WriteNumber(Hive::LocalMachine, RecorderKey, "A", 1));
    EXPECT_FALSE(CRegistryKey::WriteNumber(Hive::LocalMachine, "", "A", 1));
}

TEST_F(RegistryTest, KeyPathCannotSmuggleInOtherKeys)
{
    // Put into a section header unchanged, this path would end the header early, add a value line
    // and open a second section. The write has to fail as a whole.
    EXPECT_FALSE(CRegistryKey::WriteNumber(Hive::CurrentUser, "A]\n\"Injected\"=dword:1\n[B", "v", 1));
    EXPECT_FALSE(CRegistryKey::WriteNumber(Hive::CurrentUser, "A\nB", "v", 1));
    CRegistryKey key;
    // The refused writes must not have left even the first part of the path behind as a key.
    EXPECT_FALSE(key.Open(Hive::CurrentUser, "A"));
}

} // namespace
