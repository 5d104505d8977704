// The news-feed configuration record as it comes from the server: every field reader, then one tagged
// text and the name written back. A written text reads back whole, cut to 250 bytes or left out;
// writing one tag changes no other tag and no byte outside the text list.
#include "Client/News/RSSRecord.h"
#include "FuzzSession.h"
#include "QVAPI/remote/SendRec.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Whether the list holds the tag more than once (the first entry removed, another is still found).
bool repeated(const TDGRSSREC& rec, uint8_t tag)
{
    std::array<uint8_t, TDGRSSREC::kTextSize> area;
    std::copy_n(rec.bytes() + TDGRSSREC::kTextOffset, area.size(), area.begin());
    _removestrbyid(area.data(), area.size(), tag);
    const char* left = _getstrbyid(area.data(), area.size(), tag);
    const auto* begin = reinterpret_cast<const char*>(area.data());
    return left >= begin && left < begin + area.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < TDGRSSREC::kSize)
        return 0;
    TDGRSSREC rec(std::span<const uint8_t, TDGRSSREC::kSize>(data, TDGRSSREC::kSize));
    // What follows the record: the tag to write (1 or 2) and its text in printable ASCII.
    const bool url = size == TDGRSSREC::kSize || !(data[TDGRSSREC::kSize] & 1);
    const uint8_t tag = url ? TDGRSSREC::kTagUrl : TDGRSSREC::kTagArchivePath;
    const uint8_t other = url ? TDGRSSREC::kTagArchivePath : TDGRSSREC::kTagUrl;
    QByteArray text;
    for (size_t i = TDGRSSREC::kSize + 1; i < size; ++i)
        if (data[i] >= 0x20 && data[i] < 0x7F)
            text.append(char(data[i]));

    volatile int64_t sink = int64_t(rec.Status()) + rec.UID() + rec.RecNo() + rec.Type() + rec.No()
                            + TDGRSSREC::priorityLevel(rec.Status());
    (void)sink;
    if (rec.name().size() > qsizetype(TDGRSSREC::kNameSize))
        std::abort();  // a name never reads past its field
    for (const uint8_t t : {TDGRSSREC::kTagUrl, TDGRSSREC::kTagArchivePath})
        if (rec.tagBytes(t).size() > qsizetype(TDGRSSREC::kTextSize) - 3 || rec.tagText(t).size() > rec.tagBytes(t).size())
            std::abort();  // a text never reads past the list

    const TDGRSSREC before = rec;
    const bool once = !repeated(before, tag) && !repeated(before, other);
    rec.setTagText(tag, QString::fromLatin1(text));
    const QByteArray written = rec.tagBytes(tag);
    if (once && !written.isEmpty() && written != text.left(TDGRSSREC::kMaxTextBytes))
        std::abort();  // cut to 250 bytes or left out, never changed otherwise
    if (once && rec.tagBytes(other) != before.tagBytes(other))
        std::abort();  // writing one tag changed the other
    if (!std::equal(before.bytes(), before.bytes() + TDGRSSREC::kTextOffset, rec.bytes())
        || !std::equal(before.bytes() + TDGRSSREC::kReserveOffset, before.bytes() + TDGRSSREC::kSize,
                       rec.bytes() + TDGRSSREC::kReserveOffset))
        std::abort();  // the text list stays inside its area

    rec.setName(QString::fromLatin1(text));
    if (rec.name() != QString::fromLatin1(text.left(qsizetype(TDGRSSREC::kMaxNameBytes))))
        std::abort();  // a name of printable text reads back as written, cut to 99 bytes
    return 0;
}
