// The development server's reading of a job's "@@" command lines, as a client hands the job over.
#include "DevServer/JobCommands.h"
#include "FuzzSession.h"

#include <QByteArray>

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
    return 0;
}
