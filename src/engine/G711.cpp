#include "engine/G711.h"

short G711ExpandALaw(unsigned char code)
{
    // Even bits are inverted on the line.
    const int value = code ^ 0x55;
    const int segment = (value & 0x70) >> 4;
    int magnitude = (value & 0x0F) << 4;
    if (segment == 0)
    {
        magnitude += 8;
    }
    else
    {
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    // A set sign bit means a positive sample.
    return static_cast<short>((value & 0x80) ? magnitude : -magnitude);
}

short G711ExpandMuLaw(unsigned char code)
{
    constexpr int kBias = 0x84;
    // All bits are inverted on the line.
    const int value = ~code & 0xFF;
    const int segment = (value & 0x70) >> 4;
    const int magnitude = ((((value & 0x0F) << 3) + kBias) << segment) - kBias;
    return static_cast<short>((value & 0x80) ? -magnitude : magnitude);
}

short G711Expand(unsigned char code, int formatTag)
{
    return formatTag == kG711FormatMuLaw ? G711ExpandMuLaw(code) : G711ExpandALaw(code);
}
