// The cover pages and fax forms the server offers, read by the client's own calls from the
// development server. Byte 0 chooses: even, the rest is a cover page file ("*.cvp"); odd, the rest is
// cut into 100-byte form records (the last one filled up with zeros). A listed description is one
// line of at most 80 characters; a listed form name is at most 98 characters, and no more forms are
// listed than records were offered.
#include "FuzzSession.h"
#include "QVAPI/items/ApiCoverpages.h"
#include "QVAPI/items/ApiFaxForms.h"

#include <QByteArray>

#include <cstdlib>

namespace {

constexpr int kRecordType = int(CApiFaxForms::kFormRecordType);

void coverPage(FuzzSession& session, const QByteArray& bytes)
{
    const QString folder = session.store().sysPath(int(CApiCoverpages::kCoverpageSysPath));
    if (!FuzzSession::put(session.onServer(folder + QStringLiteral("fuzz.cvp")), bytes))
        std::abort();
    const QString direct = CApiCoverpages::descriptionOf(bytes);
    const CApiCoverpages list(session.account());
    if (list.getCount() != (direct.isEmpty() ? 0u : 1u))
        std::abort();
    if (list.getCount() == 1) {
        const std::unique_ptr<CApiCoverpage> item = list.copyItemAtIndex(0);
        if (!item || item->description() != direct || item->fileName() != folder + QStringLiteral("fuzz.cvp"))
            std::abort();
    }
    if (direct.size() > CApiCoverpages::kMaxDescription || direct.contains(u'\r') || direct.contains(u'\n'))
        std::abort();
}

void formRecords(FuzzSession& session, const QByteArray& bytes)
{
    static int written = 0;
    const QString records = session.store().sysPath(30) + QStringLiteral("SYSTEM\\RECORDS\\");
    if (!session.store().makeFolder(records))
        std::abort();
    const QString folder = session.onServer(records);
    const int count = int((bytes.size() + CApiFaxForms::kFormRecordSize - 1) / CApiFaxForms::kFormRecordSize);
    for (int i = 0; i < count; ++i) {
        QByteArray record = bytes.mid(qsizetype(i) * CApiFaxForms::kFormRecordSize, CApiFaxForms::kFormRecordSize);
        record.resize(qsizetype(DevStore::recordSize(kRecordType)), '\0');
        // A record of zero bytes is free on the server; it ends the list like a missing one.
        if (record.count('\0') == record.size())
            session.store().deleteRecord(folder, kRecordType, i + 1);
        else if (session.store().writeRecord(folder, kRecordType, i + 1, record) != i + 1)
            std::abort();
    }
    for (int i = count; i < written; ++i)
        session.store().deleteRecord(folder, kRecordType, i + 1);
    written = count;

    const CApiFaxForms list(session.account());
    if (list.getCount() > uint32_t(std::min<int>(count, int(CApiFaxForms::kMaxForms))))
        std::abort();
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const std::unique_ptr<CApiFaxForm> form = list.copyItemAtIndex(i);
        if (!form || form->name().isEmpty() || form->name().size() > qsizetype(CApiFaxForms::kFormRecordSize - 2))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSession session;
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1)
        formRecords(session, rest.left(qsizetype(CApiFaxForms::kFormRecordSize) * 120));
    else
        coverPage(session, rest);
    return 0;
}
