// The send record as it comes from the server: its kind tests and every reader of its tagged-string
// area. Where a tag occurs once, writing its text back must give the same text and leave every other
// tag as it was.
#include "FuzzSession.h"
#include "QVAPI/remote/SendRec.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::array<QByteArray, 256> allTags(TSendRec& rec)
{
    std::array<QByteArray, 256> texts;
    for (int tag = 1; tag < 256; ++tag)
        texts[size_t(tag)] = QByteArray(_getstrbyid(rec.Text(), TSendRec::kTextSize, uint16_t(tag)));
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < TSendRec::kSize)
        return 0;
    TSendRec rec;
    std::memcpy(rec.bytes(), data, TSendRec::kSize);
    // What follows the record: the tag to rewrite and its new text.
    const uint8_t tag = size > TSendRec::kSize ? data[TSendRec::kSize] : 4;
    const QByteArray newText = size > TSendRec::kSize + 1
                                   ? QByteArray(reinterpret_cast<const char*>(data) + TSendRec::kSize + 1,
                                                qsizetype(size - TSendRec::kSize - 1))
                                   : QByteArray();

    volatile unsigned sink = GetSRExtDocType(rec);
    sink = sink + IsFax(rec) + IsEMail(rec) + IsDIrov(rec) + IsSound(rec) + IsSMS(rec) + IsLink(rec) + IsTVProgram(rec)
           + IsTask(rec) + IsTextItem(rec) + IsLiveComments(rec) + IsReceived(rec);
    QString text;
    GetSRSubjectUnicode(&rec, text);
    GetSRFileNameUnicode(&rec, text);
    if (const char* to = GetSRToEx(&rec))
        sink = sink + unsigned(std::strlen(to));

    const std::array<QByteArray, 256> before = allTags(rec);
    if (tag == 0)
        return 0;
    _removestrbyid(rec.Text(), TSendRec::kTextSize, tag);
    // An absent tag reads as a constant empty text outside the area.
    const char* left = _getstrbyid(rec.Text(), TSendRec::kTextSize, tag);
    if (left >= reinterpret_cast<const char*>(rec.Text()) && left < reinterpret_cast<const char*>(rec.Text()) + TSendRec::kTextSize)
        return 0;  // the tag occurs more than once
    const QByteArray written = newText.left(newText.indexOf('\0') < 0 ? newText.size() : newText.indexOf('\0'));
    _addstrbyid(rec.Text(), TSendRec::kTextSize, written.constData(), -1, tag);
    const std::array<QByteArray, 256> after = allTags(rec);
    if (after[tag] != written && !after[tag].isEmpty())
        std::abort();  // a text that does not fit is left out, never changed
    for (int other = 1; other < 256; ++other)
        if (other != tag && after[size_t(other)] != before[size_t(other)]) {
            if (std::getenv("QORVEL_FUZZ_VERBOSE"))
                std::fprintf(stderr, "tag %d rewritten: tag %d was \"%s\", is \"%s\"\n", tag, other,
                             before[size_t(other)].toHex().constData(), after[size_t(other)].toHex().constData());
            std::abort();
        }  // rewriting one tag changed another

    SetSRSubjectUnicode(&rec, QString::fromLatin1(written));
    SetSRFromDisplayNameUnicode(&rec, QString::fromLatin1(written));
    text.clear();
    GetSRSubjectUnicode(&rec, text);
    return 0;
}
