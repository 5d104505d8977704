// The development server's reading of a job's "@@" command lines, as a client hands the job over,
// and of a broadcast list that a job names.
#include "DevServer/JobCommands.h"
#include "FuzzSession.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<DevParsedJob> job = DevJobCommands::parseJob(content, &error);
    if (job)
        job->last(DevJobCommandKind::DataFormat);
    // The first line alone, read in both code pages.
    const qsizetype lineEnd = content.indexOf('\r');
    const QByteArray line = lineEnd < 0 ? content : content.left(lineEnd);
    DevJobCommands::parseLine(line, false, &error);
    DevJobCommands::parseLine(line, true, &error);
    // The same bytes as a broadcast list: every recipient names an address.
    for (const DevJobRecipient& r : DevJobCommands::broadcastRecipients(content))
        if (r.serverText.isEmpty())
            std::abort();
    return 0;
}
