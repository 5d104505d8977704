// The printer daemon's link: frames as they arrive in pieces, and the request and answer they carry.
// Byte 0 chooses the piece size and whether the rest is a stream of frame bytes or one payload. What
// decodes must encode and decode again to the same request; a frame never yields more than was read.
#include "FuzzSession.h"
#include "Platform/RequestLink.h"
#include "sendoraLink/ServerProtocol.h"

#include <QByteArray>

#include <cstdlib>

namespace {

void checkRequest(const QByteArray& payload)
{
    const std::optional<sendora::FaxJobRequest> request = sendora::decodeRequest(payload);
    sendora::decodeAnswer(payload);
    if (!request)
        return;
    if (request->pdf.size() > payload.size() || request->jobId < 0)
        std::abort();
    const std::optional<sendora::FaxJobRequest> again = sendora::decodeRequest(sendora::encodeRequest(*request));
    if (!again || again->pdf != request->pdf || again->userName != request->userName
        || again->title != request->title || again->copies != request->copies || again->jobId != request->jobId)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] & 0x80) {
        checkRequest(input);
        return 0;
    }
    // A small limit lets the fuzzer reach it.
    const qint64 limit = (data[0] & 0x40) ? 64 : sendora::kMaxRequest;
    const qsizetype piece = (data[0] & 0x3F) + 1;
    RequestLink::FrameReader reader(limit);
    for (qsizetype at = 0; at < input.size() && !reader.failed(); at += piece)
        reader.append(input.mid(at, piece));
    if (const std::optional<QByteArray> payload = reader.payload()) {
        if (payload->size() > limit || payload->size() + RequestLink::kHeaderSize != input.size()
            || RequestLink::frame(*payload) != input)
            std::abort();
        checkRequest(*payload);
    }
    return 0;
}
