#pragma once

#include <QtCore/QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;

// One picture in I420 (Y plane, then quarter-size U and V planes, no padding).
// Frames travel between threads as shared pointers to const, so nobody copies
// or changes a frame once it has left its producer.
struct YVideoFrame final
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;
    // Capture time on the monotonic clock (microseconds), carried end to end so
    // receivers can measure latency on one machine.
    qint64 captureTimeUs = 0;

    static std::shared_ptr<YVideoFrame> create(int w, int h);

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    uint8_t *yPlane() { return data.data(); }
    uint8_t *uPlane() { return data.data() + size_t(width) * size_t(height); }
    uint8_t *vPlane() { return uPlane() + size_t(chromaWidth()) * size_t(chromaHeight()); }
    const uint8_t *yPlane() const { return data.data(); }
    const uint8_t *uPlane() const { return data.data() + size_t(width) * size_t(height); }
    const uint8_t *vPlane() const { return uPlane() + size_t(chromaWidth()) * size_t(chromaHeight()); }

    static size_t byteSize(int w, int h)
    {
        return size_t(w) * size_t(h) + 2 * size_t((w + 1) / 2) * size_t((h + 1) / 2);
    }
};

using YVideoFramePtr = std::shared_ptr<const YVideoFrame>;

// Monotonic clock shared by capture and receivers (microseconds).
qint64 yMediaClockUs();

// BT.601 limited-range conversions.
QImage yFrameToImage(const YVideoFrame &frame);                    // RGB32
std::shared_ptr<YVideoFrame> yFrameFromImage(const QImage &image); // any format; odd sizes kept
// Packed RGBA (R, G, B, A byte order, A opaque), the SDK's second frame format.
std::vector<uint8_t> yFrameToRgba(const YVideoFrame &frame);
// The reverse; null when the buffer is shorter than the picture.
std::shared_ptr<YVideoFrame> yFrameFromRgba(const uint8_t *data, size_t size, int width, int height);
void yRgbToYuv(int r, int g, int b, uint8_t *y, uint8_t *u, uint8_t *v);
void yYuvToRgb(int y, int u, int v, int *r, int *g, int *b);
