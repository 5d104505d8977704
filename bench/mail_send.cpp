// Sending a mail with a 10 MB attachment, side by side with writing the same 10 MB as a plain server
// file through the same connection, which is the floor the send is measured against. The send
// includes everything up to the server's answer to the hand-over: the job, its property file, the
// attachment list, the copy of the attachment from its local file and the server's delivery of the
// job into the recipient's in-box and the sender's out-box.
//
//   bench_mail_send [rounds, default 5] [megabytes, default 10]
#include "BenchStats.h"
#include "DevServer/DevServer.h"
#include "DevServer/Store.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void addUser(DevServer& server, int32_t id, const char* login, const char* name)
{
    DevUser user;
    user.id = id;
    user.login = QString::fromLatin1(login);
    user.displayName = QString::fromLatin1(name);
    user.password = QStringLiteral("s3cret");
    user.mailAddress = user.login + QStringLiteral("@qorvel.test");
    server.config().users.append(user);
}

// The floor: the bytes written into a new server file and the file closed.
bool writePlainFile(const std::shared_ptr<CApiAccount>& account, const QString& path, const QByteArray& bytes)
{
    CApiFile file(account);
    if (!file.open(path, APIFILE_BINARY | APIFILE_CREAT | APIFILE_TRUNC | APIFILE_WRONLY, APIFILE_SH_DENYNO,
                   APIFILE_S_IREAD | APIFILE_S_IWRITE))
        return false;
    const bool written = file.write(bytes.constData(), int32_t(bytes.size())) == int32_t(bytes.size());
    return file.close() && written;
}

int32_t sendMail(const std::shared_ptr<CApiAccount>& account, const QString& attachment)
{
    auto item = std::make_shared<CApiMailItem>(nullptr, account);
    item->setSubject(QStringLiteral("Messdaten"));
    item->copyBodyText()->setPlainText(QStringLiteral("Die Messdaten im Anhang."));
    auto to = std::make_shared<CApiAddresses>(account);
    to->addByMailAddress(QStringLiteral("bernd@qorvel.test"), QStringLiteral("Bernd Kurz"));
    item->setAddressesRecipients(to);
    if (!item->copyAttachments()->newAddWithPath(attachment, QString()))
        return -1;
    return item->send(1, 0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    const int megabytes = std::max(1, argc > 2 ? std::atoi(argv[2]) : 10);
    QTemporaryDir dir;
    DevServer server(dir.path() + QStringLiteral("/server"));
    QString error;
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "cannot start the development server: %s\n", qPrintable(error));
        return 1;
    }
    addUser(server, 7, "anna", "Anna Berger");
    addUser(server, 8, "bernd", "Bernd Kurz");
    const QString folder = server.store().apiPath() + QStringLiteral("bench");
    if (!server.store().makeFolder(folder)) {
        std::fprintf(stderr, "cannot make the folder of the plain file\n");
        return 1;
    }

    auto account = std::make_shared<CApiAccount>();
    account->setServerPort(server.port());
    if (const uint32_t result = account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), true)) {
        std::fprintf(stderr, "logon failed: 0x%08X\n", result);
        return 1;
    }

    QByteArray bytes(megabytes * 1024 * 1024, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    const QString local = dir.filePath(QStringLiteral("messdaten.bin"));
    {
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write the local attachment\n");
            return 1;
        }
    }

    // A warm-up of each, then alternating rounds, so that a busy machine weighs on both alike.
    // Each plain write makes a new file, as each send makes new side files.
    const auto plain = [&folder](int round) { return folder + QStringLiteral("\\messdaten%1.bin").arg(round); };
    if (!writePlainFile(account, plain(-1), bytes) || sendMail(account, local) != MAILSEND_DONE) {
        std::fprintf(stderr, "the warm-up failed\n");
        return 1;
    }
    std::vector<double> plainTimes, sendTimes;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (!writePlainFile(account, plain(round), bytes)) {
            std::fprintf(stderr, "writing the plain file failed\n");
            return 1;
        }
        plainTimes.push_back(secondsOf(start));
        start = Clock::now();
        if (const int32_t result = sendMail(account, local); result != MAILSEND_DONE) {
            std::fprintf(stderr, "the send failed: %d\n", result);
            return 1;
        }
        sendTimes.push_back(secondsOf(start));
    }
    account->logoff();
    server.stop();

    const double plainTime = median(plainTimes);
    const double sendTime = median(sendTimes);
    const double mb = double(megabytes);
    std::printf("%d MB, median of %d rounds\n", megabytes, rounds);
    std::printf("plain server file write:  %8.3f s  %8.1f MB/s\n", plainTime, mb / plainTime);
    std::printf("mail send with attachment:%8.3f s  %8.1f MB/s\n", sendTime, mb / sendTime);
    std::printf("send / plain write:       %8.2f x\n", sendTime / plainTime);
    bench::summary("mail send, " + std::to_string(megabytes) + " MB", "beside the floor", bench::number(plainTime) + " s",
                   bench::spread(sendTimes), "s", bench::ratioText(sendTime, plainTime), "-");
    return 0;
}
