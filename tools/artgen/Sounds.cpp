/*
 * Builds eight mono sounds as float samples and packs each one into an in-memory WAV file. A
 * generator sizes its buffer with samplesFor, then walks it with t in seconds, mixing sine waves
 * and filtered noise under attack and decay curves. The filters, oscillators and noise sources
 * carry state from one call to the next, so each is local to its generator and must be stepped
 * once per sample, in order. Generators need not keep to a fixed level, because encodeWav fades
 * the ends and scales the result to a common peak.
 */
#include "Sounds.h"

#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

constexpr float kTwoPi = 2.f * kPi;
constexpr float kDt = 1.f / float(kSampleRate);

// Drops the fraction: 0.021 s is 926.1 samples and gives 926. The argument must not be negative,
// since the result is unsigned.
size_t samplesFor(float seconds) { return size_t(seconds * float(kSampleRate)); }

// One-pole filter; z is the previous output, which moves towards the input by the share a. For any
// positive cutoff a lies between 0 and 1, so the cutoff may change on every sample without the
// filter running away. At 2600 Hz a is about 0.31.
struct LowPass {
    float z = 0;
    float process(float x, float cutoffHz) {
        float a = 1.f - std::exp(-kTwoPi * cutoffHz * kDt);
        z += a * (x - z);
        return z;
    }
};

// Band-pass biquad (0 dB peak), coefficients recomputed per sample so the centre can sweep.
struct BandPass {
    // The last two inputs and the last two outputs, newest first.
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float process(float x, float centreHz, float q) {
        // q divides, so it must not be zero. The centre has to stay below half the sample rate, or
        // alpha turns negative; the highest one used here is 3150 Hz.
        float w0 = kTwoPi * centreHz * kDt, alpha = std::sin(w0) / (2.f * q), a0 = 1.f + alpha;
        float y = (alpha * x - alpha * x2 + 2.f * std::cos(w0) * y1 - (1.f - alpha) * y2) / a0;
        // The older value is saved before the newer one overwrites it, so this order matters.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

struct Noise {
    Rng rng;
    explicit Noise(uint64_t seed) : rng(seed) {}
    // Stretches 0..1 to -1..1, so 0.25 becomes -0.5.
    float operator()() { return rng.uniform() * 2.f - 1.f; }
};

// Adds up phase step by step instead of taking sin(hz * t), so a gliding hz bends the pitch
// without a jump in the wave.
struct Oscillator {
    float phase = 0;
    float process(float hz) {
        phase += kTwoPi * hz * kDt;
        // Keeps the phase small so float precision holds. One subtraction is enough while hz stays
        // below the sample rate.
        if (phase > kTwoPi) phase -= kTwoPi;
        return std::sin(phase);
    }
};

// Falls from 1 at t = 0 to about 0.37 at t = tau; attack is its mirror, rising from 0. Neither
// allows a tau of zero.
float decay(float t, float tau) { return std::exp(-t / tau); }
float attack(float t, float tau) { return 1.f - std::exp(-t / tau); }

// Plucked string (Karplus-Strong) for the bow, plus the air the arrow pushes.
std::vector<float> shoot() {
    std::vector<float> out(samplesFor(0.55f));
    Noise noise(11);
    // The length of the delay line sets the pitch: 44100 / 147 = 300 samples for each cycle of the
    // string.
    const size_t period = size_t(float(kSampleRate) / 147.f);
    std::vector<float> line(period);
    LowPass soften;
    // The pluck itself: one period of softened noise, which the main loop then recirculates.
    for (float& s : line)
        s = soften.process(noise(), 2600.f);
    size_t at = 0;
    BandPass air;
    Oscillator body;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) * kDt;
        float s = line[at];
        size_t next = (at + 1) % period;
        // Averaging neighbours wears away the high harmonics first, and 0.996 loses a little more
        // on each pass. s was read before this overwrite. At the last slot next wraps to 0, which
        // already holds its value for the coming pass.
        line[at] = 0.5f * (line[at] + line[next]) * 0.996f;
        at = next;
        float string = s * decay(t, 0.16f) * 1.4f;
        float thump = body.process(120.f + 60.f * decay(t, 0.02f)) * decay(t, 0.05f) * 0.5f;
        // The band sweeps from 3000 Hz down towards 600 Hz. The noise carries on from where the
        // string fill left it, so changing the period also changes this layer.
        float whoosh = air.process(noise(), 600.f + 2400.f * decay(t, 0.06f), 1.2f) * attack(t, 0.01f) *
                       decay(t, 0.07f) * 0.9f;
        out[i] = string + thump + whoosh;
    }
    return out;
}

// A body hit: a falling low thump with a short slap on top.
std::vector<float> ragdollHit() {
    std::vector<float> out(samplesFor(0.35f));
    Noise noise(23);
    Oscillator low;
    LowPass muffle;
    BandPass slap;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) * kDt;
        // One draw per sample feeds both filters, so the dull and the sharp layer come from the
        // same noise.
        float n = noise();
        // The pitch falls from 152 Hz towards 52 Hz.
        float thump = low.process(52.f + 100.f * decay(t, 0.03f)) * decay(t, 0.08f);
        float flesh = muffle.process(n, 300.f + 900.f * decay(t, 0.03f)) * decay(t, 0.03f) * 2.5f;
        float smack = slap.process(n, 1400.f, 0.9f) * decay(t, 0.007f) * 1.2f;
        // tanh keeps the sum within -1..1 and rounds off the loud start instead of cutting it
        // flat.
        out[i] = std::tanh(1.6f * (thump + flesh + smack));
    }
    return out;
}

// Wood: a few inharmonic modes that die out fast, struck by a click.
std::vector<float> objectHit() {
    struct Mode {
        float hz, gain, tau;
    };
    const Mode modes[] = {
        {510, 1.f, 0.05f}, {1170, 0.55f, 0.03f}, {1880, 0.35f, 0.018f}, {2760, 0.2f, 0.01f}};
    std::vector<float> out(samplesFor(0.28f));
    Noise noise(37);
    LowPass tone;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) * kDt;
        float s = 0;
        // The mode frequencies are fixed, so the phase can come straight from t without an
        // Oscillator.
        for (const Mode& m : modes)
            s += m.gain * std::sin(kTwoPi * m.hz * t) * decay(t, m.tau);
        // Softens only the modes. The click is added afterwards and keeps its sudden start.
        s *= attack(t, 0.0008f);
        s += tone.process(noise(), 4000.f) * decay(t, 0.002f) * 1.5f;
        out[i] = s;
    }
    return out;
}

// Boom: low-passed noise whose cutoff falls, a sub-bass drop, rumble and crackle.
std::vector<float> explosion() {
    std::vector<float> out(samplesFor(1.15f));
    Noise noise(41);
    Rng crackleRng(43);
    LowPass lp1, lp2, rumbleLp, dc;
    Oscillator sub;
    float brown = 0, crackle = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) * kDt;
        float n = noise();
        // Falls from 3740 Hz towards 140 Hz. Both blast filters run in series at this cutoff,
        // which gives a steeper slope than one alone.
        float cutoff = 140.f + 3600.f * decay(t, 0.12f);
        float blast =
            lp2.process(lp1.process(n, cutoff), cutoff) * attack(t, 0.004f) * decay(t, 0.38f) * 2.2f;
        // A running sum of the noise that leaks 0.5% per sample, so it favours low frequencies
        // without drifting off.
        brown = brown * 0.995f + n * 0.05f;
        float rumble = rumbleLp.process(brown, 110.f) * decay(t, 0.5f) * 3.f;
        float drop = sub.process(28.f + 30.f * decay(t, 0.15f)) * attack(t, 0.006f) * decay(t, 0.3f) * 0.8f;
        // With even draws from 0..1 this starts about 66 crackles a second, so around 40 in the
        // first 0.6 s. After that the time test fails first and nothing more is drawn.
        if (t < 0.6f && crackleRng.uniform() < 0.0015f) crackle = crackleRng.range(0.3f, 0.8f);
        // Halves the crackle about every 86 samples, or 2 ms.
        crackle *= 0.992f;
        float s = blast + rumble + drop + crackle * n * decay(t, 0.25f);
        s = std::tanh(1.3f * s);
        // dc follows the slow average below about 25 Hz, and subtracting it leaves the wave
        // centred on zero.
        out[i] = s - dc.process(s, 25.f);
    }
    // Let the rumble die away instead of stopping on the short end fade.
    const size_t tail = samplesFor(0.3f);
    // Counts back from the end: the last sample is multiplied by 0 and earlier ones by more, up to
    // nearly 1.
    for (size_t i = 0; i < tail; ++i)
        out[out.size() - 1 - i] *= float(i) / float(tail);
    return out;
}

// Balloon pop: a sharp bright burst over a tiny low thump.
std::vector<float> pop() {
    std::vector<float> out(samplesFor(0.18f));
    Noise noise(53);
    LowPass body;
    Oscillator low;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) * kDt;
        float n = noise();
        // Noise minus its low-passed copy leaves the part above roughly 1500 Hz.
        float bright = (n - body.process(n, 1500.f)) * decay(t, 0.012f) * 1.6f;
        float thump = low.process(170.f) * decay(t, 0.025f) * 0.45f;
        out[i] = bright + thump;
    }
    // One faint reflection makes it sound like air rather than a click.
    const size_t echo = samplesFor(0.021f);
    // Runs backwards so that out[i - echo] is still the dry sample; going forwards would feed
    // echoes into later echoes. The last i handled is echo itself, which reads out[0].
    for (size_t i = out.size(); i-- > echo;)
        out[i] += out[i - echo] * 0.22f;
    return out;
}

// Juicy squish: a wet band of noise sliding down with bubbles popping in it.
std::vector<float> fruit() {
    std::vector<float> out(samplesFor(0.42f));
    Noise noise(61);
    Rng bubbles(67);
    BandPass wet;
    LowPass cut;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) * kDt;
        float n = noise();
        // The centre slides from 3150 Hz towards 350 Hz, while the 28 Hz wobble moves the level
        // between 0.4 and 1.
        float squish = wet.process(n, 350.f + 2800.f * decay(t, 0.08f), 2.5f) * attack(t, 0.005f) *
                       decay(t, 0.12f) * (0.7f + 0.3f * std::sin(kTwoPi * 28.f * t)) * 3.f;
        float slice = (n - cut.process(n, 2000.f)) * decay(t, 0.004f) * 0.6f;
        out[i] = squish + slice;
    }
    // Bubbles are mixed over the finished squish, each starting 45 ms after the one before plus a
    // random shift, with gain falling from 0.45 to 0.18.
    for (int b = 0; b < 6; ++b) {
        float start = 0.02f + float(b) * 0.045f + bubbles.range(0.f, 0.02f);
        float f0 = bubbles.range(480.f, 900.f), dur = bubbles.range(0.02f, 0.035f);
        float gain = 0.45f * (1.f - float(b) * 0.12f);
        float phase = 0;
        for (size_t i = samplesFor(start); i < std::min(out.size(), samplesFor(start + dur)); ++i) {
            float tau = float(i) * kDt - start;
            // The pitch rises during the bubble, from f0 to 1.8 times f0 at its end.
            phase += kTwoPi * f0 * (1.f + 0.8f * tau / dur) * kDt;
            // The half sine is zero at both ends of the bubble, so it enters and leaves without a
            // click.
            out[i] += std::sin(phase) * std::sin(kPi * tau / dur) * gain;
        }
    }
    return out;
}

// UI click: a short bright tick.
std::vector<float> click() {
    std::vector<float> out(samplesFor(0.12f));
    Noise noise(71);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) * kDt;
        out[i] = std::sin(kTwoPi * 2100.f * t) * decay(t, 0.006f) +
                 0.4f * std::sin(kTwoPi * 1050.f * t) * decay(t, 0.012f) + noise() * decay(t, 0.0008f) * 0.5f;
    }
    return out;
}

// The music: an eight-second loop at 120 beats a minute, a plucked tune over a soft bass. Every note
// dies away inside its own slot, so the loop joins without a click.
std::vector<float> music() {
    const float beat = 0.5f;
    std::vector<float> out(samplesFor(16 * beat));
    auto pluck = [&](float start, float dur, float hz, float gain, float tau) {
        // The note is cut at the end of the buffer. start must lie inside the buffer, because the
        // unsigned subtraction would wrap otherwise.
        size_t from = samplesFor(start), n = std::min(samplesFor(dur), out.size() - from);
        for (size_t i = 0; i < n; ++i) {
            float t = float(i) * kDt;
            // The last factor is 1 until 0.03 s before the end of the slot, then runs straight
            // down to 0.
            float env = attack(t, 0.004f) * decay(t, tau) * std::min(1.f, (dur - t) / 0.03f);
            out[from + i] += gain * env *
                             (std::sin(kTwoPi * hz * t) + 0.35f * std::sin(2 * kTwoPi * hz * t) +
                              0.12f * std::sin(3 * kTwoPi * hz * t));
        }
    };
    // Twelve semitones double the frequency: -21 gives 440 * 2^-1.75, about 130.8 Hz.
    auto note = [](int semitonesFromA4) { return 440.f * std::pow(2.f, float(semitonesFromA4) / 12.f); };
    // C - Am - F - G, one bar of four beats each.
    const int bass[4] = {-21, -24, -28, -26};
    const int tune[16] = {3, 7, 10, 7, 0, 3, 7, 12, 8, 5, 0, 5, 10, 7, 2, -2};
    for (int bar = 0; bar < 4; ++bar) {
        pluck(float(bar) * 4 * beat, 2 * beat, note(bass[bar]), 0.5f, 0.5f);
        // Seven semitones above the root, a fifth, fills the second half of the bar.
        pluck((float(bar) * 4 + 2) * beat, 2 * beat, note(bass[bar] + 7), 0.35f, 0.4f);
    }
    for (int i = 0; i < 16; ++i)
        pluck(float(i) * beat, beat, note(tune[i]), 0.3f, 0.18f);
    return out;
}

// WAV numbers are little-endian; writing the bytes by hand gives the same file on any host.
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v & 0xff));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v & 0xffff));
    put16(b, uint16_t(v >> 16));
}

// Copies exactly four characters and no terminator, which is why "fmt " carries its trailing
// space.
void putTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(tag[i]));
}

} // namespace

std::vector<uint8_t> encodeWav(std::vector<float> s) {
    // Short fades so no sound starts or ends on a step.
    const size_t fadeIn = std::min(s.size(), samplesFor(0.0008f)),
                 fadeOut = std::min(s.size(), samplesFor(0.015f));
    // The first sample becomes 0. Both fade lengths are capped at the sound's length, so an empty
    // input skips the loops.
    for (size_t i = 0; i < fadeIn; ++i)
        s[i] *= float(i) / float(fadeIn);
    for (size_t i = 0; i < fadeOut; ++i)
        s[s.size() - 1 - i] *= float(i) / float(fadeOut);
    // Measured after the fades, so a loud sample at the very edge does not hold down the rest.
    // Silence takes gain 0 instead of dividing by zero.
    float peak = 0;
    for (float v : s)
        peak = std::max(peak, std::abs(v));
    const float gain = peak > 0 ? 0.9f / peak : 0.f;

    const uint32_t dataBytes = uint32_t(s.size() * 2);
    std::vector<uint8_t> b;
    // The header is 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the data
    // chunk's tag and size.
    b.reserve(44 + dataBytes);
    putTag(b, "RIFF");
    // The RIFF size leaves out its own tag and size field, so it is 44 - 8 = 36 plus the data.
    put32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, 1); // PCM
    put16(b, 1); // mono
    put32(b, kSampleRate);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three must agree
    // with 16-bit mono.
    put32(b, kSampleRate * 2);
    put16(b, 2);
    put16(b, 16);
    putTag(b, "data");
    put32(b, dataBytes);
    // The peak lands at 0.9 * 32767, about 29490. Going through int16_t first keeps negative
    // samples in two's complement.
    for (float v : s)
        put16(b, uint16_t(int16_t(std::lround(std::clamp(v * gain, -1.f, 1.f) * 32767.f))));
    return b;
}

std::vector<Sound> synthesiseSounds() {
    return {{"fruit.wav", encodeWav(fruit())},         {"ragdoll_hit.wav", encodeWav(ragdollHit())},
            {"shoot.wav", encodeWav(shoot())},         {"object_hit.wav", encodeWav(objectHit())},
            {"explosion.wav", encodeWav(explosion())}, {"pop.wav", encodeWav(pop())},
            {"click.wav", encodeWav(click())},         {"music.wav", encodeWav(music())}};
}

} // namespace artgen
