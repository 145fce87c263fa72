/*
 * Checks the VP8 video path, the rendered test pattern, the Opus audio path, gain and the audio
 * mixer with Qt Test. encodePattern renders consecutive pattern frames through one encoder, so the
 * first packet is a key frame and later ones can be inter frames. colourDistance scores decoded
 * pixels against the pattern's bar colours. A decoder keeps state between decode calls, so packets
 * are fed in encoding order, and a decoder that missed the key frame has to wait for the next one.
 * Slots share no objects.
 */
#include "YAudioMixer.h"
#include "YGoertzel.h"
#include "YOpusCodec.h"
#include "YTestPattern.h"
#include "YVp8Codec.h"

#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <random>

namespace {

// Encodes `count` pattern frames and returns the packets.
std::vector<YEncodedVideo> encodePattern(YVp8Encoder &encoder, int count, int w = 640, int h = 360)
{
    // On any encode failure an empty vector is returned rather than the packets so far, so a
    // caller's size check fails instead of silently testing fewer frames.
    std::vector<YEncodedVideo> out;
    for (int i = 0; i < count; ++i) {
        // The arguments are width, height, label, frame index and a clock in milliseconds; i * 33
        // ms advances the clock at about 30 frames per second.
        auto frame = YTestPattern::render(w, h, QStringLiteral("10086"), i, i * 33);
        YEncodedVideo packet;
        if (!encoder.encode(*frame, &packet))
            return {};
        out.push_back(packet);
    }
    return out;
}

// Sum of absolute channel differences, e.g. a pixel (250, 10, 10) against bar (255, 0, 0) scores 5
// + 10 + 10 = 25.
int colourDistance(QRgb a, int r, int g, int b)
{
    return std::abs(qRed(a) - r) + std::abs(qGreen(a) - g) + std::abs(qBlue(a) - b);
}

} // namespace

class TestMediaCodecs : public QObject
{
    Q_OBJECT

private slots:
    void patternSurvivesVp8RoundTrip()
    {
        YVp8Encoder encoder;
        YVp8Decoder decoder;
        // All 30 frames go through one encoder, so only the first packet is required to be a key
        // frame.
        const auto packets = encodePattern(encoder, 30);
        QCOMPARE(int(packets.size()), 30);
        QVERIFY(packets.front().keyFrame);
        std::shared_ptr<YVideoFrame> picture;
        // Each packet must yield a picture; picture ends up holding the last decoded frame.
        for (const auto &p : packets)
            QCOMPARE(decoder.decode(p.data, &picture), YVp8Decoder::Result::Picture);
        QCOMPARE(picture->width, 640);
        QCOMPARE(picture->height, 360);
        const QImage image = yFrameToImage(*picture);
        // Middle of each bar, half way down the bars.
        for (int i = 0; i < 8; ++i) {
            const auto &bar = YTestPattern::kBars[size_t(i)];
            // The eight bars split 640 pixels into 80-pixel columns, so x = i * 80 + 40 is the
            // centre column, e.g. bar 3 is sampled at x = 280.
            const QRgb px = image.pixel(i * 640 / 8 + 40, YTestPattern::barsHeight(360) / 2);
            // A limit of 40 leaves room for lossy compression error while still telling
            // neighbouring bars apart.
            QVERIFY2(colourDistance(px, bar.r, bar.g, bar.b) < 40,
                     qPrintable(QStringLiteral("bar %1 is %2").arg(i).arg(px, 8, 16)));
        }
        // The strip under the bars is dark.
        QVERIFY(qGray(image.pixel(320, 350)) < 40);
    }

    void decoderWaitsForKeyFrame()
    {
        YVp8Encoder encoder;
        const auto packets = encodePattern(encoder, 5);
        QVERIFY(packets[0].keyFrame);
        QVERIFY(!packets[3].keyFrame);
        YVp8Decoder late;
        std::shared_ptr<YVideoFrame> picture;
        // A fresh decoder given an inter frame (packets[3]) reports NeedKeyFrame and leaves
        // picture null.
        QCOMPARE(late.decode(packets[3].data, &picture), YVp8Decoder::Result::NeedKeyFrame);
        QVERIFY(!picture);

        // A request makes the very next frame a key frame that a fresh decoder shows.
        encoder.requestKeyFrame();
        const auto after = encodePattern(encoder, 2);
        QVERIFY(after[0].keyFrame);
        QVERIFY(!after[1].keyFrame);
        // isKeyFrame reads only the packet bytes and must agree with the encoder's keyFrame flag.
        QVERIFY(YVp8Decoder::isKeyFrame(after[0].data));
        QVERIFY(!YVp8Decoder::isKeyFrame(after[1].data));
        // The late decoder never saw packets[0], so decoding both packets shows it started from
        // after[0].
        QCOMPARE(late.decode(after[0].data, &picture), YVp8Decoder::Result::Picture);
        QCOMPARE(late.decode(after[1].data, &picture), YVp8Decoder::Result::Picture);
    }

    void sizeChangeRestartsWithKeyFrame()
    {
        YVp8Encoder encoder;
        YVp8Decoder decoder;
        std::shared_ptr<YVideoFrame> picture;
        for (const auto &p : encodePattern(encoder, 3))
            QCOMPARE(decoder.decode(p.data, &picture), YVp8Decoder::Result::Picture);
        // Same encoder with a new size and no key-frame request: the first packet at the new size
        // must be a key frame on its own.
        const auto small = encodePattern(encoder, 2, 320, 180);
        QVERIFY(small[0].keyFrame);
        QCOMPARE(decoder.decode(small[0].data, &picture), YVp8Decoder::Result::Picture);
        QCOMPARE(picture->width, 320);
        QCOMPARE(picture->height, 180);
    }

    void encoderRefusesBadPictures()
    {
        YVp8Encoder encoder;
        YEncodedVideo packet;
        YVideoFrame odd;
        // The buffer is sized correctly for 641x360, so the refusal comes from the odd width, not
        // from missing data.
        odd.width = 641;
        odd.height = 360;
        odd.data.assign(YVideoFrame::byteSize(641, 360), 0);
        QVERIFY(!encoder.encode(odd, &packet));
        YVideoFrame shortData;
        shortData.width = 640;
        shortData.height = 360;
        // 100 bytes is far short of byteSize(640, 360).
        shortData.data.assign(100, 0);
        QVERIFY(!encoder.encode(shortData, &packet));
        // A refused picture also leaves a non-empty error text.
        QVERIFY(!encoder.lastError().isEmpty());
    }

    void damagedPacketsAreRejected()
    {
        YVp8Encoder encoder;
        const auto packets = encodePattern(encoder, 3);
        YVp8Decoder decoder;
        std::shared_ptr<YVideoFrame> picture;
        // An empty packet is Corrupt, not NeedKeyFrame.
        QCOMPARE(decoder.decode(QByteArray(), &picture), YVp8Decoder::Result::Corrupt);
        // A key-frame header claiming a huge picture.
        QByteArray huge = packets[0].data;
        // In a VP8 key-frame header bytes 6-7 and 8-9 are little-endian width and height with 14
        // value bits, so 0xff, 0x3f sets each to 16383.
        huge[6] = char(0xff);
        huge[7] = char(0x3f);
        huge[8] = char(0xff);
        huge[9] = char(0x3f);
        QCOMPARE(decoder.decode(huge, &picture), YVp8Decoder::Result::Corrupt);
        // Truncated and randomised key frames never yield a picture of another
        // size and never crash; the decoder recovers with the next good key frame.
        std::mt19937 rng(7);
        for (int i = 0; i < 50; ++i) {
            // Keeps a random prefix of 0 to size-1 bytes of the key frame.
            QByteArray bad = packets[0].data.left(int(rng() % size_t(packets[0].data.size())));
            // Damage starts at byte 10, past the dimensions, and hits every 1st to 50th byte after
            // that.
            for (int k = 10; k < bad.size(); k += 1 + int(rng() % 50))
                bad[k] = char(rng());
            // Damaged data may still decode; a picture that does come out must keep the 640-pixel
            // width.
            if (decoder.decode(bad, &picture) == YVp8Decoder::Result::Picture)
                QCOMPARE(picture->width, 640);
        }
        QCOMPARE(decoder.decode(packets[0].data, &picture), YVp8Decoder::Result::Picture);
        QCOMPARE(picture->width, 640);
    }

    void patternCarriesLabelAndClock()
    {
        auto at = [](const QString &label, qint64 ms) { return YTestPattern::render(640, 360, label, 0, ms); };
        // The text strip: lower third without the moving block.
        auto strip = [](const std::shared_ptr<YVideoFrame> &f) {
            // The strip starts 36 rows below the bars and runs to row 359, taking whole 640-byte
            // rows of the luma plane.
            const int top = YTestPattern::barsHeight(360) + 36;
            return QByteArray(reinterpret_cast<const char *>(f->yPlane() + top * 640), (360 - top) * 640);
        };
        // Identical label and time give identical bytes, while changing only the label or only the
        // clock (by 1000 ms) changes the strip.
        QVERIFY(strip(at(QStringLiteral("10086"), 0)) == strip(at(QStringLiteral("10086"), 0)));
        QVERIFY(strip(at(QStringLiteral("10086"), 0)) != strip(at(QStringLiteral("10087"), 0)));
        QVERIFY(strip(at(QStringLiteral("10086"), 0)) != strip(at(QStringLiteral("10086"), 1000)));
        // The block moves from frame to frame.
        const auto a = YTestPattern::render(640, 360, QString(), 0, 0);
        // Only the frame index differs from a, so the data difference comes from the moving block.
        const auto b = YTestPattern::render(640, 360, QString(), 1, 0);
        QVERIFY(a->data != b->data);
    }

    void opusCarriesTheTone()
    {
        YOpusEncoder encoder;
        YOpusDecoder decoder;
        QVERIFY(encoder.isValid());
        QVERIFY(decoder.isValid());
        YToneGenerator tone(440.0);
        YAudioFrame decoded, all;
        for (int i = 0; i < 25; ++i) {
            QByteArray packet;
            QVERIFY(encoder.encode(tone.next(), &packet));
            // Each Opus packet for one tone frame must be non-empty and under 400 bytes.
            QVERIFY(packet.size() > 0 && packet.size() < 400);
            QVERIFY(decoder.decode(packet, &decoded));
            QCOMPARE(int(decoded.size()), YAudioFormat::kFrameSamples);
            if (i >= 5) // past the codec's start-up
                all.insert(all.end(), decoded.begin(), decoded.end());
        }
        // Over the 20 kept frames at 48000 Hz, 440 Hz must hold more than 0.8 of the signal and
        // 1000 Hz less than 0.05.
        QVERIFY(yToneShare(all.data(), all.size(), 440.0, 48000) > 0.8);
        QVERIFY(yToneShare(all.data(), all.size(), 1000.0, 48000) < 0.05);
        // An RMS above 3000 rules out a near-silent tone that still has the right frequency.
        QVERIFY(yRms(all.data(), all.size()) > 3000);
    }

    void gainScalesAndZeroSilences()
    {
        YToneGenerator tone(440.0);
        YAudioFrame frame = tone.next();
        const double full = yRms(frame.data(), frame.size());
        YAudioFrame half = frame;
        yApplyGain(half, 50);
        // Gain is a percentage: 50 must bring the RMS to half of full, within 2 percent of full.
        QVERIFY(std::abs(yRms(half.data(), half.size()) - full / 2) < full * 0.02);
        YAudioFrame none = frame;
        yApplyGain(none, 0);
        QCOMPARE(yRms(none.data(), none.size()), 0.0);
        YAudioFrame over = frame;
        yApplyGain(over, 250); // clamped to 100
        QVERIFY(over == frame);
    }

    void opusRejectsBadInput()
    {
        YOpusEncoder encoder;
        QByteArray packet;
        // A frame of 100 samples instead of kFrameSamples is refused.
        QVERIFY(!encoder.encode(YAudioFrame(100), &packet));
        YOpusDecoder decoder;
        YAudioFrame pcm;
        // Loss concealment for a missing packet gives one frame.
        QVERIFY(decoder.decode(QByteArray(), &pcm));
        QCOMPARE(int(pcm.size()), YAudioFormat::kFrameSamples);
        // A TOC byte announcing more frames than the packet holds.
        QVERIFY(!decoder.decode(QByteArray("\x03\xff", 2), &pcm));
        // A failed decode leaves pcm empty rather than partly filled.
        QVERIFY(pcm.empty());
    }

    void mixerSumsClampsAndBounds()
    {
        YAudioMixer mixer;
        int16_t out[4];
        // An empty mixer mixes no speakers, returns 0 and still writes silence into every output
        // sample.
        QCOMPARE(mixer.mix(out, 4), 0);
        QVERIFY(std::all_of(out, out + 4, [](int16_t s) { return s == 0; }));

        mixer.push(QStringLiteral("a"), {1000, -1000, 30000, -30000});
        mixer.push(QStringLiteral("b"), {2000, 500, 10000, -10000});
        // Samples are summed then clamped: 1000 + 2000 = 3000, -1000 + 500 = -500, 30000 + 10000 =
        // 40000 becomes 32767, and -40000 becomes -32768.
        QCOMPARE(mixer.mix(out, 4), 2);
        QCOMPARE(out[0], int16_t(3000));
        QCOMPARE(out[1], int16_t(-500));
        QCOMPARE(out[2], int16_t(32767));
        QCOMPARE(out[3], int16_t(-32768));

        // A speaker whose queue ran short contributes what it has, then silence.
        mixer.push(QStringLiteral("a"), {7, 7});
        // Only a has samples left, so one speaker contributes: out[0] and out[1] are 7, the rest
        // zero.
        QCOMPARE(mixer.mix(out, 4), 1);
        QCOMPARE(out[1], int16_t(7));
        QCOMPARE(out[2], int16_t(0));

        // Nobody pulling: the queue keeps only the newest samples.
        for (int i = 0; i < 100; ++i)
            mixer.push(QStringLiteral("c"), YAudioFrame(YAudioFormat::kFrameSamples, int16_t(i)));
        // 100 frames pushed with no mix in between leave exactly kMaxQueuedSamples queued.
        QCOMPARE(mixer.queuedSamples(QStringLiteral("c")), YAudioMixer::kMaxQueuedSamples);
        std::vector<int16_t> first(1);
        mixer.removeSpeaker(QStringLiteral("a"));
        mixer.removeSpeaker(QStringLiteral("b"));
        // With a and b removed only c contributes, so the first mixed sample is c's oldest kept
        // sample.
        mixer.mix(first.data(), 1);
        QCOMPARE(first[0], int16_t(90)); // frames 0..89 were dropped
    }
};

QTEST_GUILESS_MAIN(TestMediaCodecs)
#include "tst_media_codecs.moc"
