// Conversions for the composer, the reading pane and the lists: emoticons, spam keys, readable names,
// content ids, addresses into a text, bit masks, and voice and fax messages stored on the development
// server turned into attachments of a new mail.
#include "AttachmentFixture.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiVoiceItem.h"
#include "QVAPI/items/MessageConversion.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The path lookup wants a slash directly before "PNG" or "GIF" and a known number behind it, so
// "PNG04" without the slash and "/res/JPG04" find nothing. An ending such as ".png" is ignored.
// Number 19 gives the long text here, while the lookup by number in the next test gives the short
// one, because the table holds more than one row for that number.
TEST(Emoticons, TextBehindAnImagePath)
{
    const struct {
        const char* path;
        const char* text;  // null: none
    } cases[] = {
        {"/res/PNG04", ";-)"},
        {"/res/GIF04", ";-)"},
        {"x/PNG00.png", ":-)"},
        {"/PNG13", ":-|"},
        {"/PNG18", "processed by qorvel\u00AE"},
        {"/PNG19", "Original Message processed by qorvel\u00AE"},
        {"/PNG21", "(n)"},
        {"/PNG22", nullptr},
        {"PNG04", nullptr},
        {"/res/JPG04", nullptr},
        {"/PNGx", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> text = GetEmoticonText(QString::fromUtf8(c.path));
        // This has to stop the test on a mismatch: an expected text with no value found would
        // otherwise dereference an empty optional two lines further down.
        ASSERT_EQ(text.has_value(), c.text != nullptr) << c.path;
        if (c.text) {
            EXPECT_EQ(*text, QString::fromUtf8(c.text)) << c.path;
        }
    }
    EXPECT_EQ(GetEmoticonFormat(), QStringLiteral("PNG"));
}

TEST(Emoticons, TextOfAnImageNumberTakesTheFirstRowWhateverItsFlags)
{
    EXPECT_EQ(GetEmoticonText(18), QStringLiteral("processed by qorvel\u00AE"));
    EXPECT_EQ(GetEmoticonText(19), QStringLiteral("Original Message"));
    EXPECT_EQ(GetEmoticonText(20), QStringLiteral("(y)"));
    // An unknown number gives an empty string where the path lookup gives no value at all. QString
    // compares null and empty as equal, so these two checks accept either.
    EXPECT_EQ(GetEmoticonText(22), QStringLiteral(""));
    EXPECT_EQ(GetEmoticonText(-1), QStringLiteral(""));
    // The stored length counts UTF-16 units after decoding, not bytes. A registered sign is one
    // unit but two bytes in UTF-8, so a length taken with strlen would be one too high for the
    // "processed by" rows.
    for (const EmoticonEntry& row : g_Emoticons)
        EXPECT_EQ(QString::fromUtf8(row.text).size(), row.length) << row.text;
}

// Values above 15 fall back to the key of 0, and 0xFFFFFFFF checks that the upper bound is tested
// on the unsigned value. The keys from 13 on do not follow the "IDS_SPAM_SHORT_" pattern, so a key
// cannot be put together from a common prefix.
TEST(SpamStatusToID, ClassificationToShortKey)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "IDS_SPAM_SHORT_NOTSCANNED"},       {1, "IDS_SPAM_SHORT_CLEANMAIL"},
        {2, "IDS_SPAM_SHORT_SUSPICIOUSMAIL"},   {3, "IDS_SPAM_SHORT_BULKMAIL"},
        {4, "IDS_SPAM_SHORT_BULKADV"},          {5, "IDS_SPAM_SHORT_BULKPORN"},
        {6, "IDS_SPAM_SHORT_MAIL"},             {7, "IDS_SPAM_SHORT_DANGEROUSMAIL"},
        {8, "IDS_SPAM_SHORT_DANGEROUSATTACH"},  {9, "IDS_SPAM_SHORT_DANGEROUSJAVA"},
        {10, "IDS_SPAM_SHORT_DANGEROUSIFRAME"}, {11, "IDS_SPAM_SHORT_VIRUSDETECTED"},
        {12, "IDS_SPAM_SHORT_EMPTY"},           {13, "IDS_SPAM_BOUNCE_SHORT"},
        {14, "IDS_SPAM_JAPANESE"},              {15, "IDS_SPAM_CYRILLIC"},
        {16, "IDS_SPAM_SHORT_NOTSCANNED"},      {0xFFFFFFFF, "IDS_SPAM_SHORT_NOTSCANNED"},
    };
    for (const auto& [value, key] : cases)
        EXPECT_EQ(SpamStatusToID(value), QString::fromLatin1(key)) << value;
}

TEST(MailName2RealName, AddressesBecomeReadableNames)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"anna.maier@example.com", "Anna Maier"},
        {"anna_maier@example.com", "Anna Maier"},
        {"hans-peter.mueller@x.de", "Hans-Peter Mueller"},
        {"anna@example.com", "anna@example.com"},
        {"anna.maier", "anna.maier"},
        {"anna.maier\t@x", "anna.maier\t@x"},
        {"a.b@x.de\tRest", "A B\tRest"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buffer[64];
        MailName2RealName(c.in, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    // The copy is cut to the destination.
    char small[6];
    // Six bytes hold five characters and the terminator. The cut comes before the conversion:
    // "anna." no longer contains an "@", so it keeps its dot and its small letter. Converting
    // first would have left "Anna " here.
    MailName2RealName("anna.maier@x", small, sizeof small);
    EXPECT_STREQ(small, "anna.");

    // The string version works in place, and it must capitalise by Unicode rules and leave the
    // umlauts intact.
    QString name = QStringLiteral("j\u00FCrgen.m\u00FCller@x.de");
    MailName2RealNameStr(name);
    EXPECT_EQ(name, QStringLiteral("J\u00FCrgen M\u00FCller"));
}

TEST(BuildCID, ContentIdFromTheCurrentTime)
{
    QString cid;
    BuildCID(cid);
    // The value depends on the clock, so the test pins the shape and the ranges instead of a fixed
    // text. The second group is read as decimal and stays below 60, the third is hexadecimal and
    // stays below 24, and the last is one hexadecimal digit from 1 to 12, its upper end set by the
    // pattern and its lower end by the last check.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^cid:(\\d{4})-(\\d{4})-([0-9A-F]{2})-VB-([0-9A-C])$")).match(cid);
    ASSERT_TRUE(m.hasMatch()) << cid.toStdString();
    EXPECT_LT(m.captured(2).toInt(), 60);
    EXPECT_LT(m.captured(3).toInt(nullptr, 16), 24);
    EXPECT_GE(m.captured(4).toInt(nullptr, 16), 1);
}

TEST(SetBits, MaskHelpers)
{
    // The third argument is the mask of bits that may change: 0xFF without 0x0F is 0xF0, and
    // adding 0x05 gives 0xF5. SetBit has no separate mask; its flag decides whether the given bits
    // are switched on (0x10 to 0x13) or off (0x13 to 0x10).
    EXPECT_EQ(SetBitEx(0xFF, 0x05, 0x0F), 0xF5u);
    EXPECT_EQ(SetBitEx(0x00, 0x05, 0x0F), 0x05u);
    EXPECT_EQ(SetBit(0x10, 0x03, true), 0x13u);
    EXPECT_EQ(SetBit(0x13, 0x03, false), 0x10u);
}

TEST(AddressesToTextfield, AppendsSeparatedAddresses)
{
    LoggedOnSession s;
    // The list belongs to no account, as its weak pointer is empty; adding and reading addresses
    // has to work without one.
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    QString text;
    SetAddressesToTextfield(&list, &text);
    EXPECT_EQ(text, QString());
    text = QStringLiteral("x@y");
    SetAddressesToTextfield(&list, &text);
    EXPECT_EQ(text, QStringLiteral("x@y"));

    list.addByMailAddress(QStringLiteral("a@x.de"), QStringLiteral("A"));
    list.addByMailAddress(QStringLiteral("b@x.de"), QString());
    // The separator "; " goes in front of an address when the text already holds something.
    // Starting from "x@y" it therefore appears twice, and after the clear below just once, between
    // the two addresses. The display name "A" is not written.
    SetAddressesToTextfield(&list, &text);
    EXPECT_EQ(text, QStringLiteral("x@y; a@x.de; b@x.de"));
    text.clear();
    SetAddressesToTextfield(&list, &text);
    EXPECT_EQ(text, QStringLiteral("a@x.de; b@x.de"));
    // A null list is accepted and leaves the text as it was.
    SetAddressesToTextfield(nullptr, &text);
    EXPECT_EQ(text, QStringLiteral("a@x.de; b@x.de"));

    // The element is kept in a local variable because the call below takes a raw pointer from it.
    const CApiAddressElement first = list.copyItemAtIndex(0);
    ASSERT_TRUE(first.address);
    QString one = QStringLiteral("to:");
    // The form for a single address appends it bare: no separator is added, even though the text
    // is not empty.
    SetAddressToTextfield(first.address.get(), &one);
    EXPECT_EQ(one, QStringLiteral("to:a@x.de"));
}

// A voice (or fax) message stored in Anna's in-box with its audio bytes as "<item>.001".
struct StoredVoice : AttachSession
{
    // The audio goes in as the bytes of the plain body. A failed store is reported with its error
    // text but does not end the test, because this method has to return a value; the caller then
    // goes on with a default record and must check what it opens.
    DevStoredMail put(unsigned kind, const QString& subject, const QString& caller, const QByteArray& bytes)
    {
        DevMail mail;
        mail.record.setKind(kind);
        mail.subject = subject;
        mail.fromAddress = caller;
        mail.plainBodyBytes = bytes;
        QString error;
        const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(store(), inbox(), mail, &error);
        EXPECT_TRUE(stored) << error.toStdString();
        return stored.value_or(DevStoredMail());
    }
};

// The caller's number wins over the subject, and "No Subject" stands in when both are empty. The
// extension comes from the bytes, not from the name: four bytes "RIFF" give ".wav", and anything
// else, including the three bytes "RIF", gives ".mp3".
TEST(VoiceToAttachment, NamedByCallerOrSubjectWithTheAudioType)
{
    const struct {
        const char* subject;
        const char* caller;
        // Bytes with an explicit length, because the RIFF header contains zeros: 4 for "RIFF", 4
        // for the size and 4 for "WAVE" make 12. A plain C string would end after the fifth byte.
        QByteArray bytes;
        const char* name;
    } cases[] = {
        {"", "", QByteArray("RIFF\x24\0\0\0WAVE", 12), "No Subject.wav"},
        {"", "", QByteArray("ID3\x03 mp3 data"), "No Subject.mp3"},
        {"Anruf", "", QByteArray("RIFF"), "Anruf.wav"},
        {"Anruf", "0301234", QByteArray("RIF"), "Call-From-0301234.mp3"},
    };
    StoredVoice s;
    for (const auto& c : cases) {
        const DevStoredMail stored = s.put(SR_KIND_SOUND, QString::fromLatin1(c.subject),
                                           QString::fromLatin1(c.caller), c.bytes);
        // The cast gives null when the opened item is missing or of another type, so the check
        // below covers both.
        const auto voice = std::dynamic_pointer_cast<CApiVoiceItem>(s.open(stored));
        ASSERT_NE(voice, nullptr) << c.name;
        EXPECT_EQ(GetVoiceEntryExtension(voice.get()), QString::fromLatin1(c.name).right(4)) << c.name;

        // A new mail for each case keeps the count below at 1. That count shows that the
        // attachment was added to the mail and not merely returned.
        auto mail = std::make_shared<CApiMailItem>(nullptr, s.account);
        const std::shared_ptr<CApiAttachment> attachment = VoiceToAttachmentRetained(mail.get(), voice.get());
        ASSERT_NE(attachment, nullptr) << c.name;
        QString name;
        attachment->getDisplayName(name);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(mail->copyAttachments()->getCount(), 1);
    }
}

TEST(VoiceToAttachment, MissingItemsOrFileNameGiveNothing)
{
    StoredVoice s;
    auto mail = std::make_shared<CApiMailItem>(nullptr, s.account);
    auto voice = std::make_shared<CApiVoiceItem>(nullptr, s.account);  // new: no record, no file name
    // Each refusal must also leave the mail as it was, which the count of 0 below confirms.
    EXPECT_EQ(VoiceToAttachmentRetained(nullptr, voice.get()), nullptr);
    EXPECT_EQ(VoiceToAttachmentRetained(mail.get(), nullptr), nullptr);
    EXPECT_EQ(VoiceToAttachmentRetained(mail.get(), voice.get()), nullptr);
    EXPECT_EQ(mail->copyAttachments()->getCount(), 0);
    auto fax = std::make_shared<CApiFaxItem>(nullptr, s.account);
    EXPECT_EQ(FaxToAttachmentRetained(mail.get(), fax.get()), nullptr);
    // A new item (no archive) is taken as WAVE.
    EXPECT_EQ(GetVoiceEntryExtension(voice.get()), QStringLiteral(".wav"));
}

TEST(IsWaveFile, OnlyAFileBeginningWithRiff)
{
    StoredVoice s;
    const struct {
        const char* name;
        QByteArray bytes;
        bool wave;
    } cases[] = {
        {"a.wav", QByteArray("RIFF....WAVE"), true},
        {"b.wav", QByteArray("RIFF"), true},
        {"c.wav", QByteArray("RIF"), false},
        {"d.wav", QByteArray("riff...."), false},
        {"e.wav", QByteArray(), false},
    };
    for (const auto& c : cases) {
        // The same file has two spellings: the item functions take the in-box path with a
        // backslash, while the bytes are written through the local path with a slash.
        const QString path = s.inbox() + QStringLiteral("\\") + QString::fromLatin1(c.name);
        put(s.local(s.inbox()) + QStringLiteral("/") + QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(IsWaveFile(s.account.get(), path), c.wave) << c.name;
    }
    // A file that cannot be found counts as not WAVE, so the extension by path falls to ".mp3".
    // This is the opposite of a new voice item, for which the overload above answers ".wav".
    EXPECT_FALSE(IsWaveFile(s.account.get(), s.inbox() + QStringLiteral("\\missing.wav")));
    EXPECT_EQ(GetVoiceEntryExtension(s.account.get(), s.inbox() + QStringLiteral("\\missing.wav")),
              QStringLiteral(".mp3"));
}

}  // namespace

namespace {

TEST(FaxToAttachment, NamedBySubjectAsTif)
{
    StoredVoice s;
    for (const char* subject : {"Bestellung", ""}) {
        // The length 4 keeps the zero byte that ends the TIFF mark "II*". The caller is left
        // empty, so the name can come from the subject alone.
        const DevStoredMail stored = s.put(SR_KIND_FAX, QString::fromLatin1(subject), QString(), QByteArray("II*\0", 4));
        const auto fax = std::dynamic_pointer_cast<CApiFaxItem>(s.open(stored));
        ASSERT_NE(fax, nullptr);
        auto mail = std::make_shared<CApiMailItem>(nullptr, s.account);
        const std::shared_ptr<CApiAttachment> attachment = FaxToAttachmentRetained(mail.get(), fax.get());
        ASSERT_NE(attachment, nullptr) << subject;
        QString name;
        attachment->getDisplayName(name);
        // The first character of an empty C string is its terminator, so this picks the "No
        // Subject" name for the second pass.
        EXPECT_EQ(name, *subject ? QStringLiteral("Bestellung.tif") : QStringLiteral("No Subject.tif"));
    }
}

}  // namespace
