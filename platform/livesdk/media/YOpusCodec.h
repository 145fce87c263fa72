#pragma once

#include "YAudioFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

struct OpusEncoder;
struct OpusDecoder;

// Opus at 48 kHz mono, one 20 ms frame per packet.
class YOpusEncoder final
{
public:
    explicit YOpusEncoder(int bitrate = 48000);
    ~YOpusEncoder();
    YOpusEncoder(const YOpusEncoder &) = delete;
    YOpusEncoder &operator=(const YOpusEncoder &) = delete;

    bool isValid() const { return m_enc != nullptr; }
    // False for a frame that is not exactly 20 ms or when libopus fails.
    bool encode(const YAudioFrame &frame, QByteArray *packet);
    QString lastError() const { return m_error; }

private:
    OpusEncoder *m_enc = nullptr;
    QString m_error;
};

class YOpusDecoder final
{
public:
    YOpusDecoder();
    ~YOpusDecoder();
    YOpusDecoder(const YOpusDecoder &) = delete;
    YOpusDecoder &operator=(const YOpusDecoder &) = delete;

    bool isValid() const { return m_dec != nullptr; }
    // Decodes one packet; an empty packet asks for loss concealment of one
    // frame. False for a packet libopus rejects; the decoder stays usable.
    bool decode(const QByteArray &packet, YAudioFrame *pcm);

private:
    OpusDecoder *m_dec = nullptr;
};
