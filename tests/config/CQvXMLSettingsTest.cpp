/*
 * Drives CSettingsSection and CQvXMLSettings against real files in a temporary folder. The usual
 * path is to plant bytes at File(), open a section with a write policy, set keys, call Save, and
 * then compare the raw bytes or a fresh read with the expected text. UpdateOnly needs an existing
 * section named settings, while UpdateOrCreate may start a new document. Sections that save are
 * mostly kept in an inner block, so that they are gone before the result is inspected. Damaged,
 * oversized and non-regular files are covered, as are saves that fail halfway, where the old file
 * has to survive.
 */
#include "config/CQvXMLSettings.h"
#include "ConfigFixture.h"
#include "FileSizeLimit.h"
#include "config/CSettingsSection.h"
#include "config/XmlSafeText.h"

#include <chrono>
#include <sys/stat.h>

using namespace std::string_literals;

namespace
{

class XmlTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called by hand. The folder
        // is created after it, because Write puts the file straight into that folder.
        ConfigTest::SetUp();
        std::filesystem::create_directories(MakerFolder());
    }
    std::string File() const { return MakerFolder() + "test.xml"; }
    // ASSERT_TRUE returns from the function it stands in, which is this helper and not the calling
    // test. A failed write is therefore reported, but the test body runs on.
    void Write(const std::string& text) const { ASSERT_TRUE(TempRoot::WriteFile(File(), text)); }
    std::string Read() const { return TempRoot::ReadFile(File()); }
};

// The UTF-8 byte order mark. It holds no zero byte, so it works as a C string both in front of a
// document and as a search text.
const char Bom[] = "\xEF\xBB\xBF";

TEST_F(XmlTest, NewFileHasTheSharedLayoutWithFourSpaceIndentation)
{
    {
        CSettingsSection section(File(), WritePolicy::UpdateOrCreate);
        section.SetBool("SetupMode", true);
        section.SetBool("EnableLogging", false);
        EXPECT_EQ(section.Save(), WriteResult::Written);
    }
    // The comparison covers the whole file, so it also pins that elements come in the order of the
    // SetBool calls and that the file ends with a line feed.
    EXPECT_EQ(Read(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<profile version=\"1\">\n"
                      "    <section name=\"settings\">\n"
                      "        <SetupMode>true</SetupMode>\n"
                      "        <EnableLogging>false</EnableLogging>\n"
                      "    </section>\n"
                      "</profile>\n");
}

TEST_F(XmlTest, ByteOrderMarkIsKeptOnlyWhenTheLoadedFileHadOne)
{
    Write(Bom + SettingsXml({{"A", "1"}}));
    {
        CSettingsSection section(File(), WritePolicy::UpdateOnly);
        section.SetInt("B", 2);
        ASSERT_EQ(section.Save(), WriteResult::Written);
    }
    // rfind with position 0 is a starts-with test: the match may not begin later than 0, so the
    // result is 0 or npos.
    EXPECT_EQ(Read().rfind(Bom, 0), 0u);
    EXPECT_TRUE(ParsesStrictly(Read()));
    EXPECT_EQ(CSettingsSection(File()).GetInt("B", 0), 2);

    // The same path is written again without the mark, so the second save must follow the file it
    // loaded and not the one that was there before.
    Write(SettingsXml({{"A", "1"}}));
    {
        CSettingsSection section(File(), WritePolicy::UpdateOnly);
        section.SetInt("B", 2);
        ASSERT_EQ(section.Save(), WriteResult::Written);
    }
    EXPECT_EQ(Read().rfind("<?xml", 0), 0u);
}

TEST_F(XmlTest, TypedReadsFollowTheValueEncodings)
{
    // One element and what both typed readers make of it. The found flag is the return value; the
    // value is what lands in the output argument, which is the given default when nothing was
    // found.
    struct Case
    {
        const char* element;
        bool boolFound;
        bool boolValue; // default given: true
        bool intFound;
        int intValue; // default given: -7
    };
    // Any non-empty text counts as a found bool, but it is true only for the word true in any
    // letter case, so 1 and yes give false. Integers take leading digits: 42abc gives 42, and abc
    // gives the default -7. 4294967295 is 2^32 - 1 and wraps to -1 in 32 bits. In the row with an
    // x element before the 5, the text is not the first child, so neither reader finds a value.
    const Case cases[] = {
        {"<K>true</K>", true, true, false, -7},   {"<K>TRUE</K>", true, true, false, -7},
        {"<K>True</K>", true, true, false, -7},   {"<K>1</K>", true, false, true, 1},
        {"<K>yes</K>", true, false, false, -7},   {"<K>42abc</K>", true, false, true, 42},
        {"<K>abc</K>", true, false, false, -7},   {"<K> -12</K>", true, false, true, -12},
        {"<K></K>", false, true, false, -7},      {"<K/>", false, true, false, -7},
        {"<K><x/>5</K>", false, true, false, -7}, {"<K>4294967295</K>", true, false, true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        Write(std::string("<profile><section name=\"settings\">") + c.element + "</section></profile>");
        CQvXMLSettings xml;
        std::string root;
        std::string version;
        ASSERT_TRUE(xml.Load(File(), root, version));
        // The element belongs to the document inside xml, so xml has to outlive key. The nested
        // calls need no null checks, because a null parent gives a null child.
        tinyxml2::XMLElement* key = xml.FirstChild("K", xml.FirstChild("section", xml.RootElement()));
        // flag and number start at values other than the defaults true and -7, so a reader that
        // forgets to store the default is noticed.
        bool flag = false;
        EXPECT_EQ(xml.GetBool(key, true, flag), c.boolFound);
        EXPECT_EQ(flag, c.boolValue);
        int number = 0;
        EXPECT_EQ(xml.GetInt(key, -7, number), c.intFound);
        EXPECT_EQ(number, c.intValue);
    }
}

TEST_F(XmlTest, OnlyTheFirstSectionNamedExactlySettingsCounts)
{
    // The first section differs by its capital S and the third is a repeat, so reads and writes
    // must both settle on the middle one, which holds 2.
    Write("<other><section name=\"Settings\"><K>1</K></section><section name=\"settings\"><K>2</K></section>"
          "<section name=\"settings\"><K>3</K></section></other>");
    {
        CSettingsSection section(File(), WritePolicy::UpdateOnly);
        EXPECT_EQ(section.GetInt("K", 0), 2);
        section.SetInt("K", 20);
        ASSERT_EQ(section.Save(), WriteResult::Written);
    }
    CQvXMLSettings xml;
    std::string root;
    // Starting from x shows that Load empties the version when the root has no such attribute,
    // instead of leaving the argument alone.
    std::string version = "x";
    ASSERT_TRUE(xml.Load(File(), root, version));
    EXPECT_EQ(root, "other"); // the root keeps its name
    EXPECT_EQ(version, "");
    // Collects K from the first three sections in document order. The bound on i protects the
    // array should the file hold more sections than expected.
    int values[3] = {};
    int i = 0;
    for (auto* s = xml.FirstChild("section", xml.RootElement()); s != nullptr && i < 3;
         s = xml.NextSibling("section", s))
        xml.GetInt(xml.FirstChild("K", s), 0, values[i++]);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 20);
    EXPECT_EQ(values[2], 3);
}

TEST_F(XmlTest, WithoutSettingsSectionUpdateOnlyWritesNothingAndUpdateOrCreateStartsAfresh)
{
    // The text stands on one line, unlike the layout Save produces, so even a rewrite with the
    // same content would show up in the comparison.
    const std::string original =
        "<profile version=\"1\"><section name=\"Settings\"><K>1</K></section></profile>";
    Write(original);
    {
        CSettingsSection section(File(), WritePolicy::UpdateOnly);
        EXPECT_FALSE(section.Found());
        section.SetInt("K", 5);
        EXPECT_EQ(section.Save(), WriteResult::NoSection);
    }
    EXPECT_EQ(Read(), original);
    {
        CSettingsSection section(File(), WritePolicy::UpdateOrCreate);
        section.SetInt("K", 5);
        EXPECT_EQ(section.Save(), WriteResult::Written);
    }
    // Starting afresh drops the old document, including its section named Settings: the result
    // holds K with 5 and nothing else.
    EXPECT_EQ(Read(), SettingsXml({{"K", "5"}}));
}

TEST_F(XmlTest, RewrittenValuesStayInPlaceAndAKeyWrittenTwiceKeepsOneElement)
{
    Write(SettingsXml({{"A", "1"}, {"Empty", ""}, {"C", "3"}}));
    // The first round fills the empty element and appends New. The second round loads that file
    // again and must find both, so New is replaced and not added twice, and Empty keeps its place
    // between A and C.
    for (const char* text : {"first", "second"})
    {
        CSettingsSection section(File(), WritePolicy::UpdateOnly);
        section.SetString("Empty", text);
        section.SetString("New", text);
        ASSERT_EQ(section.Save(), WriteResult::Written);
    }
    EXPECT_EQ(Read(), SettingsXml({{"A", "1"}, {"Empty", "second"}, {"C", "3"}, {"New", "second"}}));
}

TEST_F(XmlTest, MarkupInValuesIsEscapedAndReadsBack)
{
    // The value contains a literal &amp; on purpose: if the ampersand were not escaped on writing,
    // it would read back as a bare & and the round trip would fail.
    const std::string value = "<a href=\"x\">&amp; 'q' </a>";
    {
        CSettingsSection section(File(), WritePolicy::UpdateOrCreate);
        section.SetString("K", value);
        ASSERT_EQ(section.Save(), WriteResult::Written);
    }
    EXPECT_TRUE(ParsesStrictly(Read()));
    EXPECT_EQ(CSettingsSection(File()).GetString("K", ""), value);
}

// Texts from the engine and the network may carry anything; the file must
// stay readable by a strict XML reader whatever they hold.
TEST_F(XmlTest, CharactersXmlCannotCarryAreStrippedOrReplaced)
{
    // Control characters XML forbids are dropped, so the escape sequence leaves [0m0 behind. Bytes
    // that are not valid UTF-8 become U+FFFD one by one: the three bytes of the surrogate give
    // three marks, and the cut sequence gives one. U+FFFE and U+FFFF are well-formed UTF-8 but not
    // allowed in XML, so they vanish. Tab, line feed, carriage return and 0x7f stay.
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"eth\x01\x02\x1b[0m0", "eth[0m0"},
        {"tab\tlf\ncr", "tab\tlf\ncr"},
        {"bad\xff\xfe end", "bad\xEF\xBF\xBD\xEF\xBF\xBD end"},
        {"cut \xc3", "cut \xEF\xBF\xBD"},
        {"overlong \xc0\xaf", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xed\xa0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"nonchar \xef\xbf\xbe\xef\xbf\xbf", "nonchar "},
        {"fine \xc3\xa9 \xf0\x9d\x84\x9e \x7f", "fine \xc3\xa9 \xf0\x9d\x84\x9e \x7f"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in);
        {
            CSettingsSection section(File(), WritePolicy::UpdateOrCreate);
            section.SetString("CaptureDevice", c.in);
            ASSERT_EQ(section.Save(), WriteResult::Written);
        }
        EXPECT_TRUE(ParsesStrictly(Read()));
        // The default ? tells a lost element from one whose text became empty.
        EXPECT_EQ(CSettingsSection(File()).GetString("CaptureDevice", "?"), c.out);
    }
}

TEST_F(XmlTest, ForeignContentOfALoadedFileIsMadeSafeWhenItIsWritten)
{
    // tinyxml2 reads these, a strict reader would not.
    Write("<?xml version=\"1.1\" encoding=\"ISO-8859-1\"?>stray<profile><section name=\"settings\">"
          "<Old>a&#x1;b\xff</Old></section><section name=\"x\xfe\"/></profile>n></p><second/>");
    {
        CSettingsSection section(File(), WritePolicy::UpdateOnly);
        ASSERT_TRUE(section.Found());
        section.SetInt("New", 1);
        ASSERT_EQ(section.Save(), WriteResult::Written);
    }
    EXPECT_TRUE(ParsesStrictly(Read())) << Read();
    // The prefix shows that the declaration was rewritten to version 1.0 and UTF-8, and that the
    // text stray between declaration and root is gone.
    EXPECT_EQ(Read().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile>", 0), 0u) << Read();
    // Old was not set by this section, yet its text is treated too: the character reference to 1
    // is dropped and the byte 0xff becomes U+FFFD.
    EXPECT_EQ(CSettingsSection(File()).GetString("Old", ""), "ab\xEF\xBF\xBD");
}

// A configuration file is read and written by its owner and group only,
// whatever mode an older file had: cloud.xml holds the cloud passwords.
TEST_F(XmlTest, SaveReplacesTheFileWholeWithOwnerAndGroupAccessOnly)
{
    Write(SettingsXml({{"A", "1"}}));
    // The mode is set explicitly, because the mode of a newly created file depends on the umask of
    // the test process.
    ASSERT_EQ(chmod(File().c_str(), 0644), 0);
    {
        CSettingsSection section(File(), WritePolicy::UpdateOnly);
        section.SetInt("A", 2);
        ASSERT_EQ(section.Save(), WriteResult::Written);
    }
    struct stat info = {};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    // The mask removes the file type bits and keeps the permission and set-id bits. Going from
    // 0644 to 0660 means that others lost read access and the group gained write access.
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(Read(), SettingsXml({{"A", "2"}}));
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(MakerFolder()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// A full disk in the middle of a save: the old file must survive whole.
TEST_F(XmlTest, AFailedSaveLeavesTheOldFileIntactAndReportsFalse)
{
    const std::string original = SettingsXml({{"A", "1"}, {"B", "keep me"}});
    Write(original);
    CSettingsSection section(File(), WritePolicy::UpdateOnly);
    // 64 KiB is far above the 4096 byte limit set below, so the save runs into the limit while it
    // writes.
    section.SetString("A", std::string(64 * 1024, 'x'));

    // Starts as Written, so the check below can pass only on what Save really returned.
    WriteResult result = WriteResult::Written;
    {
        // Applied is checked before the save, since without a limit in force the save would
        // succeed and the test would prove nothing.
        const FileSizeLimit full(4096);
        ASSERT_TRUE(full.Applied());
        result = section.Save();
    }

    EXPECT_EQ(result, WriteResult::SaveFailed);
    EXPECT_EQ(Read(), original);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(MakerFolder()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(XmlTest, SavingWithoutAFolderOrDocumentFails)
{
    CQvXMLSettings xml;
    EXPECT_FALSE(xml.Save());
    // Create gives the object a path and a document but touches no folder. Save must then fail and
    // not create the missing folders itself.
    xml.Create(m_root.Join("missing/folder/test.xml"), "profile", "1");
    EXPECT_FALSE(xml.Save());
    EXPECT_FALSE(TempRoot::Exists(m_root.Join("missing")));
}

TEST_F(XmlTest, BadFilesReadAsMissingAndUpdateOnlyLeavesThemAlone)
{
    // 7919 is odd, so its multiples run through all 256 byte values before they repeat: 0, 239,
    // 222 and so on, sixteen rounds in 4096 bytes. The data starts with a zero byte.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    // 100000 open tags would exhaust the stack of a parser that recurses without a depth limit;
    // the file has to be refused instead.
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    // Builds little-endian UTF-16: the two-byte mark, then each character followed by a zero byte.
    std::string utf16 = std::string("\xFF\xFE", 2);
    for (char c : SettingsXml({{"K", "1"}}))
        utf16 += std::string(1, c) + '\0';
    // The long value puts the cut inside the run of v characters: the text is 356 bytes, so half
    // of it ends at byte 178, well after the complete K element. A readable key in front of the
    // damage must not be used.
    const std::string valid = SettingsXml({{"K", "1"}, {"Long", std::string(200, 'v')}});
    // The s suffix on the row with the zero byte keeps the literal's full length; as a plain C
    // string it would end after the opening profile tag.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not xml", "K=1\n"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"unclosed", "<profile><section name=\"settings\"><K>1</K>"},
        {"binary", binary},
        {"nul inside", "<profile>\0<section name=\"settings\"><K>1</K></section></profile>"s},
        {"deeply nested", "<profile><section name=\"settings\">" + nested},
        {"utf-16", utf16},
        {"no root", "<?xml version=\"1.0\"?>"},
        {"two roots", "<a/><b/>"},
    };
    for (const auto& [name, content] : cases)
    {
        SCOPED_TRACE(name);
        Write(content);
        const auto start = std::chrono::steady_clock::now();
        {
            CSettingsSection section(File(), WritePolicy::UpdateOnly);
            EXPECT_FALSE(section.Found());
            // Several of these files contain K with 1, so getting the default 9 shows that nothing
            // was taken from a document that failed to load.
            EXPECT_EQ(section.GetInt("K", 9), 9);
            section.SetInt("K", 2);
            EXPECT_EQ(section.Save(), WriteResult::NoSection);
        }
        // A generous bound that turns a parse with runaway cost into a failure.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(Read(), content);
    }
}

TEST_F(XmlTest, HugeFilesAreRefusedAboveTheCapAndReadBelowIt)
{
    const std::string head = "<profile><section name=\"settings\"><K>7</K><Big>";
    const std::string tail = "</Big></section></profile>";
    Write(head + std::string(12 * 1024 * 1024, 'b') + tail);
    EXPECT_EQ(CSettingsSection(File()).GetInt("K", 0), 7);

    // The filler alone equals the cap, so head and tail push the file just above it. The 12 MiB
    // file before it must still be read.
    Write(head + std::string(CQvXMLSettings::kMaxFileSize, 'b') + tail);
    CSettingsSection section(File(), WritePolicy::UpdateOnly);
    EXPECT_FALSE(section.Found());
}

TEST_F(XmlTest, NamesThatAreNoRegularFileReadAsMissingWithoutBlocking)
{
    std::filesystem::create_directories(MakerFolder());
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    EXPECT_FALSE(CSettingsSection(File()).Found());
    // The FIFO has to go first, since a directory cannot be created under a name that is taken.
    std::filesystem::remove(File());
    std::filesystem::create_directories(File());
    EXPECT_FALSE(CSettingsSection(File()).Found());
    CSettingsSection section(File(), WritePolicy::UpdateOrCreate);
    section.SetInt("K", 1);
    EXPECT_EQ(section.Save(), WriteResult::SaveFailed);
}

TEST_F(XmlTest, NullElementsAreHarmless)
{
    CQvXMLSettings xml;
    std::string text;
    // number and flag start at values other than the defaults passed below, so the checks show
    // that a null element still stores the default.
    int number = 3;
    bool flag = true;
    EXPECT_EQ(xml.RootElement(), nullptr);
    EXPECT_EQ(xml.FirstChild("a", nullptr), nullptr);
    EXPECT_EQ(xml.NextSibling("a", nullptr), nullptr);
    EXPECT_FALSE(xml.GetAttribute("d", nullptr, "name", text));
    EXPECT_EQ(text, "d");
    EXPECT_FALSE(xml.GetInt(nullptr, 4, number));
    EXPECT_EQ(number, 4);
    EXPECT_FALSE(xml.GetBool(nullptr, false, flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(xml.AddElement(nullptr, "a"), nullptr);
    EXPECT_EQ(xml.AddString(nullptr, "a"), nullptr);
    xml.SetAttribute(nullptr, "a", "b");
    EXPECT_FALSE(xml.ClearValue(nullptr));
}

} // namespace

namespace
{

// The smallest inputs on which the clean-up at save used to write a file
// that no longer parsed, each inside an otherwise good file: a write of one
// key keeps the file readable and every other key as it was.
TEST_F(XmlTest, ContentTheCleanUpUsedToBreakStaysReadableAndKeepsEveryKey)
{
    // The section is left open on purpose; each row adds its own content and then closes section
    // and profile.
    const std::string keys =
        "<section name=\"settings\"><PhoneIP_3>10.0.0.5</PhoneIP_3><EtherCard>1</EtherCard>";
    // In each row a careless clean-up changes the structure. Dropping the control character turns
    // the last-but-one bytes of the comment into its end mark, makes a CDATA opener that is not
    // closed, or renames the first section to settings, ahead of the real one. The literals around
    // 0xff are split because the digit 3 would otherwise be read as part of the hex escape.
    const std::pair<const char*, std::string> cases[] = {
        {"control character in a CDATA opener", "<profile>" + keys + "</section></profile><![CDATA\x1a[>"},
        {"root named U+FFFE", "\xbe\xef\xbf\xbe<\xef\xbf\xbe>" + keys + "</section></\xef\xbf\xbe>"},
        {"comment that would close early", "<profile>" + keys + "<!-- a -\x01-> --></section></profile>"},
        {"CDATA that would close early",
         "<profile>" + keys + "<K><![CDATA[x]\x01]>]]>y</K></section></profile>"},
        {"section name that would turn into the settings section",
         "<profile><section name=\"settings\x01\"><PhoneIP_3>x</PhoneIP_3></section>" + keys +
             "</section></profile>"},
        {"key name that would turn into another key",
         "<profile><section name=\"settings\"><PhoneIP\xff"
         "3>x</PhoneIP\xff"
         "3>" +
             keys.substr(std::strlen("<section name=\"settings\">")) + "</section></profile>"},
    };
    for (const auto& [name, content] : cases)
    {
        SCOPED_TRACE(name);
        Write(content);
        // K exists only in the row with the CDATA block inside it; the other rows read the
        // default, which the last check expects unchanged.
        std::string before;
        {
            CSettingsSection section(File());
            before = section.GetString("K", "<none>");
        }
        // EtherCard exists and is replaced, EtherMode is new and is appended. The second round
        // loads what the first one saved, so the cleaned output is itself read and saved again.
        for (const char* key : {"EtherCard", "EtherMode"})
        {
            CSettingsSection section(File(), WritePolicy::UpdateOnly);
            ASSERT_TRUE(section.Found());
            section.SetInt(key, 2);
            ASSERT_EQ(section.Save(), WriteResult::Written);
        }
        EXPECT_TRUE(ParsesStrictly(Read())) << Read();
        CSettingsSection section(File());
        // An x here would mean that the renamed section or key had taken the place of the real
        // one.
        EXPECT_EQ(section.GetString("PhoneIP_3", ""), "10.0.0.5");
        EXPECT_EQ(section.GetInt("EtherCard", 0), 2);
        EXPECT_EQ(section.GetInt("EtherMode", 0), 2);
        EXPECT_EQ(section.GetString("K", "<none>"), before == "<none>" ? before : MakeXmlSafe(before));
    }
    // The ten bytes alone: no settings section, so update-or-create starts afresh.
    Write("\xbe\xef\xbf\xbe<\xef\xbf\xbe/>");
    {
        CSettingsSection section(File(), WritePolicy::UpdateOrCreate);
        section.SetInt("EtherCard", 2);
        ASSERT_EQ(section.Save(), WriteResult::Written);
    }
    EXPECT_EQ(Read(), SettingsXml({{"EtherCard", "2"}}));
}

TEST_F(XmlTest, ValuesReadBackAsWrittenWhateverTheirWhiteSpaceAndLineEnds)
{
    // A carriage return, alone or before a line feed, comes back as one line feed, which is how
    // XML treats line ends. Blank text and outer blanks must survive unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {" ", " "}, {"\t\n", "\t\n"}, {"a\r\nb\rc", "a\nb\nc"}, {" padded ", " padded "}, {"]]>", "]]>"},
    };
    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE(value);
        {
            CSettingsSection section(File(), WritePolicy::UpdateOrCreate);
            section.SetString("K", value);
            ASSERT_EQ(section.Save(), WriteResult::Written);
        }
        EXPECT_TRUE(ParsesStrictly(Read())) << Read();
        EXPECT_EQ(CSettingsSection(File()).GetString("K", "<none>"), expected);
    }
}

// Text that would not read back as the document's settings is never written.
TEST_F(XmlTest, ASaveThatWouldNotReadBackIsRefusedAndTheOldFileKept)
{
    const std::string original = SettingsXml({{"A", "1"}});
    Write(original);
    CQvXMLSettings xml;
    // The root name contains a space, so the written tag would read as an element two with a
    // malformed attribute. Create accepts the name, and the refusal comes from Save.
    xml.AddElement(xml.Create(File(), "two words", "1"), "section");
    std::string error;
    EXPECT_FALSE(xml.Save(error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_EQ(Read(), original);
    // Counts the folder entries: the refused save may leave no second file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(MakerFolder()), {}), 1);

    CQvXMLSettings keys;
    tinyxml2::XMLElement* section = keys.AddElement(keys.Create(File(), "profile", "1"), "section");
    // Key names are checked when they are added, before any save: a blank, an empty name or a
    // leading digit gives null, while digits and underscores later in the name are fine.
    EXPECT_EQ(keys.AddElement(section, "two words"), nullptr);
    EXPECT_EQ(keys.AddElement(section, ""), nullptr);
    EXPECT_EQ(keys.AddElement(section, "1st"), nullptr);
    EXPECT_NE(keys.AddElement(section, "PhoneIP_3"), nullptr);
}

TEST_F(XmlTest, AFailedSaveIsLogged)
{
    // A directory in the file's place makes the save fail without any size limit.
    std::filesystem::create_directories(File());
    CSettingsSection section(File(), WritePolicy::UpdateOrCreate);
    section.SetInt("K", 1);
    EXPECT_EQ(section.Save(), WriteResult::SaveFailed);
    EXPECT_NE(
        LogText().find("*** ERROR *** Configuration file not saved: " + File() + ": not a regular file.\n"),
        std::string::npos)
        << LogText();
}

} // namespace
