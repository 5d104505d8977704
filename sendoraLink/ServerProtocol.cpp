/*
 * Turns a print job and its answer into CBOR bytes and back, and builds the name and path of the
 * daemon's socket file. Both decoders first have wholeItem parse the bytes, then check the type of
 * each value they need, and fill the struct only after that. A caller therefore gets a complete
 * struct or nothing. No state is kept between calls.
 */
#include "sendoraLink/ServerProtocol.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>

#include <limits>

namespace sendora {

namespace {

// One CBOR item that takes up the whole input.
std::optional<QCborValue> wholeItem(const QByteArray& bytes)
{
    QCborStreamReader reader(bytes);
    const QCborValue value = QCborValue::fromCbor(reader);
    // The reader stops after one item, so the offset has to be compared too: a valid map followed
    // by a single extra byte is refused.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != bytes.size())
        return std::nullopt;
    return value;
}

}  // namespace

QByteArray encodeRequest(const FaxJobRequest& request)
{
    QCborMap map;
    map.insert(kPdfObject, request.pdf);
    map.insert(kUserName, request.userName);
    map.insert(kTitleName, request.title);
    map.insert(kNumbersCopy, qint64(request.copies));
    // Where int64_t is long, it matches none of QCborValue's integer constructors exactly; the
    // cast selects the qint64 one.
    map.insert(kJobId, qint64(request.jobId));
    return map.toCborValue().toCbor();
}

std::optional<FaxJobRequest> decodeRequest(const QByteArray& bytes)
{
    const std::optional<QCborValue> value = wholeItem(bytes);
    if (!value || !value->isMap())
        return std::nullopt;
    const QCborMap map = value->toMap();
    // A missing key gives an undefined value, which fails the type checks below, so absence needs
    // no test of its own.
    const QCborValue pdf = map.value(kPdfObject);
    const QCborValue user = map.value(kUserName);
    const QCborValue title = map.value(kTitleName);
    const QCborValue copies = map.value(kNumbersCopy);
    const QCborValue jobId = map.value(kJobId);
    if (!pdf.isByteArray() || !user.isString() || !title.isString() || !copies.isInteger() || !jobId.isInteger())
        return std::nullopt;
    // Checked at 64 bits before narrowing, since 4294967297 would otherwise turn into 1 copy. Zero
    // and negative counts within int32_t pass.
    const qint64 copyCount = copies.toInteger();
    if (copyCount < std::numeric_limits<int32_t>::min() || copyCount > std::numeric_limits<int32_t>::max()
        || jobId.toInteger() < 0)
        return std::nullopt;
    FaxJobRequest request;
    request.pdf = pdf.toByteArray();
    request.userName = user.toString();
    request.title = title.toString();
    request.copies = int32_t(copyCount);
    request.jobId = jobId.toInteger();
    return request;
}

QByteArray encodeAnswer(const FaxJobAnswer& answer)
{
    QCborMap map;
    map.insert(kAnswerResult, qint64(answer.result));
    // 300 UTF-16 units take at most 900 bytes as UTF-8, which keeps the whole answer well below
    // kMaxAnswer.
    map.insert(kAnswerReason, answer.reason.left(kMaxReason));
    return map.toCborValue().toCbor();
}

std::optional<FaxJobAnswer> decodeAnswer(const QByteArray& bytes)
{
    const std::optional<QCborValue> value = wholeItem(bytes);
    if (!value || !value->isMap())
        return std::nullopt;
    const QCborMap map = value->toMap();
    const QCborValue result = map.value(kAnswerResult);
    const QCborValue reason = map.value(kAnswerReason);
    if (!result.isInteger() || !reason.isString())
        return std::nullopt;
    // The number becomes a Result only after matching a known one: 0, 1 and 2 pass, 3 yields
    // nothing.
    switch (result.toInteger()) {
    case qint64(FaxJobAnswer::Result::Accepted):
    case qint64(FaxJobAnswer::Result::Refused):
    case qint64(FaxJobAnswer::Result::DocumentRefused):
        return FaxJobAnswer{FaxJobAnswer::Result(result.toInteger()), reason.toString()};
    default:
        return std::nullopt;
    }
}

QString linkName(int64_t daemonPid)
{
    return QStringLiteral("sendoraSpooler.%1").arg(daemonPid);
}

QString linkPath(const QString& folder, int64_t daemonPid)
{
    return folder + u'/' + linkName(daemonPid);
}

}  // namespace sendora
