#pragma once

#include <QtCore/QString>

// Master volume of the default output device (the desktop's mixer), as the
// window's volume slider sees it: 0..100.
namespace YSystemVolume {
enum class Mode { Scalar = 0, Decibel = 1 };

// 0..100 (louder than 100 % reads as 100). Without a sound server or a default
// output device: false in *ok, the reason in *error, and 0.
int read(bool *ok = nullptr, QString *error = nullptr);
// Unmutes the device, then sets its level: 0..1 in scalar mode (clamped),
// decibels in decibel mode. False with a reason when nothing was set.
bool write(double level, Mode mode, QString *error = nullptr);
// How long one call waits for the sound server (tests shorten it).
void setTimeoutMs(int ms);
} // namespace YSystemVolume
