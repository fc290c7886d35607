/*
 * Synthesises one channel's samples chunk by chunk. Set picks the signal and restarts the random
 * sequence, so equal seeds and settings give equal output. Generate carries phase, talk spurt and
 * filter state from one call to the next, so chunk borders leave no seams. For speech, each
 * syllable draws a length, loudness and pitch, and a sawtooth with noise is filtered and shaped by
 * them.
 */
#include "CSimAudioSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double kRate = 8000.0;
// Brings the filtered speech waveform to a peak of about 1 at full syllable amplitude.
constexpr float kSpeechNorm = 1.25f;
} // namespace

// Zero would stay zero through the shifts and xors of Random(), so it becomes 1. m_random can copy
// m_seed because m_seed is declared first.
CSimAudioSource::CSimAudioSource(std::uint32_t seed) : m_seed(seed ? seed : 1), m_random(m_seed) {}

void CSimAudioSource::Set(Kind kind, int frequencyHz, int levelPercent)
{
    m_kind = kind;
    m_frequency = frequencyHz;
    m_level = static_cast<float>(std::clamp(levelPercent, 0, 100)) / 100.0f;
    m_phase = 0.0;
    m_random = m_seed;
    m_talking = true;
    m_spurtLeft = static_cast<int>(Uniform(1.5f, 3.5f) * kRate);
    m_pauseLeft = 0;
    m_syllableLeft = 0;
    m_low = 0.0f;
    m_floor = 0.0f;
}

void CSimAudioSource::Generate(float* samples, int count)
{
    switch (m_kind)
    {
    case Kind::Silence:
        std::fill(samples, samples + count, 0.0f);
        break;
    case Kind::Tone:
        for (int i = 0; i < count; ++i)
        {
            samples[i] = m_level * static_cast<float>(std::sin(2.0 * std::numbers::pi * m_phase));
            // The phase counts cycles, not radians: 425 Hz adds 0.053125 a sample. One subtraction
            // is enough to wrap it below 8000 Hz.
            m_phase += m_frequency / kRate;
            if (m_phase >= 1.0)
                m_phase -= 1.0;
        }
        break;
    case Kind::Speech:
        for (int i = 0; i < count; ++i)
            samples[i] = m_level * NextSpeechSample();
        break;
    }
}

float CSimAudioSource::NextSpeechSample()
{
    if (!m_talking)
    {
        if (--m_pauseLeft <= 0)
        {
            m_talking = true;
            m_spurtLeft = static_cast<int>(Uniform(1.5f, 3.5f) * kRate);
        }
        m_low *= 0.9f;
        return 0.0f;
    }
    if (m_syllableLeft <= 0)
    {
        // A spurt ends only between syllables, where the envelope is near zero, so it may overrun
        // its drawn length but stops without a click.
        if (m_spurtLeft <= 0)
        {
            m_talking = false;
            m_pauseLeft = static_cast<int>(Uniform(0.4f, 1.2f) * kRate);
            return 0.0f;
        }
        m_syllableLength = static_cast<int>(Uniform(0.12f, 0.3f) * kRate);
        m_syllableLeft = m_syllableLength;
        m_syllableAmplitude = Uniform(0.55f, 1.0f);
        m_pitch = Uniform(100.0f, 190.0f);
    }
    const float position =
        static_cast<float>(m_syllableLength - m_syllableLeft) / static_cast<float>(m_syllableLength);
    // Half a sine over the syllable: 0 at its start, the full amplitude at sample 600 of 1200.
    const float envelope = m_syllableAmplitude * std::sin(std::numbers::pi_v<float> * position);
    --m_syllableLeft;
    --m_spurtLeft;

    // A glottal-like sawtooth with some breath noise, low-passed and freed of its DC part.
    m_phase += m_pitch / kRate;
    if (m_phase >= 1.0)
        m_phase -= 1.0;
    const float excitation = 0.75f * static_cast<float>(2.0 * m_phase - 1.0) + 0.25f * Random();
    m_low += 0.35f * (excitation - m_low);
    m_floor += 0.02f * (m_low - m_floor);
    const float value = (m_low - m_floor) * kSpeechNorm * envelope;
    return std::clamp(value, -1.0f, 1.0f);
}

float CSimAudioSource::Random()
{
    // xorshift32: cheap, deterministic per seed.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return static_cast<float>(m_random) / 2147483648.0f - 1.0f;
}

float CSimAudioSource::Uniform(float low, float high)
{
    return low + (high - low) * (Random() + 1.0f) * 0.5f;
}
