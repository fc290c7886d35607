#include "resources/ResourceModule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Page objects are "/Type /Page"; the page tree is "/Type /Pages".
int CountPages(const std::string& pdf)
{
    int pages = 0;
    for (size_t at = pdf.find("/Type"); at != std::string::npos; at = pdf.find("/Type", at + 1))
    {
        const size_t name = pdf.find_first_not_of(" \r\n", at + 5);
        if (name != std::string::npos && pdf.compare(name, 5, "/Page") == 0 &&
            pdf.compare(name, 6, "/Pages") != 0)
            ++pages;
    }
    return pages;
}
} // namespace

TEST(ManualTest, ManualIsAShortPdfNextToTheProgram)
{
    // Help opens it from the program's folder, where the tests run too.
    const std::string folder = ProgramFolder();
    std::ifstream file(folder + "/Corvane_Manual.pdf", std::ios::binary);
    ASSERT_TRUE(file.good()) << "Corvane_Manual.pdf missing in " << folder;
    const std::string pdf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(pdf.size(), 5u);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos);

    const int pages = CountPages(pdf);
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 4);
}
