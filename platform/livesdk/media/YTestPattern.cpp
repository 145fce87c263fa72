/*
 * Draws synthetic camera frames straight into the YUV planes: eight colour bars across the top,
 * and a dark area below holding a block that bounces side to side. The caller's label appears on
 * the left and an elapsed mm:ss.mmm clock on the right, both in a built-in 5x7 bitmap font.
 * fillRect is the only pixel writer; drawText and render place rectangles through it.
 * YToneGenerator fills audio frames with a sine whose phase carries over between calls.
 */
#include "YTestPattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const std::array<YTestPattern::Bar, 8> YTestPattern::kBars = {{
    {191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
    {191, 0, 191}, {191, 0, 0}, {0, 0, 191}, {0, 0, 0},
}};

namespace {

// 5x7 glyphs, one byte per row, bit 4 is the leftmost column.
struct Glyph
{
    char ch;
    uint8_t rows[7];
};
const Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};
// Unknown characters (other scripts) show as a hollow box.
const uint8_t kUnknown[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

// Letters are upper-cased before lookup. A character with no Latin-1 form becomes 0 and, like any
// character missing from the table, gets the box.
const uint8_t *glyphFor(QChar c)
{
    const char ch = c.toUpper().toLatin1();
    for (const auto &g : kGlyphs)
        if (g.ch == ch && ch != 0)
            return g.rows;
    return kUnknown;
}

void fillRect(YVideoFrame &f, int x0, int y0, int w, int h, uint8_t y, uint8_t u, uint8_t v)
{
    // The rectangle is clipped to the frame on all sides. Each luma pixel also writes the chroma
    // sample it shares with its 2x2 neighbours, so the last write within a block sets that block's
    // colour.
    const int x1 = std::min(f.width, x0 + w), y1 = std::min(f.height, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col) {
            f.yPlane()[size_t(row) * size_t(f.width) + size_t(col)] = y;
            f.uPlane()[size_t(row / 2) * size_t(f.chromaWidth()) + size_t(col / 2)] = u;
            f.vPlane()[size_t(row / 2) * size_t(f.chromaWidth()) + size_t(col / 2)] = v;
        }
}

// Light text drawn on the (dark) strip, `scale` picture pixels per font pixel.
void drawText(YVideoFrame &f, int x, int y, int scale, const QString &text)
{
    for (const QChar c : text) {
        const uint8_t *rows = glyphFor(c);
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                if (rows[gy] & (0x10 >> gx))
                    fillRect(f, x + gx * scale, y + gy * scale, scale, scale, 235, 128, 128);
        // Advances past five glyph columns plus one blank column.
        x += 6 * scale;
    }
}

} // namespace

std::shared_ptr<YVideoFrame> YTestPattern::render(int width, int height, const QString &label,
                                                  qint64 frameIndex, qint64 elapsedMs)
{
    auto frame = YVideoFrame::create(width, height);
    const int barsH = barsHeight(height);
    for (int i = 0; i < 8; ++i) {
        uint8_t y, u, v;
        yRgbToYuv(kBars[size_t(i)].r, kBars[size_t(i)].g, kBars[size_t(i)].b, &y, &u, &v);
        // Bar edges come from i*width/8, so rounding never leaves a gap: width 100 gives edges 0,
        // 12, 25, 37, 50, 62, 75, 87, 100.
        fillRect(*frame, i * width / 8, 0, (i + 1) * width / 8 - i * width / 8, barsH, y, u, v);
    }
    fillRect(*frame, 0, barsH, width, height - barsH, 16, 128, 128);
    // The moving block shows motion at a glance and gives the encoder real work.
    const int block = std::max(2, height / 12) & ~1;
    const int travel = std::max(1, width - block);
    // The block moves 8 pixels per frame and bounces. With width 640 and block 30, travel is 610;
    // frame 100 gives 800 mod 1220 = 800, which is past travel, so x = 1220 - 800 = 420.
    const int pos = int((frameIndex * 8) % (2 * travel));
    const int x = pos < travel ? pos : 2 * travel - pos;
    fillRect(*frame, x, barsH + 2, block, block, 210, 16, 146);

    // Font pixels grow with the picture: 360 lines give scale 3.
    const int scale = std::max(1, height / 120);
    // Wraps every hour, so 83456 ms reads 01:23.456.
    const qint64 ms = elapsedMs % 3600000;
    const QString clock = QStringLiteral("%1:%2.%3")
                              .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                              .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
                              .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    const int textY = barsH + block + 6;
    drawText(*frame, 8, textY, scale, label.left(24));
    // Right-aligned with an 8-pixel margin. The width includes the gap column after the last
    // glyph, so a 9-character clock at scale 3 on a 640-wide frame starts at 640 - 8 - 162 = 470.
    drawText(*frame, width - 8 - 6 * scale * clock.size(), textY, scale, clock);
    return frame;
}

YAudioFrame YToneGenerator::next()
{
    YAudioFrame frame(YAudioFormat::kFrameSamples);
    // If kSampleRate is 48000, a 440 Hz tone steps about 0.0576 radians per sample.
    const double step = 2.0 * M_PI * m_frequency / YAudioFormat::kSampleRate;
    for (auto &s : frame) {
        // m_phase carries over between calls, so consecutive frames join without a jump in the
        // waveform. Wrapping at 2π keeps the phase from growing without bound.
        s = int16_t(std::lround(std::sin(m_phase) * m_amplitude * 32767.0));
        m_phase += step;
        if (m_phase > 2.0 * M_PI)
            m_phase -= 2.0 * M_PI;
    }
    return frame;
}
