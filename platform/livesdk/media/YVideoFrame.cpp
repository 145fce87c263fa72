/*
 * Converts between I420 frames and RGB pictures. create() builds zero-filled frames, RGB goes
 * through QImage in RGB32, and packed RGBA takes the same QImage path in both directions. Every
 * pixel passes through the integer BT.601 helpers yRgbToYuv and yYuvToRgb, and each 2x2 block of
 * pixels shares one chroma sample.
 */
#include "YVideoFrame.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>

#include <algorithm>
#include <chrono>

namespace {
inline uint8_t clamp8(int v)
{
    // Pulls results of the fixed-point formulas back into a byte, since offsets and negative
    // weights can push them below 0 or above 255.
    return uint8_t(std::clamp(v, 0, 255));
}
} // namespace

std::shared_ptr<YVideoFrame> YVideoFrame::create(int w, int h)
{
    auto frame = std::make_shared<YVideoFrame>();
    frame->width = w;
    frame->height = h;
    // Sized for Y plus both rounded-up chroma planes: 5x3 needs 15 + 2*3*2 = 27 bytes.
    frame->data.assign(byteSize(w, h), 0);
    return frame;
}

qint64 yMediaClockUs()
{
    using namespace std::chrono;
    // The steady clock never jumps with wall-clock changes, but its epoch is arbitrary, so only
    // differences between readings mean anything.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Weights are scaled by 256: +128 rounds and >>8 divides. Black gives Y 16 with U and V at 128.
// White gives (220*255+128)>>8 = 219, plus 16 = 235.
void yRgbToYuv(int r, int g, int b, uint8_t *y, uint8_t *u, uint8_t *v)
{
    *y = clamp8(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    *u = clamp8(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    *v = clamp8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

void yYuvToRgb(int y, int u, int v, int *r, int *g, int *b)
{
    // Y 235 gives c = 219 and (298*219+128)>>8 = 255, while Y 16 gives 0, so the limited range
    // maps back to full range.
    const int c = y - 16, d = u - 128, e = v - 128;
    *r = clamp8((298 * c + 409 * e + 128) >> 8);
    *g = clamp8((298 * c - 100 * d - 208 * e + 128) >> 8);
    *b = clamp8((298 * c + 516 * d + 128) >> 8);
}

QImage yFrameToImage(const YVideoFrame &frame)
{
    // An empty or short buffer yields a null QImage, which is what makes yFrameToRgba return an
    // empty vector.
    if (frame.width <= 0 || frame.height <= 0
        || frame.data.size() < YVideoFrame::byteSize(frame.width, frame.height))
        return {};
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    const int cw = frame.chromaWidth();
    for (int row = 0; row < frame.height; ++row) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        const uint8_t *ys = frame.yPlane() + size_t(row) * size_t(frame.width);
        // Rows 2k and 2k+1 share chroma row k, and columns share col/2. With odd sizes, the last
        // row or column still lands inside the rounded-up chroma plane.
        const uint8_t *us = frame.uPlane() + size_t(row / 2) * size_t(cw);
        const uint8_t *vs = frame.vPlane() + size_t(row / 2) * size_t(cw);
        for (int col = 0; col < frame.width; ++col) {
            int r, g, b;
            yYuvToRgb(ys[col], us[col / 2], vs[col / 2], &r, &g, &b);
            out[col] = qRgb(r, g, b);
        }
    }
    return image;
}

std::vector<uint8_t> yFrameToRgba(const YVideoFrame &frame)
{
    const QImage image = yFrameToImage(frame);
    if (image.isNull())
        return {};
    std::vector<uint8_t> out(size_t(frame.width) * size_t(frame.height) * 4);
    size_t k = 0;
    for (int row = 0; row < image.height(); ++row) {
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        for (int col = 0; col < image.width(); ++col) {
            out[k++] = uint8_t(qRed(in[col]));
            out[k++] = uint8_t(qGreen(in[col]));
            out[k++] = uint8_t(qBlue(in[col]));
            out[k++] = 255;
        }
    }
    return out;
}

std::shared_ptr<YVideoFrame> yFrameFromRgba(const uint8_t *data, size_t size, int width, int height)
{
    if (!data || width <= 0 || height <= 0 || size < size_t(width) * size_t(height) * 4)
        return nullptr;
    // The QImage wraps the caller's bytes without copying. captureTimeUs stays zero here.
    const QImage image(data, width, height, width * 4, QImage::Format_RGBA8888);
    return yFrameFromImage(image);
}

std::shared_ptr<YVideoFrame> yFrameFromImage(const QImage &source)
{
    if (source.isNull())
        return nullptr;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    auto frame = YVideoFrame::create(image.width(), image.height());
    const int cw = frame->chromaWidth();
    for (int row = 0; row < image.height(); ++row) {
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        uint8_t *ys = frame->yPlane() + size_t(row) * size_t(frame->width);
        for (int col = 0; col < image.width(); ++col) {
            uint8_t y, u, v;
            yRgbToYuv(qRed(in[col]), qGreen(in[col]), qBlue(in[col]), &y, &u, &v);
            ys[col] = y;
            // Chroma from the top-left pixel of each 2x2 block is enough for video.
            if ((row % 2) == 0 && (col % 2) == 0) {
                frame->uPlane()[size_t(row / 2) * size_t(cw) + size_t(col / 2)] = u;
                frame->vPlane()[size_t(row / 2) * size_t(cw) + size_t(col / 2)] = v;
            }
        }
    }
    return frame;
}
