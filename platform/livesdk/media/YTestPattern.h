#pragma once

#include "YAudioFormat.h"
#include "YVideoFrame.h"

#include <QtCore/QString>

#include <array>

// The test-pattern camera's picture: eight colour bars over the top two thirds,
// below them a strip with a block that moves one step per frame, the user id
// and a running clock (mm:ss.mmm since the camera opened).
namespace YTestPattern {
struct Bar
{
    int r, g, b;
};
// White, yellow, cyan, green, magenta, red, blue, black (75 % amplitude).
extern const std::array<Bar, 8> kBars;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 360;
constexpr int kDefaultFps = 30;

// Bars fill rows [0, barsHeight(h)); bar i spans columns [i*w/8, (i+1)*w/8).
inline int barsHeight(int height) { return height * 2 / 3; }

std::shared_ptr<YVideoFrame> render(int width, int height, const QString &label, qint64 frameIndex,
                                    qint64 elapsedMs);
} // namespace YTestPattern

// Endless sine tone, 20 ms at a time, continuous across frames.
class YToneGenerator final
{
public:
    explicit YToneGenerator(double frequency = 440.0, double amplitude = 0.3)
        : m_frequency(frequency)
        , m_amplitude(amplitude)
    {
    }
    YAudioFrame next();

private:
    double m_frequency;
    double m_amplitude;
    double m_phase = 0.0;
};
