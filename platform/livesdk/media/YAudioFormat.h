#pragma once

#include <cstdint>
#include <vector>

// Every audio path of the live SDK speaks one format: 48 kHz, mono, signed
// 16-bit samples, cut into 20 ms frames.
namespace YAudioFormat {
constexpr int kSampleRate = 48000;
constexpr int kChannels = 1;
constexpr int kFrameMs = 20;
constexpr int kFrameSamples = kSampleRate * kFrameMs / 1000; // 960
constexpr int kFrameBytes = kFrameSamples * 2;
} // namespace YAudioFormat

using YAudioFrame = std::vector<int16_t>;

// Scales a frame by volume 0..100 (100 leaves it unchanged).
void yApplyGain(YAudioFrame &frame, int volume);
