#include "engine/G711.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

struct Expansion
{
    unsigned char code;
    short linear;
};

// Values of the ITU-T G.711 decoding tables.
TEST(G711, ALawMatchesStandardTable)
{
    const Expansion table[] = {
        {0xD5, 8},      {0x55, -8},   {0xD4, 24},    {0x54, -24},    {0xC5, 264},
        {0xE5, 1056},   {0x80, 5504}, {0xAA, 32256}, {0x2A, -32256}, {0xA1, 20992},
        {0x21, -20992}, {0xFA, 1008}, {0x7A, -1008}, {0xDF, 168},
    };
    for (const Expansion& entry : table)
        EXPECT_EQ(G711ExpandALaw(entry.code), entry.linear) << "code 0x" << std::hex << int(entry.code);
}

TEST(G711, MuLawMatchesStandardTable)
{
    const Expansion table[] = {
        {0xFF, 0},   {0x7F, 0},   {0xFE, 8},   {0x7E, -8},    {0x80, 32124},  {0x00, -32124},
        {0xF0, 120}, {0xEF, 132}, {0xDF, 396}, {0x8F, 16764}, {0x0F, -16764}, {0xC0, 1884},
    };
    for (const Expansion& entry : table)
        EXPECT_EQ(G711ExpandMuLaw(entry.code), entry.linear) << "code 0x" << std::hex << int(entry.code);
}

TEST(G711, EveryCodeIsDistinctAndSymmetric)
{
    std::set<short> aLaw;
    std::set<short> muLaw;
    for (int code = 0; code < 256; ++code)
    {
        const auto byte = static_cast<unsigned char>(code);
        aLaw.insert(G711ExpandALaw(byte));
        muLaw.insert(G711ExpandMuLaw(byte));
        // The sign is the top bit in both laws.
        EXPECT_EQ(G711ExpandALaw(byte), -G711ExpandALaw(byte ^ 0x80));
        EXPECT_EQ(G711ExpandMuLaw(byte), -G711ExpandMuLaw(byte ^ 0x80));
    }
    EXPECT_EQ(aLaw.size(), 256u);
    EXPECT_EQ(muLaw.size(), 255u); // mu-law has a positive and a negative zero
}

TEST(G711, FormatTagChoosesTheLaw)
{
    EXPECT_EQ(G711Expand(0x00, kG711FormatMuLaw), -32124);
    EXPECT_EQ(G711Expand(0x00, kG711FormatALaw), G711ExpandALaw(0x00));
    // The level meter reads every tag but mu-law as A-law.
    EXPECT_EQ(G711Expand(0x00, 1), G711ExpandALaw(0x00));
}

} // namespace
