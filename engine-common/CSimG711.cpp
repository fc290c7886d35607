#include "CSimG711.h"

namespace
{
// Upper ends of the eight segments, for 13-bit (A-law) and 14-bit (mu-law) magnitudes.
constexpr int kALawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int kMuLawSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kMuLawBias = 0x84;
constexpr int kMuLawClip = 8159;

int Segment(int magnitude, const int (&ends)[8])
{
    for (int i = 0; i < 8; ++i)
    {
        if (magnitude <= ends[i])
            return i;
    }
    return 8;
}
} // namespace

std::uint8_t CSimG711::Encode(std::int16_t sample, int format)
{
    return format == kFormatMuLaw ? EncodeMuLaw(sample) : EncodeALaw(sample);
}

std::int16_t CSimG711::Decode(std::uint8_t byte, int format)
{
    return format == kFormatMuLaw ? DecodeMuLaw(byte) : DecodeALaw(byte);
}

std::uint8_t CSimG711::EncodeALaw(std::int16_t sample)
{
    int pcm = sample >> 3;
    int mask = 0xD5;
    if (pcm < 0)
    {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    const int segment = Segment(pcm, kALawSegmentEnd);
    if (segment >= 8)
        return static_cast<std::uint8_t>(0x7F ^ mask);
    int value = segment << 4;
    value |= segment < 2 ? (pcm >> 1) & 0x0F : (pcm >> segment) & 0x0F;
    return static_cast<std::uint8_t>(value ^ mask);
}

std::uint8_t CSimG711::EncodeMuLaw(std::int16_t sample)
{
    int pcm = sample >> 2;
    int mask = 0xFF;
    if (pcm < 0)
    {
        pcm = -pcm;
        mask = 0x7F;
    }
    if (pcm > kMuLawClip)
        pcm = kMuLawClip;
    pcm += kMuLawBias >> 2;
    const int segment = Segment(pcm, kMuLawSegmentEnd);
    if (segment >= 8)
        return static_cast<std::uint8_t>(0x7F ^ mask);
    const int value = (segment << 4) | ((pcm >> (segment + 1)) & 0x0F);
    return static_cast<std::uint8_t>(value ^ mask);
}

std::int16_t CSimG711::DecodeALaw(std::uint8_t byte)
{
    const int value = byte ^ 0x55;
    int magnitude = (value & 0x0F) << 4;
    const int segment = (value & 0x70) >> 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return static_cast<std::int16_t>((value & 0x80) ? magnitude : -magnitude);
}

std::int16_t CSimG711::DecodeMuLaw(std::uint8_t byte)
{
    const int value = ~byte & 0xFF;
    int magnitude = ((value & 0x0F) << 3) + kMuLawBias;
    magnitude <<= (value & 0x70) >> 4;
    return static_cast<std::int16_t>((value & 0x80) ? (kMuLawBias - magnitude) : (magnitude - kMuLawBias));
}
