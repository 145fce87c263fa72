#pragma once

#include "YAudioFormat.h"

#include <QtCore/QString>

#include <deque>
#include <map>
#include <mutex>

// Mixes the decoded sound of several speakers into one stream for the player.
// Speakers push on the network side, the player pulls on the audio side; each
// speaker's queue is bounded so a stalled player costs no memory and a
// speaker's delay never grows past the bound.
class YAudioMixer final
{
public:
    static constexpr size_t kMaxQueuedSamples = YAudioFormat::kFrameSamples * 10; // 200 ms

    void push(const QString &speaker, const YAudioFrame &pcm);
    void removeSpeaker(const QString &speaker);
    // Fills exactly `count` samples; silence where nobody speaks. Returns the
    // number of speakers that contributed.
    int mix(int16_t *out, size_t count);
    int speakerCount() const;
    // Samples that mix() can give before every speaker runs dry.
    size_t available() const;
    size_t queuedSamples(const QString &speaker) const;

private:
    mutable std::mutex m_mutex;
    std::map<QString, std::deque<int16_t>> m_queues;
};
