// The development server's answers for address input: the number classification, the change time of
// an archive's "archive.dat", the further columns of address entries and the users' address lists.
#include "AccountFixture.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/Archives.h"
#include "DevServer/DemoData.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <cstring>

namespace {

// Sends a comma-separated list to directory operation 206 and returns one number per entry. The
// call's answer is taken as the count of 32-bit values in the reply, so a zero or negative answer
// gives an empty vector.
std::vector<int32_t> classify(CApiHandle* handle, const QByteArray& names, int32_t* position = nullptr)
{
    std::array<uint8_t, 512> reply{};
    const int32_t pos = SLDirectoryEx(handle, 206, reinterpret_cast<const uint8_t*>(names.constData()),
                                      uint32_t(names.size()), reply.data(), uint32_t(reply.size()), 0, 0);
    if (position)
        *position = pos;
    std::vector<int32_t> values;
    // The 512 reply bytes hold 128 values of four bytes; the cap keeps a larger answer from
    // reading past the array.
    for (int32_t i = 0; i < pos && i < 128; ++i)
        values.push_back(wire::i32(reply.data(), size_t(i) * 4));
    return values;
}

// Reads one zero-terminated string at p and moves p behind its terminator, so repeated calls walk
// along a line's columns. With no terminator before end the test fails, p stays where it was and
// the result is empty.
QByteArray text(const uint8_t*& p, const uint8_t* end)
{
    const auto* nul = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(end - p)));
    EXPECT_NE(nul, nullptr);
    if (!nul)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(p), qsizetype(nul - p));
    p = nul + 1;
    return bytes;
}

}  // namespace

TEST(AddressAnswers, NumbersAreClassifiedByTheMobilePrefixes)
{
    AccountSession s([](ServerConfig& c) { c.mobilePrefixes << QStringLiteral("+4330"); });
    ASSERT_EQ(s.logon(), 0u);
    // Blanks do not count: "+43 30 5" matches the added prefix "+4330". A prefix must stand at the
    // start, so "hello0151" gives 0, while the bare "015" gives 1. The closing comma adds no
    // seventh value.
    const QByteArray names("0171 1234567,030 1234,+49 160/1,hello0151,+43 30 5,015,");
    int32_t position = 0;
    // The zero is appended by hand because the size of a QByteArray leaves out its own terminator.
    const auto values = classify(s.handle(), names + '\0', &position);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 0, 1, 0, 1, 1}));
    // A list without its terminator is refused.
    EXPECT_EQ(classify(s.handle(), QByteArray(512, 'x')).size(), 0u);
}

TEST(AddressAnswers, AnArchivesChangeTimeMovesWithEveryChange)
{
    AccountSession s;
    QString error;
    ASSERT_TRUE(makeDemoData(s.server(), &error)) << error.toStdString();
    ASSERT_EQ(s.logon(), 0u);
    const QString folder = s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("address");
    // Gives -1 when the status call fails, which keeps a missing file apart from any real time.
    const auto timeOf = [&](const QString& path) {
        tag_WINSTAT32 status;
        return SLFileStat(s.handle(), path, &status) == -1 ? -1 : int64_t(status.modificationTime());
    };
    const int64_t before = timeOf(folder + QStringLiteral("\\archive.dat"));
    EXPECT_GT(before, 0);
    EXPECT_EQ(timeOf(folder + QStringLiteral("\\ARCHIVE.DAT")), before);
    // Two changes in one second still give two later times.
    ASSERT_TRUE(DevAddressFixture::storeAddress(s.store(), folder, DevAddress{QStringLiteral("Neu"), {}, 0, 2, {}, {}, {}, {}, 0}));
    const int64_t after = timeOf(folder + QStringLiteral("\\archive.dat"));
    EXPECT_GT(after, before);
    ASSERT_TRUE(DevAddressFixture::storeAddress(s.store(), folder, DevAddress{QStringLiteral("Neu 2"), {}, 0, 2, {}, {}, {}, {}, 0}));
    EXPECT_GT(timeOf(folder + QStringLiteral("\\archive.dat")), after);
    EXPECT_EQ(timeOf(s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("nowhere\\archive.dat")), -1);
}

TEST(AddressAnswers, EntryLinesCarryTheItemPathTheChangeTimeAndFurtherAddresses)
{
    AccountSession s;
    QString error;
    ASSERT_TRUE(makeDemoData(s.server(), &error)) << error.toStdString();
    ASSERT_EQ(s.logon(), 0u);
    const QString folder = s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("address");
    DevAddress with;
    with.displayName = QStringLiteral("Mit Feldern");
    with.lastChanged = 0x01020304;
    // Stored in another order than the reply uses, and with one field, "Hobby", that must not
    // appear among the further addresses.
    with.fields = {{QStringLiteral("FaxOther"), 0, QStringLiteral("030 9"), {}},
                   {QStringLiteral("eMail3"), 0, QStringLiteral("drei@x.example"), {}},
                   {QStringLiteral("Hobby"), 0, QStringLiteral("Segeln"), {}}};
    const auto stored = DevAddressFixture::storeAddress(s.store(), folder, with);
    ASSERT_TRUE(stored);
    const auto plain = DevAddressFixture::storeAddress(s.store(), folder, DevAddress{QStringLiteral("Ohne"), {}, 0, 2, {}, {}, {}, {}, 0});
    ASSERT_TRUE(plain);

    CUIntArray columns;
    // The list of columns ends with a zero, which is included in the count passed on.
    for (uint32_t c : {0x240F0300u, 0x201F0178u, 0x38200000u, 0u})
        columns.addObject(c);
    const uint32_t positions[] = {uint32_t(stored->recno), uint32_t(plain->recno)};
    std::array<uint8_t, kShowRecInfoBufferSize> reply{};
    int32_t pos = 0, status = 0;
    ASSERT_EQ(s.account->getShowRecInfo(reply, folder, 34, positions, 2, columns, columns.count(), 0, &pos, &status), 2);
    // The lines start at byte 64 of the reply, and the 16-bit word at byte 62 holds their length.
    const uint8_t* p = reply.data() + 64;
    const uint8_t* end = p + wire::u16(reply.data(), 62);
    QString path;
    ConvertDOSLatinUTF8(text(p, end).constData(), path);
    EXPECT_EQ(path.compare(stored->item, Qt::CaseInsensitive), 0) << path.toStdString();
    EXPECT_EQ(wire::u32(p, 0), 0x01020304u);
    p += 4;
    // The length counts its own two bytes: here it is 25, for 23 bytes of content.
    const uint16_t length = wire::u16(p, 0);
    const QByteArray block(reinterpret_cast<const char*>(p) + 2, length - 2);
    // Each address is an index byte and a zero-terminated text: 1 + 15 + 1 + 6 = 23 bytes. The
    // literals are split because a hex escape would swallow the following "d" or "0" as further
    // digits.
    EXPECT_EQ(block, QByteArray("\x00" "drei@x.example\0" "\x01" "030 9\0", 23));
    p += length;
    // Skips the second entry's path, then the four bytes of its change time, to reach its block.
    text(p, end);
    p += 4;
    EXPECT_EQ(wire::u16(p, 0), 2) << "a block without further addresses holds its length only";
}

TEST(AddressAnswers, TheUsersAddressListHoldsAliasesAndInitials)
{
    AccountSession s([](ServerConfig& c) {
        c.users[0].mailAddress = QStringLiteral("anna@qorvel.example");
        c.users[0].aliases = {QStringLiteral("a.berger@qorvel.example")};
        c.users[0].initials = {QStringLiteral("AB"), QStringLiteral("ab2")};
    });
    ASSERT_EQ(s.logon(), 0u);
    CUIntArray columns;
    for (uint32_t c : {0x10220000u, 0x10210000u, 0u})
        columns.addObject(c);
    const uint32_t positions[] = {0};
    std::array<uint8_t, kShowRecInfoBufferSize> reply{};
    int32_t pos = 0, status = 0;
    // The answer may exceed the one position asked for; only the first line is read below.
    ASSERT_GE(s.account->getShowRecInfo(reply, QStringLiteral(""), 35, positions, 1, columns, columns.count(), 0x11, &pos,
                                        &status),
              1);
    const uint8_t* p = reply.data() + 64;
    const uint8_t* end = p + wire::u16(reply.data(), 62);
    EXPECT_EQ(text(p, end), QByteArray("Anna Berger"));
    // One column joins the mail address, the aliases and the initials with commas, in that order.
    EXPECT_EQ(text(p, end), QByteArray("anna@qorvel.example,a.berger@qorvel.example,AB,ab2"));
}
