/*
 * Wraps libvpx's VP8 encoder and decoder. The encoder opens lazily: encode() checks the picture,
 * reopens the codec whenever the size changes, points libvpx at the frame's own I420 bytes and
 * gathers the output packets. The decoder starts a fresh context on every key frame and answers
 * NeedKeyFrame to delta frames until a key frame has decoded. It copies each decoded picture out
 * of libvpx's strided planes into a new YVideoFrame.
 */
#include "YVp8Codec.h"

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include <cstring>

YVp8Encoder::YVp8Encoder()
    : YVp8Encoder(Settings{})
{
}

YVp8Encoder::YVp8Encoder(const Settings &settings)
    : m_settings(settings)
    , m_ctx(std::make_unique<vpx_codec_ctx>())
{
}

YVp8Encoder::~YVp8Encoder()
{
    close();
}

void YVp8Encoder::close()
{
    // Only an initialised context is destroyed. m_open becomes true only after vpx_codec_enc_init
    // succeeds.
    if (m_open)
        vpx_codec_destroy(m_ctx.get());
    m_open = false;
}

bool YVp8Encoder::reopen(int width, int height)
{
    close();
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
        m_error = QStringLiteral("VP8 default configuration unavailable");
        return false;
    }
    cfg.g_w = unsigned(width);
    cfg.g_h = unsigned(height);
    // One tick per frame at the configured rate, matching the pts 0, 1, 2, ... with duration 1
    // that encode() passes.
    cfg.g_timebase.num = 1;
    cfg.g_timebase.den = m_settings.fps;
    cfg.g_threads = 1;
    // No look-ahead, so each encode() call can return its own frame at once.
    cfg.g_lag_in_frames = 0;
    cfg.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
    cfg.rc_end_usage = VPX_CBR;
    cfg.rc_target_bitrate = unsigned(m_settings.bitrateKbps);
    cfg.rc_min_quantizer = 4;
    cfg.rc_max_quantizer = 56;
    cfg.rc_undershoot_pct = 50;
    cfg.rc_overshoot_pct = 50;
    cfg.rc_buf_sz = 1000;
    cfg.rc_buf_initial_sz = 500;
    cfg.rc_buf_optimal_sz = 600;
    cfg.rc_dropframe_thresh = 0;
    cfg.kf_mode = VPX_KF_AUTO;
    cfg.kf_min_dist = 0;
    // Automatic key frames come at most keyFrameIntervalFrames apart (300 at 30 fps is ten
    // seconds), in addition to forced ones.
    cfg.kf_max_dist = unsigned(m_settings.keyFrameIntervalFrames);
    if (vpx_codec_enc_init(m_ctx.get(), vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
        m_error = QStringLiteral("VP8 encoder init failed: %1").arg(QString::fromUtf8(vpx_codec_error(m_ctx.get())));
        return false;
    }
    m_open = true;
    vpx_codec_control(m_ctx.get(), VP8E_SET_CPUUSED, m_settings.cpuUsed);
    vpx_codec_control(m_ctx.get(), VP8E_SET_NOISE_SENSITIVITY, 0);
    vpx_codec_control(m_ctx.get(), VP8E_SET_STATIC_THRESHOLD, 1);
    m_width = width;
    m_height = height;
    m_pts = 0;
    // A reopened encoder starts with a key frame, because a delta frame cannot refer across a size
    // change.
    m_forceKey = true;
    return true;
}

bool YVp8Encoder::encode(const YVideoFrame &frame, YEncodedVideo *out)
{
    // Cleared up front, so on any failure the caller sees no data and no key flag.
    out->data.clear();
    out->keyFrame = false;
    // With even sizes the chroma planes are exactly half the width and height, the tightly packed
    // I420 layout vpx_img_wrap describes with alignment 1.
    if (frame.width <= 0 || frame.height <= 0 || (frame.width % 2) || (frame.height % 2)
        || frame.data.size() < YVideoFrame::byteSize(frame.width, frame.height)) {
        m_error = QStringLiteral("bad picture %1x%2").arg(frame.width).arg(frame.height);
        return false;
    }
    if (!m_open || frame.width != m_width || frame.height != m_height) {
        if (!reopen(frame.width, frame.height))
            return false;
    }
    vpx_image_t image;
    // Points libvpx at the frame's own bytes without copying, so the image is only used within
    // this call.
    vpx_img_wrap(&image, VPX_IMG_FMT_I420, unsigned(frame.width), unsigned(frame.height), 1,
                 const_cast<uint8_t *>(frame.data.data()));
    const vpx_enc_frame_flags_t flags = m_forceKey ? VPX_EFLAG_FORCE_KF : 0;
    if (vpx_codec_encode(m_ctx.get(), &image, m_pts++, 1, flags, VPX_DL_REALTIME) != VPX_CODEC_OK) {
        m_error = QStringLiteral("VP8 encode failed: %1").arg(QString::fromUtf8(vpx_codec_error(m_ctx.get())));
        return false;
    }
    // Cleared only after a successful encode, so a failed call still forces a key frame on the
    // next one.
    m_forceKey = false;
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t *pkt = vpx_codec_get_cx_data(m_ctx.get(), &iter)) {
        if (pkt->kind != VPX_CODEC_CX_FRAME_PKT)
            continue;
        // Frame packets are concatenated, and the key flag is set if any of them is a key frame.
        out->data.append(static_cast<const char *>(pkt->data.frame.buf), int(pkt->data.frame.sz));
        out->keyFrame = out->keyFrame || (pkt->data.frame.flags & VPX_FRAME_IS_KEY);
    }
    return true;
}

YVp8Decoder::YVp8Decoder()
    : m_ctx(std::make_unique<vpx_codec_ctx>())
{
}

YVp8Decoder::~YVp8Decoder()
{
    if (m_open)
        vpx_codec_destroy(m_ctx.get());
}

bool YVp8Decoder::open()
{
    vpx_codec_dec_cfg_t cfg{};
    cfg.threads = 1;
    m_open = vpx_codec_dec_init(m_ctx.get(), vpx_codec_vp8_dx(), &cfg, 0) == VPX_CODEC_OK;
    return m_open;
}

void YVp8Decoder::reset()
{
    if (m_open)
        vpx_codec_destroy(m_ctx.get());
    m_open = false;
    m_haveKey = false;
}

bool YVp8Decoder::isKeyFrame(const QByteArray &packet)
{
    vpx_codec_stream_info_t info{};
    info.sz = sizeof(info);
    // A packet shorter than 10 bytes is reported as not a key frame without asking libvpx.
    if (packet.size() < 10)
        return false;
    return vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), reinterpret_cast<const uint8_t *>(packet.constData()),
                                      unsigned(packet.size()), &info) == VPX_CODEC_OK
        && info.is_kf;
}

YVp8Decoder::Result YVp8Decoder::decode(const QByteArray &packet, std::shared_ptr<YVideoFrame> *picture)
{
    picture->reset();
    if (packet.isEmpty())
        return Result::Corrupt;
    vpx_codec_stream_info_t info{};
    info.sz = sizeof(info);
    const auto *bytes = reinterpret_cast<const uint8_t *>(packet.constData());
    // Peeking reads only the header. A key frame refused below therefore leaves the current
    // decoder and its reference untouched.
    const bool key = packet.size() >= 10
        && vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), bytes, unsigned(packet.size()), &info) == VPX_CODEC_OK
        && info.is_kf;
    if (key) {
        // For example, a key frame announcing 4096x2160 is refused here, before any decoder is
        // created.
        if (info.w == 0 || info.h == 0 || info.w > unsigned(kMaxWidth) || info.h > unsigned(kMaxHeight))
            return Result::Corrupt;
        // A fresh decoder per key frame keeps a size change or earlier damage
        // from leaking into the new picture.
        reset();
        if (!open())
            return Result::Corrupt;
    } else if (!m_haveKey) {
        return Result::NeedKeyFrame;
    }
    if (vpx_codec_decode(m_ctx.get(), bytes, unsigned(packet.size()), nullptr, 0) != VPX_CODEC_OK) {
        // A failed decode drops the reference, so later delta frames return NeedKeyFrame until the
        // next key frame.
        m_haveKey = false;
        return Result::Corrupt;
    }
    // Also set after a successful key frame, which is what lets the following delta frames
    // through.
    m_haveKey = true;
    vpx_codec_iter_t iter = nullptr;
    vpx_image_t *image = vpx_codec_get_frame(m_ctx.get(), &iter);
    if (!image || image->fmt != VPX_IMG_FMT_I420)
        return Result::Corrupt;
    const int w = int(image->d_w), h = int(image->d_h);
    auto frame = YVideoFrame::create(w, h);
    // Copies dstStride bytes per row, the visible width, and skips the padding libvpx leaves in
    // srcStride.
    auto copyPlane = [](uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int rows) {
        for (int r = 0; r < rows; ++r)
            std::memcpy(dst + size_t(r) * size_t(dstStride), src + size_t(r) * size_t(srcStride), size_t(dstStride));
    };
    copyPlane(frame->yPlane(), w, image->planes[VPX_PLANE_Y], image->stride[VPX_PLANE_Y], h);
    // Chroma is rounded up: a picture 641 pixels wide copies 321 bytes per chroma row.
    copyPlane(frame->uPlane(), frame->chromaWidth(), image->planes[VPX_PLANE_U], image->stride[VPX_PLANE_U],
              frame->chromaHeight());
    copyPlane(frame->vPlane(), frame->chromaWidth(), image->planes[VPX_PLANE_V], image->stride[VPX_PLANE_V],
              frame->chromaHeight());
    *picture = std::move(frame);
    return Result::Picture;
}
