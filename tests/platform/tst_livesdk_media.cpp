// Media between SDK objects through an in-process live relay: the test
// pattern and the test tone of one member reach the others.

#include "support/LiveSdkProbe.h"

#include "YGoertzel.h"
#include "YLiveMedia.h"
#include "YLiveRelay.h"
#include "YTestPattern.h"
#include "YTestWaits.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

namespace {

// What one member's video callbacks saw, per callback.
struct VideoProbe
{
    // Mutable so the const readers count() and lastFrame() can lock it; onFrame writes from the
    // SDK's thread while the test reads from the main thread.
    mutable QMutex mutex;
    QHash<QString, int> counts; // identifier -> frames
    QSet<int> sourceTypes;
    std::shared_ptr<YVideoFrame> last;
    QString lastId;

    // Static with a void* payload so it can be handed to the SDK as a plain callback, with the
    // probe as data; each frame is copied into a fresh YVideoFrame so nothing points into the
    // SDK's buffer after the call.
    static void onFrame(const ilive::LiveVideoFrame *frame, void *data)
    {
        auto *probe = static_cast<VideoProbe *>(data);
        auto copy = YVideoFrame::create(int(frame->desc.width), int(frame->desc.height));
        // Pixels are copied only for I420 frames holding at least as many bytes as the copy; any
        // other frame is still counted and timestamped, with the copy left as create() made it.
        if (frame->desc.colorFormat == ilive::COLOR_FORMAT_I420 && frame->dataSize >= copy->data.size())
            std::copy(frame->data, frame->data + copy->data.size(), copy->data.begin());
        // Scaled by 1000 into microseconds, e.g. 1234 becomes 1234000, so captureTimeUs can be set
        // against yMediaClockUs() in the stall test.
        copy->captureTimeUs = qint64(frame->timeStamp) * 1000;
        // The copy is made before locking, so the lock covers only the bookkeeping.
        QMutexLocker lock(&probe->mutex);
        probe->counts[QString::fromUtf8(frame->identifier.c_str())] += 1;
        probe->sourceTypes.insert(int(frame->srcType));
        probe->last = copy;
        probe->lastId = QString::fromUtf8(frame->identifier.c_str());
    }
    int count(const QString &id) const
    {
        QMutexLocker lock(&mutex);
        // value() gives 0 for an identifier never seen, which the tests compare against for
        // members that must receive nothing.
        return counts.value(id);
    }
    std::shared_ptr<YVideoFrame> lastFrame() const
    {
        QMutexLocker lock(&mutex);
        // Null until the first frame; callers dereference it only after a wait has already seen
        // frames.
        return last;
    }
};

// Decoded sound per speaker, as the player would get it.
struct AudioProbe
{
    QMutex mutex;
    QHash<QString, YAudioFrame> samples;

    // Appends each decoded chunk to that speaker's running buffer, which keeps growing for the
    // life of the client.
    void tap(const QString &speaker, const YAudioFrame &pcm)
    {
        QMutexLocker lock(&mutex);
        YAudioFrame &all = samples[speaker];
        all.insert(all.end(), pcm.begin(), pcm.end());
    }
    YAudioFrame tail(const QString &speaker, size_t n)
    {
        QMutexLocker lock(&mutex);
        // operator[] creates an empty buffer for an unheard speaker, so tail() then returns an
        // empty frame; the check on "1002" relies on that.
        const YAudioFrame &all = samples[speaker];
        // Clamped so asking for more than is held returns everything, e.g. 9600 asked with 3000
        // held gives 3000; 1u << 30 is used as "the whole buffer".
        n = std::min(n, all.size());
        return YAudioFrame(all.end() - std::ptrdiff_t(n), all.end());
    }
};

// Callback 1 feeds preview, callback 2 feeds remote and the media layer's audio tap feeds audio;
// patternArrivesDecoded shows callback 1 gets the member's own camera and callback 2 others'
// pictures.
struct MediaClient : LiveSdkClient
{
    explicit MediaClient(const QUrl &relay)
        : LiveSdkClient(relay)
    {
        sdk->setVideoCallback1(&VideoProbe::onFrame, &preview);
        sdk->setVideoCallback2(&VideoProbe::onFrame, &remote);
        // The tap captures this, so the probes must outlive every call from the SDK.
        sdk->runMedia([this](YLiveMedia *media) {
            media->setAudioTap([this](const QString &speaker, const YAudioFrame &pcm) { audio.tap(speaker, pcm); });
            return 0;
        });
    }
    // The SDK calls into the probes from its thread: it goes first.
    ~MediaClient() { sdk.reset(); }

    // The lambda fills out by reference; stats() returns whatever out holds once runMedia returns.
    YLiveMediaStats stats()
    {
        YLiveMediaStats out;
        sdk->runMedia([&out](YLiveMedia *media) {
            out = media->stats();
            return 0;
        });
        return out;
    }

    VideoProbe preview;
    VideoProbe remote;
    AudioProbe audio;
};

// Device names given to openCamera and openMic for the test-pattern camera and test-tone
// microphone.
const char *const kTestCamera = "yanto-test-pattern";
const char *const kTestMic = "yanto-test-tone";

} // namespace

// init() builds a fresh relay for each test and cleanup() drops it; clients reach it through
// relayUrl().
class TestLiveSdkMedia : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<YLiveRelay> m_relay;
    // Keys of the form "user/room" that the relay's hasEnteredRoom hook looks up; join() adds one
    // before createRoom.
    QSet<QString> m_entered;

    // The port is read from the started relay because init() asks for port 0 and lets the system
    // choose.
    QUrl relayUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_relay->port())); }
    // The only signature the relay's hook accepts: "1001" must sign in with "sig-1001".
    static QString sigOf(const QString &userId) { return QStringLiteral("sig-") + userId; }

    void join(LiveSdkClient &client, const QString &userId, const char *role, const QString &roomId = "5001")
    {
        // Recorded before createRoom so the relay's hasEnteredRoom check already passes while the
        // room request is handled.
        m_entered.insert(userId + '/' + roomId);
        client.login(userId, sigOf(userId));
        QTRY_VERIFY(client.probe.has("login:ok"));
        client.createRoom(roomId, role);
        QTRY_VERIFY(client.probe.has("room:ok"));
        // Drains the login and room events so later checks see only what follows.
        client.probe.takeEvents();
    }

    // Buffers under 4800 samples score 0.0, so a short or empty tail can never pass a "> 0.8"
    // check.
    static double toneShare(const YAudioFrame &s)
    {
        return s.size() < 4800 ? 0.0 : yToneShare(s.data(), s.size(), 440.0, YAudioFormat::kSampleRate);
    }

private slots:
    void init()
    {
        m_entered.clear();
        YLiveRelayHooks hooks;
        hooks.verifySignature = [](const QString &userId, const QString &sig) { return sig == sigOf(userId); };
        // Captures this so the hook reads m_entered as it stands at each call, including entries
        // added mid-test.
        hooks.hasEnteredRoom = [this](const QString &u, const QString &r) { return m_entered.contains(u + '/' + r); };
        m_relay = std::make_unique<YLiveRelay>(hooks);
        YLiveRelayConfig config;
        config.port = 0;
        config.socketBudgetBytes = 32 * 1024;
        // The stall test's bound of 128 * 1024 + 64 * 1024 is this backlog plus room for one
        // frame.
        config.mediaBacklogBytes = 128 * 1024;
        QString error;
        QVERIFY2(m_relay->start(config, &error), qPrintable(error));
    }
    void cleanup() { m_relay.reset(); }

    void patternArrivesDecoded()
    {
        MediaClient a(relayUrl()), b(relayUrl());
        join(a, "1001", "LivePcAnchor");
        join(b, "1002", "livePcUser");
        QCOMPARE(a.sdk->openCamera(kTestCamera), int(ilive::NO_ERR));
        QTRY_VERIFY(b.remote.count("1001") >= 10);
        // Preview at A with A's own id, pictures at B with A's id, camera source.
        QVERIFY(a.preview.count("1001") >= 10);
        // A's remote callback receives none of A's own frames.
        QCOMPARE(a.remote.count("1001"), 0);
        QCOMPARE(b.preview.counts.size(), 0);
        QCOMPARE(b.remote.sourceTypes, QSet<int>{ilive::VIDEO_SRC_CAMERA});

        const auto frame = b.remote.lastFrame();
        QCOMPARE(frame->width, 640);
        QCOMPARE(frame->height, 360);
        const QImage image = yFrameToImage(*frame);
        // Eight bars 80 pixels wide span the 640-pixel width; each is sampled at its centre, e.g.
        // bar 3 at x = 280, on row 120.
        for (int i = 0; i < 8; ++i) {
            const auto &bar = YTestPattern::kBars[size_t(i)];
            const QRgb px = image.pixel(i * 80 + 40, 120);
            // Sum of per-channel differences; under 40 leaves room for coding and colour
            // conversion.
            const int distance = std::abs(qRed(px) - bar.r) + std::abs(qGreen(px) - bar.g) + std::abs(qBlue(px) - bar.b);
            // The pixel is printed as eight hex digits.
            QVERIFY2(distance < 40, qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(px, 8, 16)));
        }
        // The camera's events reached B.
        QVERIFY(b.probe.takeStatuses().contains(qMakePair(3, QStringList{"1001"})));
        // Some of each second's frames are sent; each is well under the 1.5 Mbit/s budget.
        const YLiveMediaStats stats = a.stats();
        // At least 10 frames also keeps the division below from dividing by zero.
        QVERIFY(stats.videoFramesSent >= 10);
        // 1500000 / 8 / 30 * 4 = 25000 bytes: each frame may average four times a 30-frame/s share
        // of 1.5 Mbit/s.
        QVERIFY(stats.videoBytesSent / stats.videoFramesSent < 1500000 / 8 / 30 * 4);
    }

    // The second frame format: packed RGBA, same picture.
    void rgbaFramesCarryThePicture()
    {
        // Declared before the client: the SDK calls into it from its thread until the
        // client is gone.
        struct Rgba
        {
            QMutex mutex;
            QImage last;
        } seen;
        MediaClient a(relayUrl());
        // Set before the camera opens, so the callback gets RGBA from the first frame.
        a.sdk->setVideoFormat(ilive::COLOR_FORMAT_RGBA);
        a.sdk->setVideoCallback1(
            [](const ilive::LiveVideoFrame *frame, void *data) {
                auto *out = static_cast<Rgba *>(data);
                const int w = int(frame->desc.width), h = int(frame->desc.height);
                // Anything but RGBA of exactly w * h * 4 bytes is skipped, e.g. 640 * 360 * 4 =
                // 921600.
                if (frame->desc.colorFormat != ilive::COLOR_FORMAT_RGBA || frame->dataSize != uint32_t(w * h * 4))
                    return;
                QMutexLocker lock(&out->mutex);
                // A QImage built on foreign data does not own it, so copy() is taken while the
                // SDK's buffer is still valid.
                out->last = QImage(frame->data, w, h, w * 4, QImage::Format_RGBA8888).copy();
            },
            &seen);
        QCOMPARE(a.sdk->openCamera(kTestCamera), int(ilive::NO_ERR));
        // The lambda is called on every retry, so each check takes the lock afresh.
        QTRY_VERIFY([&seen] {
            QMutexLocker lock(&seen.mutex);
            return !seen.last.isNull();
        }());
        a.sdk->closeCamera();
        QMutexLocker lock(&seen.mutex);
        QCOMPARE(seen.last.size(), QSize(640, 360));
        // x = 120 falls in 80..159, the second of the 80-pixel bars.
        const QColor yellow = seen.last.pixelColor(120, 120); // second bar
        QVERIFY2(std::abs(yellow.red() - 191) + std::abs(yellow.green() - 191) + yellow.blue() < 30,
                 qPrintable(yellow.name()));
    }

    void lateJoinerSeesPictureWithinASecond()
    {
        MediaClient a(relayUrl()), c(relayUrl());
        join(a, "1001", "LivePcAnchor");
        QCOMPARE(a.sdk->openCamera(kTestCamera), int(ilive::NO_ERR));
        // Waits long enough that C can only see pictures from a later key frame.
        QTest::qWait(1500); // the first key frame is long gone
        // Added by hand instead of calling join() so the clock below starts just before
        // createRoom, not before login.
        m_entered.insert(QStringLiteral("1003/5001"));
        c.login("1003", sigOf("1003"));
        QTRY_VERIFY(c.probe.has("login:ok"));
        QElapsedTimer clock;
        clock.start();
        c.createRoom("5001", "livePcUser");
        QTRY_VERIFY_WITH_TIMEOUT(c.remote.count("1001") > 0, 3000);
        // The wait above may run up to 3000 ms, but the first picture must arrive within 1000 ms.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    void stalledReceiverStaysBoundedAndRecovers()
    {
        MediaClient a(relayUrl()), b(relayUrl());
        join(a, "1001", "LivePcAnchor");
        join(b, "1002", "livePcUser");
        QCOMPARE(a.sdk->openCamera(kTestCamera), int(ilive::NO_ERR));
        QCOMPARE(a.sdk->openMic(kTestMic), int(ilive::NO_ERR));
        QTRY_VERIFY(b.remote.count("1001") > 5);

        QVERIFY(m_relay->setDeliveryPaused("1002", true));
        qint64 most = 0;
        // Samples the backlog every 100 ms for two seconds and keeps the largest value.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(100);
            most = std::max(most, m_relay->pendingBytes("1002"));
        }
        // Two seconds of video and sound would be far more; what waits stays
        // near the backlog limit (one frame may cross it).
        QVERIFY2(most < 128 * 1024 + 64 * 1024, qPrintable(QString::number(most)));

        // Caught up, B gets a fresh key frame and shows live pictures again:
        // what it shows was captured moments ago. (Takes well under a second
        // on an idle machine; the bound leaves room for sanitizer builds.)
        QVERIFY(m_relay->setDeliveryPaused("1002", false));
        // The last picture's capture time must be within 300000 µs of the media clock; the frame
        // is non-null because frames were seen before the pause.
        QTRY_VERIFY_WITH_TIMEOUT(yMediaClockUs() - b.remote.lastFrame()->captureTimeUs < 300 * 1000, 3000);
    }

    void roleChangeStopsTheStream()
    {
        MediaClient a(relayUrl()), b(relayUrl());
        join(a, "1001", "LivePcAnchor");
        join(b, "1002", "livePcUser");
        QCOMPARE(a.sdk->openCamera(kTestCamera), int(ilive::NO_ERR));
        QTRY_VERIFY(b.remote.count("1001") > 5);
        // Clears older statuses so the search below sees only what the role change causes.
        b.probe.takeStatuses();

        a.changeRole("livePcUser");
        QTRY_VERIFY(a.probe.has("role:ok"));
        QList<QPair<int, QStringList>> seen;
        // takeStatuses drains, so each retry appends to seen; the comma expression then checks for
        // status 4 with "1001".
        QTRY_VERIFY((seen += b.probe.takeStatuses(), seen.contains(qMakePair(4, QStringList{"1001"}))));
        QVERIFY(yStopsChanging([&b] { return b.remote.count("1001"); })); // frames already under way
        const int atB = b.remote.count("1001");
        const int preview = a.preview.count("1001");
        // Over 500 ms B must gain nothing while A's preview gains more than five frames.
        QTest::qWait(500);
        QCOMPARE(b.remote.count("1001"), atB);
        QVERIFY(a.preview.count("1001") > preview + 5); // the preview goes on

        // Back on the anchor role, the stream resumes with a key frame.
        a.changeRole("LivePcAnchor");
        QTRY_VERIFY(b.remote.count("1001") > atB + 5);
    }

    void stoppedPublisherLosesItsDecoder()
    {
        MediaClient a(relayUrl()), b(relayUrl());
        join(a, "1001", "LivePcAnchor");
        join(b, "1002", "livePcUser");
        b.sdk->runMedia([](YLiveMedia *media) {
            // Makes an idle decoder go after 300 ms, so closing the camera shows within the QTRY
            // wait.
            media->setIdleDecoderUs(300 * 1000);
            return 0;
        });
        // The viewer's own preview keeps its media clock going.
        QCOMPARE(b.sdk->openCamera(kTestCamera), int(ilive::NO_ERR));
        QCOMPARE(a.sdk->openCamera(kTestCamera), int(ilive::NO_ERR));
        QTRY_VERIFY(b.remote.count("1001") > 5);
        // One decoder for "1001"'s stream; B's own camera uses none.
        QCOMPARE(b.stats().videoDecoders, 1);

        a.sdk->closeCamera();
        QTRY_COMPARE(b.stats().videoDecoders, 0);

        // Back on camera: a fresh decoder starts from a key frame.
        const int before = b.remote.count("1001");
        QCOMPARE(a.sdk->openCamera(kTestCamera), int(ilive::NO_ERR));
        QTRY_VERIFY(b.remote.count("1001") > before + 5);
        QCOMPARE(b.stats().videoDecoders, 1);
    }

    void toneIsHeardAndSilencedByVolume()
    {
        MediaClient a(relayUrl()), b(relayUrl());
        join(a, "1001", "LivePcAnchor");
        join(b, "1002", "livePcUser");
        QCOMPARE(a.sdk->openMic(kTestMic), int(ilive::NO_ERR));
        QTRY_VERIFY(toneShare(b.audio.tail("1001", 9600)) > 0.8);
        // A member who may not publish is not heard.
        QCOMPARE(b.sdk->openMic(kTestMic), int(ilive::NO_ERR));
        QTest::qWait(300);
        // Nothing from "1002" was ever tapped, so tail() returns the empty buffer made on lookup.
        QCOMPARE(a.audio.tail("1002", 1).size(), size_t(0));

        QCOMPARE(a.sdk->setMicVolume(0), int(ilive::NO_ERR));
        // Volume 0 must bring the last 4800 samples' RMS under 30.
        QTRY_VERIFY(yRms(b.audio.tail("1001", 4800).data(), 4800) < 30);
        QCOMPARE(a.sdk->setMicVolume(50), int(ilive::NO_ERR));
        QTRY_VERIFY(toneShare(b.audio.tail("1001", 9600)) > 0.8);
        const YAudioFrame half = b.audio.tail("1001", 9600);
        const double rms = yRms(half.data(), half.size());
        // Amplitude 0.3 at half volume: about 0.15 * 32767 / sqrt(2).
        QVERIFY2(rms > 2500 && rms < 4500, qPrintable(QString::number(rms)));

        a.sdk->closeMic();
        // Waits for in-flight audio to drain before taking the count.
        QVERIFY(yStopsChanging([&b] { return b.audio.tail("1001", 1u << 30).size(); }));
        const size_t heard = b.audio.tail("1001", 1u << 30).size();
        QTest::qWait(300);
        QCOMPARE(b.audio.tail("1001", 1u << 30).size(), heard);
    }

    void devicesAbsentFailCleanly()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        // Points the sound library at a socket that does not exist, so no sound server is found.
        qputenv("PULSE_SERVER", "unix:/nonexistent/yanto-no-sound-server");
        LiveSdkClient bare(relayUrl(), false);
        ilive::DeviceList list;
        QCOMPARE(bare.sdk->getCameraList(list), int(ilive::NO_ERR));
        QCOMPARE(list.size(), size_t(0));
        QCOMPARE(bare.sdk->getMicList(list), int(ilive::NO_ERR));
        QCOMPARE(list.size(), size_t(0));
        QVERIFY(bare.sdk->openCamera("/dev/video0") != ilive::NO_ERR);
        QVERIFY(bare.sdk->openMic("default") != ilive::NO_ERR);
        // System voice input reports ERR_DEVICE, while closing it without an open still reports
        // NO_ERR.
        QCOMPARE(bare.sdk->openSystemVoiceInput(""), int(ilive::ERR_DEVICE));
        QCOMPARE(bare.sdk->closeSystemVoiceInput(), int(ilive::NO_ERR));
        // Restores the earlier value for any tests run after this one.
        qputenv("PULSE_SERVER", saved);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestLiveSdkMedia)
#include "tst_livesdk_media.moc"
