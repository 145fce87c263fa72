// Bytes from a business POST's connection: HTTP responses one after another, as a
// kept-alive connection carries them, then the end of the stream.
#include "../fuzz_accept.h"

#include "YHttpResponseParser.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the read size, so responses get cut at every place.
    const size_t chunk = size_t(data[0]) + 1;
    ++data;
    --size;

    YHttpResponseParser parser;
    QByteArray buffer;
    int complete = 0;
    bool failed = false;
    for (size_t at = 0; at < size && !failed; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        buffer.append(reinterpret_cast<const char *>(data + at), int(n));
        for (;;) {
            const YHttpResponseParser::Result r = parser.feed(&buffer);
            if (r == YHttpResponseParser::Result::Error) {
                failed = true;
                break;
            }
            if (r == YHttpResponseParser::Result::NeedMore)
                break;
            // What a complete answer hands on; the next one starts on the same bytes.
            if (parser.status() < 200 || parser.status() > 999 || parser.body().size() > YHttpResponseParser::MaxBodyBytes)
                __builtin_trap();
            ++complete;
            parser.reset();
            if (buffer.isEmpty())
                break;
        }
    }
    if (failed)
        return 0;
    const bool ended = parser.finishAtEof() == YHttpResponseParser::Result::Complete;
    // Taken in full: every byte belonged to answers that all completed.
    if ((ended || parser.untouched()) && complete + (ended ? 1 : 0) > 0)
        fuzzAccepted();
    return 0;
}
