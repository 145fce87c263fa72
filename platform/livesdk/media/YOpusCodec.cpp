/*
 * Wraps libopus for the SDK's audio. yApplyGain scales a frame by a 0..100 volume, the encoder
 * turns one full frame into one packet, and the decoder turns a packet, or a lost one, back into
 * samples. Each codec object owns its libopus state, which is left null when creation fails.
 */
#include "YOpusCodec.h"

#include <opus/opus.h>

#include <algorithm>

void yApplyGain(YAudioFrame &frame, int volume)
{
    // At volume 100 the samples are left as they are. Lower values scale with integer division
    // that truncates toward zero: 1000 at volume 50 becomes 500, and -3 becomes -1.
    volume = std::clamp(volume, 0, 100);
    if (volume == 100)
        return;
    for (auto &s : frame)
        s = int16_t(int(s) * volume / 100);
}

YOpusEncoder::YOpusEncoder(int bitrate)
{
    int err = OPUS_OK;
    m_enc = opus_encoder_create(YAudioFormat::kSampleRate, YAudioFormat::kChannels, OPUS_APPLICATION_AUDIO, &err);
    // On failure m_enc stays null, so isValid() is false and every later encode() returns false.
    if (err != OPUS_OK || !m_enc) {
        m_error = QString::fromUtf8(opus_strerror(err));
        m_enc = nullptr;
        return;
    }
    opus_encoder_ctl(m_enc, OPUS_SET_BITRATE(bitrate));
    opus_encoder_ctl(m_enc, OPUS_SET_COMPLEXITY(5));
}

YOpusEncoder::~YOpusEncoder()
{
    if (m_enc)
        opus_encoder_destroy(m_enc);
}

bool YOpusEncoder::encode(const YAudioFrame &frame, QByteArray *packet)
{
    packet->clear();
    if (!m_enc) {
        return false;
    }
    if (int(frame.size()) != YAudioFormat::kFrameSamples) {
        m_error = QStringLiteral("audio frame of %1 samples").arg(frame.size());
        return false;
    }
    unsigned char buffer[1500];
    const opus_int32 n = opus_encode(m_enc, frame.data(), YAudioFormat::kFrameSamples, buffer, sizeof(buffer));
    if (n < 0) {
        m_error = QString::fromUtf8(opus_strerror(n));
        return false;
    }
    packet->append(reinterpret_cast<const char *>(buffer), n);
    return true;
}

YOpusDecoder::YOpusDecoder()
{
    int err = OPUS_OK;
    m_dec = opus_decoder_create(YAudioFormat::kSampleRate, YAudioFormat::kChannels, &err);
    if (err != OPUS_OK)
        m_dec = nullptr;
}

YOpusDecoder::~YOpusDecoder()
{
    if (m_dec)
        opus_decoder_destroy(m_dec);
}

bool YOpusDecoder::decode(const QByteArray &packet, YAudioFrame *pcm)
{
    pcm->clear();
    if (!m_dec)
        return false;
    // Up to 120 ms: the longest packet Opus can carry.
    YAudioFrame buffer(size_t(YAudioFormat::kSampleRate / 1000 * 120));
    const auto *data = packet.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(packet.constData());
    // Loss concealment (null data) must ask for exactly one frame. A real packet may hold up to
    // 120 ms, so the whole buffer is offered and n gives the decoded length.
    const int frameSize = packet.isEmpty() ? YAudioFormat::kFrameSamples : int(buffer.size());
    const int n = opus_decode(m_dec, data, packet.size(), buffer.data(), frameSize, 0);
    if (n < 0)
        return false;
    buffer.resize(size_t(n));
    *pcm = std::move(buffer);
    return true;
}
