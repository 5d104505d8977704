// The backend's reading of a print stream: everything before the first line that begins with "%PDF"
// is dropped. What is kept must be the input's tail from that line on, byte for byte.
#include "FuzzSession.h"
#include "cupsBackendPelquinSendora/BackendJob.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (backend::spoolFromPdfLine(in, out) != backend::SpoolResult::Spooled)
        std::abort();

    qsizetype expected = -1;
    for (qsizetype at = 0; at >= 0 && at < input.size(); at = input.indexOf('\n', at) < 0 ? -1 : input.indexOf('\n', at) + 1)
        if (input.mid(at, 4) == "%PDF") {
            expected = at;
            break;
        }
    if (out.data() != (expected < 0 ? QByteArray() : input.mid(expected)))
        std::abort();
    backend::copiesFromArgument(input);
    return 0;
}
