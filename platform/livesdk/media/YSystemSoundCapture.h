#pragma once

#include "YMediaSources.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

class YPulseSession;

// Records what the machine plays: the monitor of the sound server's default
// output. Runs its own thread; frames are delivered on it.
class YSystemSoundCapture final : public YAudioSource
{
    Q_OBJECT
public:
    YSystemSoundCapture();
    ~YSystemSoundCapture() override;
    // Waits until recording runs or has failed; no sound server, no default
    // output or no monitor source fail with a reason.
    bool start(QString *error) override;
    void stop() override;
    static void setTimeoutMs(int ms);

private:
    void run(std::promise<QString> *started);
    void onReadable(struct pa_stream *stream);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_sessionMutex; // guards m_session against the thread ending
    YPulseSession *m_session = nullptr;
    YAudioFrame m_pending;
};
