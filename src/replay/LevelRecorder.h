#pragma once
// Each engine records the level it is playing from the level's scene load: the input, every frame's
// time step and the seed the load drew. When the level is won the recording becomes a replay whose
// body goes to the installed sink.
#include <functional>
#include <string>

namespace replay {

// Called once per won level with the finished replay body.
using WinSink = std::function<void(const std::string& scene, const std::string& body)>;
// The sink of the running engine (empty: wins are not sent).
void setWinSink(WinSink sink);
// The running engine's sink (empty when none is installed).
const WinSink& winSink();

} // namespace replay
