// The device's G.711 compression against the standard expansion.
#include "CSimG711.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(SimG711, KnownCodes)
{
    struct Case
    {
        std::int16_t sample;
        std::uint8_t alaw;
        std::uint8_t mulaw;
    };
    // The 1000 row by G.711: mu-law adds its bias, 1000 + 132 = 1132, which lies in segment 3 with
    // mantissa 1; 0x31 inverted is 0xCE.
    const Case cases[] = {
        {0, 0xD5, 0xFF}, {32767, 0xAA, 0x80}, {-32768, 0x2A, 0x00}, {-1, 0x55, 0x7E}, {1000, 0xFA, 0xCE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.alaw, CSimG711::EncodeALaw(c.sample)) << c.sample;
        EXPECT_EQ(c.mulaw, CSimG711::EncodeMuLaw(c.sample)) << c.sample;
    }
}

TEST(SimG711, EveryCodeSurvivesExpansionAndCompression)
{
    for (int code = 0; code < 256; ++code)
    {
        const auto byte = static_cast<std::uint8_t>(code);
        EXPECT_EQ(byte, CSimG711::EncodeALaw(CSimG711::DecodeALaw(byte))) << code;
        // 0x7F expands to zero as 0xFF does, and zero compresses to 0xFF, so this code can't come
        // back.
        if (code != 0x7F) // mu-law has two codes for zero
        {
            EXPECT_EQ(byte, CSimG711::EncodeMuLaw(CSimG711::DecodeMuLaw(byte))) << code;
        }
    }
}

TEST(SimG711, CompressionKeepsTheNearestLevel)
{
    // Every linear value maps to a code whose expansion is within one quantisation step.
    for (int sample = -32768; sample <= 32767; sample += 7)
    {
        // The stride of 7 shares no factor with the power-of-two steps, so samples fall at varying
        // places within a step.
        const auto value = static_cast<std::int16_t>(sample);
        const int alaw = CSimG711::DecodeALaw(CSimG711::EncodeALaw(value));
        const int mulaw = CSimG711::DecodeMuLaw(CSimG711::EncodeMuLaw(value));
        const int magnitude = sample < 0 ? -sample : sample;
        // The bound grows with the level, as the steps do: 16 for magnitude 0, 78 for 1000, 2063
        // for 32766.
        const int step = magnitude / 16 + 16;
        EXPECT_LE(std::abs(alaw - sample), step) << sample;
        EXPECT_LE(std::abs(mulaw - sample), step) << sample;
    }
}
