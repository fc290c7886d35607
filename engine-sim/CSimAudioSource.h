#pragma once
#include <cstdint>

// One channel's signal: silence, a steady tone or speech-like noise with
// syllables and pauses. Produces samples at 8000 per second in -1 ... 1,
// already scaled by the source's level.
class CSimAudioSource
{
public:
    enum class Kind
    {
        Silence,
        Tone,
        Speech
    };

    explicit CSimAudioSource(std::uint32_t seed = 1);

    void Set(Kind kind, int frequencyHz, int levelPercent);
    bool IsSilent() const { return m_kind == Kind::Silence || m_level <= 0.0f; }

    void Generate(float* samples, int count);

private:
    float NextSpeechSample();
    float Random(); // -1 ... 1
    float Uniform(float low, float high);

    Kind m_kind = Kind::Silence;
    float m_level = 0.0f;
    double m_frequency = 425.0;
    double m_phase = 0.0;
    std::uint32_t m_seed;
    std::uint32_t m_random;

    // Speech state: a talk spurt is a run of syllables, then a pause.
    bool m_talking = true;
    int m_spurtLeft = 0;
    int m_pauseLeft = 0;
    int m_syllableLength = 0;
    int m_syllableLeft = 0;
    float m_syllableAmplitude = 0.0f;
    double m_pitch = 140.0;
    float m_low = 0.0f;
    float m_floor = 0.0f;
};
