#pragma once
// The game's sound effects, synthesised from noise and oscillators.
#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

constexpr int kSampleRate = 44100;

struct Sound {
    std::string file; // below assets/sounds
    std::vector<uint8_t> wav;
};

std::vector<Sound> synthesiseSounds();

// Scales the samples to a peak of 0.9 and encodes them as 16-bit PCM mono WAV.
std::vector<uint8_t> encodeWav(std::vector<float> samples);

} // namespace artgen
