// The request of the daemon's remote operation and its answer, as they cross the local link.
#include "sendoraLink/ServerProtocol.h"

#include <QCborMap>
#include <QCborValue>

#include <gtest/gtest.h>

using namespace sendora;

// Encodes requests and answers, decodes them again and compares the fields, so both directions are
// held to one format. Values must survive the trip unchanged, while damaged bytes, missing or
// wrongly typed fields and trailing data must give an empty optional. The field faults are built
// by hand as CBOR maps, because the encoders take typed structs that cannot express them.
TEST(ServerProtocol, RequestRoundTrip)
{
    FaxJobRequest request;
    // The length is given because the data holds a zero byte, at which a plain C string would end
    // after 9 bytes. The 19 counts 18 written characters and the literal's closing zero.
    request.pdf = QByteArray("%PDF-1.4\n\0\xff binary", 19);
    request.userName = QStringLiteral("anna");
    request.title = QStringLiteral("Angebot \u00fcber 3 Seiten");
    request.copies = -3;
    request.jobId = 4711;
    const std::optional<FaxJobRequest> back = decodeRequest(encodeRequest(request));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pdf, request.pdf);
    EXPECT_EQ(back->userName, request.userName);
    EXPECT_EQ(back->title, request.title);
    EXPECT_EQ(back->copies, -3);
    EXPECT_EQ(back->jobId, 4711);

    // The keys on the wire.
    const QCborMap map = QCborValue::fromCbor(encodeRequest(request)).toMap();
    // The key names are spelled out rather than taken from the constants, so a changed key fails
    // here even when encoder and decoder still agree with each other.
    EXPECT_EQ(map.value(QStringLiteral("SERVER_PDF_OBJECT")).toByteArray(), request.pdf);
    EXPECT_EQ(map.value(QStringLiteral("SERVER_USER_NAME")).toString(), QStringLiteral("anna"));
    EXPECT_EQ(map.value(QStringLiteral("SERVER_TITLE_NAME")).toString(), request.title);
    EXPECT_EQ(map.value(QStringLiteral("SERVER_NUMBERS_COPY")).toInteger(), -3);
    EXPECT_EQ(map.value(QStringLiteral("SERVER_JOB_ID")).toInteger(), 4711);
}

TEST(ServerProtocol, MalformedRequestsAreRefused)
{
    const auto valid = [] {
        QCborMap map;
        map.insert(kPdfObject, QByteArray("%PDF"));
        map.insert(kUserName, QStringLiteral("anna"));
        map.insert(kTitleName, QStringLiteral("t"));
        map.insert(kNumbersCopy, 1);
        map.insert(kJobId, 7);
        return map;
    };
    // The unaltered map has to pass first; otherwise the refusals below could come from the map
    // itself and not from the one changed entry.
    ASSERT_TRUE(decodeRequest(valid().toCborValue().toCbor()).has_value());
    // The float 7.0 needs its own row because QCborValue::toInteger() would turn it into 7, so a
    // decoder has to look at the type before the value.
    const struct
    {
        const char* what;
        QString key;
        QCborValue value;  // undefined: the key is removed
    } rows[] = {
        {"no PDF", kPdfObject, QCborValue(QCborSimpleType::Undefined)},
        {"PDF as text", kPdfObject, QCborValue(QStringLiteral("%PDF"))},
        {"no user", kUserName, QCborValue(QCborSimpleType::Undefined)},
        {"user as bytes", kUserName, QCborValue(QByteArray("anna"))},
        {"copies as text", kNumbersCopy, QCborValue(QStringLiteral("2"))},
        {"copies beyond 32 bits", kNumbersCopy, QCborValue(qint64(1) << 40)},
        {"negative job id", kJobId, QCborValue(-1)},
        {"job id as a float", kJobId, QCborValue(7.0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QCborMap map = valid();
        if (row.value.isUndefined())
            map.remove(row.key);
        else
            map.insert(row.key, row.value);
        EXPECT_FALSE(decodeRequest(map.toCborValue().toCbor()).has_value());
    }
    EXPECT_FALSE(decodeRequest(valid().toCborValue().toCbor() + '\0').has_value());  // bytes after the map
    EXPECT_FALSE(decodeRequest(valid().toCborValue().toCbor().chopped(1)).has_value());
    EXPECT_FALSE(decodeRequest(QCborValue(true).toCbor()).has_value());
    EXPECT_FALSE(decodeRequest(QByteArray()).has_value());
}

TEST(ServerProtocol, Answers)
{
    for (const FaxJobAnswer& answer : {FaxJobAnswer::accepted(), FaxJobAnswer::refused(QStringLiteral("no room")),
                                       FaxJobAnswer::documentRefused(QStringLiteral("no PDF \u00fc"))}) {
        const std::optional<FaxJobAnswer> back = decodeAnswer(encodeAnswer(answer));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->result, answer.result);
        EXPECT_EQ(back->reason, answer.reason);
    }
    // A long reason is cut, and the answer stays within the caller's limit.
    const QByteArray longAnswer = encodeAnswer(FaxJobAnswer::refused(QString(5000, QChar(0x20ac))));
    // Each of the 5000 euro signs takes three bytes in UTF-8, 15000 in all, so a reason cut by
    // characters must still fit a limit in bytes.
    EXPECT_LE(longAnswer.size(), kMaxAnswer);
    EXPECT_EQ(decodeAnswer(longAnswer).value_or(FaxJobAnswer()).reason.size(), kMaxReason);

    const auto answerMap = [](const QCborValue& result, const QCborValue& reason) {
        QCborMap map;
        map.insert(kAnswerResult, result);
        map.insert(kAnswerReason, reason);
        return map.toCborValue().toCbor();
    };
    // Results 3 and -1 are integers outside the accepted values, "0" has the wrong type, and the
    // last entry is two complete answers back to back.
    const QByteArray malformed[] = {
        QCborValue(true).toCbor(),
        QCborValue(1).toCbor(),
        answerMap(3, QStringLiteral("x")),
        answerMap(-1, QStringLiteral("x")),
        answerMap(QStringLiteral("0"), QStringLiteral("x")),
        answerMap(0, QCborValue()),
        encodeAnswer(FaxJobAnswer::accepted()) + encodeAnswer(FaxJobAnswer::accepted()),
    };
    for (const QByteArray& bytes : malformed)
        EXPECT_FALSE(decodeAnswer(bytes).has_value()) << bytes.toHex().constData();
}
