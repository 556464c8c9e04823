#pragma once
// Frame time of the running engine.

namespace eng {

struct TimeState {
    float deltaTime = 0;          // scaled seconds of this frame
    float unscaledDeltaTime = 0;  // real (or fixed headless) seconds of this frame
    double time = 0;              // scaled seconds since start
    double unscaledTime = 0;      // unscaled seconds since start
    double levelLoadTime = 0;     // `time` when the active scene was loaded
    // Scaled seconds since the active scene was loaded, summed from 0 at the load: a scene reached
    // after a minute of menus counts the same values as one loaded at start-up.
    double levelTime = 0;
    float timeScale = 1;          // 0 freezes game time, physics, delayed calls and waits
    float fixedDeltaTime = 0.02f; // physics step
    long long frameCount = 0;     // frames run so far
    int targetFrameRate = -1;     // frames per second a window run aims at (-1: display rate)
    float maximumDeltaTime = 0.1f;
};

// Convenience accessors on the running engine.
namespace Time {
float deltaTime();
float unscaledDeltaTime();
double time();
double unscaledTime();
double timeSinceLevelLoad();
float timeScale();
void setTimeScale(float s);
float fixedDeltaTime();
long long frameCount();
int targetFrameRate();
void setTargetFrameRate(int fps);
} // namespace Time

} // namespace eng
