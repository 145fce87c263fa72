/*
 * Keeps one sample queue per speaker under one mutex: push appends and trims, and mix drains up to
 * the requested count from each non-empty queue and sums them.
 */
#include "YAudioMixer.h"

#include <algorithm>
#include <vector>

void YAudioMixer::push(const QString &speaker, const YAudioFrame &pcm)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto &queue = m_queues[speaker];
    queue.insert(queue.end(), pcm.begin(), pcm.end());
    // Erases the oldest samples past the bound. A queue of 9200 samples receiving 960 keeps the
    // newest 9600 by erasing 560 from the front.
    if (queue.size() > kMaxQueuedSamples)
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(queue.size() - kMaxQueuedSamples));
}

void YAudioMixer::removeSpeaker(const QString &speaker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.erase(speaker);
}

int YAudioMixer::mix(int16_t *out, size_t count)
{
    // 32-bit sums cannot overflow here and are clamped afterwards. Two speakers at 30000 sum to
    // 60000 and play as 32767.
    std::vector<int32_t> sum(count, 0);
    int speakers = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &entry : m_queues) {
            auto &queue = entry.second;
            if (queue.empty())
                continue;
            ++speakers;
            // A short queue adds only what it has; the rest of its share stays zero.
            const size_t n = std::min(count, queue.size());
            for (size_t i = 0; i < n; ++i)
                sum[i] += queue[i];
            queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(n));
        }
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(std::clamp<int32_t>(sum[i], -32768, 32767));
    return speakers;
}

int YAudioMixer::speakerCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_queues.size());
}

size_t YAudioMixer::queuedSamples(const QString &speaker) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_queues.find(speaker);
    return it == m_queues.end() ? 0 : it->second.size();
}

size_t YAudioMixer::available() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t most = 0;
    for (const auto &entry : m_queues)
        most = std::max(most, entry.second.size());
    return most;
}
