// The stand-in's HTTP request reader on arbitrary bytes, fed in pieces of a size the first
// byte picks. Besides the sanitizers' checks: the reader never grows its input, never lets
// a request past its limits, reports Head at most once per request, and always consumes.
#include "server/http/http_request_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Small limits, so that short inputs reach every refusal.
HttpLimits small_limits()
{
    HttpLimits limits;
    limits.max_head_bytes = 512;
    limits.max_target_bytes = 128;
    limits.max_body_bytes = 1024;
    return limits;
}

[[noreturn]] void finding() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t step = 1 + data[0] % 97;
    const HttpLimits limits = small_limits();
    HttpRequestReader reader(limits);
    QByteArray buffer;
    size_t pos = 1;
    int heads = 0;
    // Every turn either takes input or is answered by the reader; far more turns than bytes
    // means it stopped consuming.
    for (size_t turn = 0; turn < 4 * size + 64; ++turn) {
        if (pos < size) {
            const size_t n = std::min(step, size - pos);
            buffer.append(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(n));
            pos += n;
        }
        const qsizetype before = buffer.size();
        const HttpRequestReader::Event event = reader.feed(buffer);
        if (buffer.size() > before) finding();
        switch (event) {
        case HttpRequestReader::Event::Head:
            if (++heads > 1) finding();
            if (reader.request().target.size() > limits.max_target_bytes) finding();
            break;
        case HttpRequestReader::Event::Done: {
            const HttpRequest request = reader.take_request();
            if (request.body.size() > limits.max_body_bytes) finding();
            if (request.target.size() > limits.max_target_bytes) finding();
            (void)request.segments();
            (void)request.raw_query();
            (void)request.value("host");
            heads = 0;
            break;
        }
        case HttpRequestReader::Event::Failed: {
            const int status = static_cast<int>(reader.failure().status);
            if (status < 400 || status > 599) finding();
            return 0;
        }
        case HttpRequestReader::Event::NeedMore:
            if (pos >= size) return 0;
            break;
        }
    }
    finding();
}
