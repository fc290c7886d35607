#pragma once
#include <cstdint>

// Standard G.711 companding of 16-bit linear samples, for the audio the
// device delivers and for the payload of synthesized RTP packets.
class CSimG711
{
public:
    static constexpr int kFormatALaw = 6;
    static constexpr int kFormatMuLaw = 7;

    static std::uint8_t Encode(std::int16_t sample, int format);
    static std::int16_t Decode(std::uint8_t byte, int format);

    static std::uint8_t EncodeALaw(std::int16_t sample);
    static std::uint8_t EncodeMuLaw(std::int16_t sample);
    static std::int16_t DecodeALaw(std::uint8_t byte);
    static std::int16_t DecodeMuLaw(std::uint8_t byte);
};
