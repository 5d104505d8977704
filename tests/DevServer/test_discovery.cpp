// The development server's answers to a search of the local network.
#include "DevServer/Discovery.h"
#include "Platform/WireBytes.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds the one form of request that the server answers: the magic number, two version fields and
// zeros up to exactly 143 bytes. The size is part of the format, since a byte less or more is
// expected to get no answer.
QByteArray searchRequest()
{
    QByteArray request(143, '\0');
    auto* b = reinterpret_cast<uint8_t*>(request.data());
    wire::put32(b, 0, 0xDEAFFEED);
    wire::put32(b, 4, 2700);
    wire::put32(b, 8, 2700);
    return request;
}

// Sends one datagram to the server's search port and collects what comes back until the answers
// stop for a while (a quiet spell that stands for "no more answers").
std::vector<QByteArray> ask(uint16_t port, const QByteArray& datagram, int quietMs = 300)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<QByteArray> answers;
    for (;;) {
        // The quiet time starts anew after each answer, so a call lasts until quietMs after the
        // last one. A call that gets nothing still costs the full quietMs.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            break;
        // The buffer is far larger than the 45-byte answer. That matters because recv drops
        // whatever part of a datagram does not fit, and a size check would then see a wrong
        // length.
        char buffer[512];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0)
            break;
        answers.emplace_back(buffer, qsizetype(got));
    }
    ::close(fd);
    return answers;
}

// The pointer belongs to the array passed in, so use it only while that array lives unchanged.
const uint8_t* bytes(const QByteArray& a)
{
    return reinterpret_cast<const uint8_t*>(a.constData());
}

// Writes the server's configuration with a fixed [server] section and the given text after it. A
// failed ASSERT in here leaves only this helper; the test goes on without the file.
void writeAnswers(const QString& dir, const QByteArray& answers)
{
    QFile f(QDir(dir).filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[server]\nname=QORVEL-DEV\nvintern=2705\nversion=6.2.3\n" + answers);
}

}  // namespace

TEST(DevDiscovery, AnswerCarriesTheFieldsAtTheirOffsets)
{
    const QByteArray a = DevDiscovery::answer({QStringLiteral("mailhost"), 2611, ServerConfig::packVersion(QStringLiteral("6.2.3"))});
    // 45 bytes are 14 bytes of fixed fields and 31 for the name.
    ASSERT_EQ(a.size(), 45);
    EXPECT_EQ(wire::u32(bytes(a), 0), 0xDEAFFEEDu);
    EXPECT_EQ(wire::u32(bytes(a), 4), 0u);
    // The version is packed with one byte per part: 6.2.3 becomes 0x060203.
    EXPECT_EQ(wire::i32(bytes(a), 8), 0x060203);
    EXPECT_EQ(wire::u16(bytes(a), 12), 2611);
    // The length is given explicitly so that the closing zero is compared too. These 9 bytes and
    // the 22 zeros after them make up the 31 of the name field.
    EXPECT_EQ(a.mid(14, 9), QByteArray("mailhost\0", 9));
    EXPECT_EQ(a.mid(23), QByteArray(22, '\0'));
}

TEST(DevDiscovery, NameFillsItsFieldAndIsCutAtAWholeCharacter)
{
    const QString full = QString(31, u'n');
    // A name of exactly 31 bytes fills the field and leaves no closing zero, so a reader has to
    // stop at the end of the field as well.
    EXPECT_EQ(DevDiscovery::answer({full, 2700, 0}).mid(14), full.toUtf8());
    // 30 letters and an "é" of two bytes: the "é" does not fit and is left out whole.
    const QByteArray cut = DevDiscovery::answer({QString(30, u'n') + QChar(0xE9), 2700, 0}).mid(14);
    EXPECT_EQ(cut, QByteArray(30, 'n') + QByteArray(1, '\0'));
}

TEST(DevDiscovery, ASearchGetsOneAnswerPerConfiguredServer)
{
    TestServer ts([](const QString& dir) {
        // The entries follow the QSettings array layout, with a size and numbers from 1. The
        // second entry leaves out its version on purpose, and its answer must come all the same.
        writeAnswers(dir, "[discoveryAnswers]\nsize=2\n1\\name=Alpha\n1\\vintern=2700\n1\\version=6.1.0\n"
                          "2\\name=beta\n2\\vintern=2610\n");
    });
    ASSERT_NE(ts.server().discoveryPort(), 0);
    const std::vector<QByteArray> answers = ask(ts.server().discoveryPort(), searchRequest());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].mid(14, 6), QByteArray("Alpha\0", 6));
    EXPECT_EQ(wire::i32(bytes(answers[0]), 8), 0x060100);
    EXPECT_EQ(answers[1].mid(14, 5), QByteArray("beta\0", 5));
    EXPECT_EQ(wire::u16(bytes(answers[1]), 12), 2610);
}

TEST(DevDiscovery, WithoutConfiguredAnswersTheServerAnswersForItself)
{
    // With no [discoveryAnswers] section the answer is made from [server]: QORVEL-DEV, 2705 and
    // 6.2.3.
    TestServer ts([](const QString& dir) { writeAnswers(dir, ""); });
    const std::vector<QByteArray> answers = ask(ts.server().discoveryPort(), searchRequest());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].size(), 45);
    EXPECT_EQ(answers[0].mid(14, 11), QByteArray("QORVEL-DEV\0", 11));
    EXPECT_EQ(wire::u16(bytes(answers[0]), 12), 2705);
    EXPECT_EQ(wire::i32(bytes(answers[0]), 8), 0x060203);
}

TEST(DevDiscovery, DatagramsThatAreNoSearchGetNoAnswer)
{
    TestServer ts;
    QByteArray wrongMagic = searchRequest();
    // One changed byte is enough to spoil the magic number. The other datagrams keep it and fail
    // by size: 142, 144 and 0 bytes instead of 143.
    wrongMagic[0] = 0;
    for (const QByteArray& datagram : {wrongMagic, searchRequest().left(142), searchRequest() + QByteArray(1, '\0'),
                                       QByteArray()}) {
        SCOPED_TRACE(datagram.size());
        EXPECT_TRUE(ask(ts.server().discoveryPort(), datagram, 200).empty());
    }
    // The server goes on answering.
    EXPECT_EQ(ask(ts.server().discoveryPort(), searchRequest()).size(), 1u);
}
