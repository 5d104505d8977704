/*
 * Runs the profile store against real preference files in a temporary config directory, so stored
 * bytes, domains and file modes can be checked as well as return values. The tests climb three
 * layers: single values in named sections, the keyed archive of one server profile, and the saved
 * list of such archives with an index naming the last used one. Many tests write through the upper
 * functions and read back through the raw store, or the reverse, which pins the stored form and
 * not just the round trip. The store location comes from an environment variable, so it has to be
 * set before a test touches the store.
 */
#include "Platform/KeyedArchive.h"
#include "Platform/PreferencesStore.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using PreferencesStore::Host;

namespace {

// The profile list and its index live in this domain. Section values live in a domain made of this
// name, a dot and the section name, which is how "Settings" leads to the constant below.
const QString kListDomain = QStringLiteral("com.pelquin.Qorvel.qz-Client");
const QString kSettingsDomain = QStringLiteral("com.pelquin.Qorvel.qz-Client.Settings");

// GoogleTest builds a new fixture object for each test, so each one starts with an empty directory
// and sees nothing a previous test stored.
class ProfileStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. Without a valid directory the
        // writes could land in the real configuration of the user running the tests.
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }
    void TearDown() override
    {
        // The last working server is held in Settings, outside the fixture, so it outlives a test.
        // One test expects it to be empty at its start, which depends on this reset.
        Settings::setLastWorkingServer(nullptr);
        // This runs before m_home is destroyed, so the variable does not go on naming a removed
        // directory.
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Without a login argument the login stays a null string. Tests also pass a null server name
    // on purpose, which is a different case from an empty one.
    static std::shared_ptr<ServerEntry> profile(const QString& server, const QString& login = QString())
    {
        auto entry = std::make_shared<ServerEntry>();
        entry->setServer(server);
        entry->setLogin(login);
        return entry;
    }
    // Gives the server names in list order. Reading appends to the list it is handed, so a new
    // local list is needed to see just the stored entries; elements that cannot be decoded are
    // missing from the result.
    static QStringList storedServers()
    {
        ServerEntryList entries;
        Settings::getLastServerEntries(&entries);
        QStringList names;
        for (const auto& e : entries)
            names << e->getServer();
        return names;
    }
    // Reads the raw value, past the typed getters. The host is part of the address: a value
    // written for the current host is not found under Host::Any, so checks on section values have
    // to pass Host::Current.
    static QVariant stored(const QString& key, const QString& domain = kListDomain, Host host = Host::Any)
    {
        return PreferencesStore::copyValue(key, domain, host);
    }

    QTemporaryDir m_home;
};

}  // namespace

// Section store

TEST_F(ProfileStoreTest, NumbersRoundTripAndMissingOrForeignValuesGiveTheDefault)
{
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an
    // int, and the minus sign is applied after the literal gets its type.
    WriteProfileInt32("Settings", "Neg", -2147483647 - 1);
    WriteProfileInt32("Settings", "Pos", 2147483647);
    EXPECT_EQ(GetProfileInt32("Settings", "Neg", 5), -2147483647 - 1);
    EXPECT_EQ(GetProfileInt32("Settings", "Pos", 5), 2147483647);
    EXPECT_EQ(GetProfileInt32("Settings", "Missing", 5), 5);
    EXPECT_EQ(GetProfileInt32("Other", "Pos", 5), 5);

    // Text is not parsed as a number: "12" gives the default 7, not 12.
    WriteProfileString("Settings", "Text", QStringLiteral("12"));
    EXPECT_EQ(GetProfileInt32("Settings", "Text", 7), 7);
    // 1 << 32 is 4294967296, whose low 32 bits are 0. Getting 7 and not 0 shows that a value too
    // large for the result is rejected and not truncated.
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("Big"), qlonglong(1) << 32, kSettingsDomain, Host::Current));
    EXPECT_EQ(GetProfileInt32("Settings", "Big", 7), 7);
    // QVariant would convert true to 1, so the default here shows that the stored type is checked
    // before the value is used.
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("Flag"), true, kSettingsDomain, Host::Current));
    EXPECT_EQ(GetProfileInt32("Settings", "Flag", 7), 7);
}

TEST_F(ProfileStoreTest, StringsGiveTheDefaultWhenEmptyMissingOrNoText)
{
    // The old content makes it visible if a call leaves its output untouched.
    QString out = QStringLiteral("stale");
    WriteProfileString("Settings", "ECTFrom", QStringLiteral("!0711 Grüße"));
    GetProfileString("Settings", "ECTFrom", QStringLiteral("def"), out);
    EXPECT_EQ(out, QStringLiteral("!0711 Grüße"));

    WriteProfileString("Settings", "ServerName", QStringLiteral(""));
    GetProfileString("Settings", "ServerName", QStringLiteral("def"), out);
    EXPECT_EQ(out, QStringLiteral("def"));
    // The empty string really is in the store; it is the reader that replaces it with the default.
    // A caller therefore cannot tell an empty value from a missing one through GetProfileString.
    EXPECT_EQ(stored(QStringLiteral("ServerName"), kSettingsDomain, Host::Current), QVariant(QStringLiteral("")));

    GetProfileString("Settings", "Missing", QStringLiteral("def"), out);
    EXPECT_EQ(out, QStringLiteral("def"));
    WriteProfileInt32("Settings", "Number", 3);
    GetProfileString("Settings", "Number", QStringLiteral("def"), out);
    EXPECT_EQ(out, QStringLiteral("def"));

    // The text goes through its UTF-8 C string.
    WriteProfileString("Settings", "Cut", QStringLiteral("before") + QChar(0) + QStringLiteral("after"));
    // The text was cut at its zero character when it was written, so "after" is lost. With a null
    // default, the result can have come from the store alone.
    GetProfileString("Settings", "Cut", QString(), out);
    EXPECT_EQ(out, QStringLiteral("before"));
}

// The binary getter takes no default, so an empty output stands for a missing key, a value of
// another type and a stored empty array alike.
TEST_F(ProfileStoreTest, BinaryEmptiesItsOutputFirst)
{
    // The length is given because the first byte is zero; taken as a C string the array would be
    // empty. 0xFF cannot occur in UTF-8, so the bytes also show that no text conversion takes
    // place.
    const QByteArray bytes("\0\x01\xff\n", 4);
    WriteProfileBinary("Settings", "Blob", bytes);
    QByteArray out("stale");
    GetProfileBinary("Settings", "Blob", out);
    EXPECT_EQ(out, bytes);
    for (const char* key : {"Missing", "Text", "Empty"}) {
        WriteProfileString("Settings", "Text", QStringLiteral("abc"));
        WriteProfileBinary("Settings", "Empty", QByteArray());
        // Has to be refilled in each round, since the previous call has emptied it and a getter
        // that did nothing would then pass.
        out = "stale";
        GetProfileBinary("Settings", key, out);
        EXPECT_TRUE(out.isEmpty()) << key;
    }
}

TEST_F(ProfileStoreTest, SectionNamesTheDomainAndValuesBelongToThisHost)
{
    WriteProfileInt32("Settings", "LastTab", 4);
    // The 32-bit number is stored widened to 64 bits, so raw comparisons need qlonglong.
    EXPECT_EQ(stored(QStringLiteral("LastTab"), kSettingsDomain, Host::Current), QVariant(qlonglong(4)));
    EXPECT_FALSE(stored(QStringLiteral("LastTab"), kSettingsDomain, Host::Any).isValid());
    // An empty section name still gets its dot, so the value lands in a domain ending in a dot and
    // stays apart from the domain of the profile list.
    WriteProfileInt32("", "K", 1);
    EXPECT_EQ(stored(QStringLiteral("K"), kListDomain + u'.', Host::Current), QVariant(qlonglong(1)));
    EXPECT_FALSE(stored(QStringLiteral("K"), kListDomain, Host::Current).isValid());
}

TEST_F(ProfileStoreTest, PerServerKeysJoinServerAndKeyWithABackslash)
{
    const QString a = QStringLiteral("mail.example/a");
    const QString b = QStringLiteral("Mail.Example\\b");
    // The server name goes into the key as it stands, giving "mail.example/a\LastTab" and
    // "Mail.Example\b\LastTab". Slashes and backslashes inside the name are neither escaped nor
    // taken as a path.
    WriteServerProfileInt32("Settings", a, "LastTab", 2);
    WriteServerProfileInt32("Settings", b, "LastTab", 3);
    WriteServerProfileString("Settings", a, "Folder", QStringLiteral("Posteingang\\Ä"));
    EXPECT_EQ(GetServerProfileInt32("Settings", a, "LastTab", 0), 2);
    EXPECT_EQ(GetServerProfileInt32("Settings", b, "LastTab", 0), 3);
    // A server name that is just the beginning of a stored one finds nothing, as the whole joined
    // key has to match.
    EXPECT_EQ(GetServerProfileInt32("Settings", QStringLiteral("mail.example"), "LastTab", 9), 9);
    EXPECT_EQ(stored(a + QStringLiteral("\\LastTab"), kSettingsDomain, Host::Current), QVariant(qlonglong(2)));
    QString out;
    GetServerProfileString("Settings", a, "Folder", QStringLiteral("def"), out);
    EXPECT_EQ(out, QStringLiteral("Posteingang\\Ä"));
    // The plain getter reaches the same value when it is given the joined key, so the two families
    // of functions share one key space.
    EXPECT_EQ(GetProfileInt32("Settings", "mail.example/a\\LastTab", 0), 2);

    // A null server name makes no key.
    WriteServerProfileInt32("Settings", QString(), "LastTab", 8);
    EXPECT_EQ(GetServerProfileInt32("Settings", QString(), "LastTab", 9), 9);
    // A null server name must not degrade to a key that starts with the backslash, since all
    // nameless servers would then share that value.
    EXPECT_FALSE(stored(QStringLiteral("\\LastTab"), kSettingsDomain, Host::Current).isValid());
}

TEST_F(ProfileStoreTest, NamesThatAreNoTextReadTheDefaultAndWriteNothing)
{
    // In the first two rows a lead byte is followed by a plain letter, in the third the sequence
    // ends one byte early, and in the fourth a slash is encoded in two bytes where UTF-8 allows
    // just one. The literal is split before "b" because that letter would otherwise be read as
    // part of the hex escape.
    const struct {
        const char* what;
        const char* section;
        const char* key;
    } cases[] = {
        {"key not UTF-8", "Settings", "K\xe4y"},
        {"section not UTF-8", "Sett\xc3ngs", "Key"},
        {"truncated sequence", "Settings", "Key\xe2\x82"},
        {"overlong slash", "Settings", "a\xc0\xaf" "b"},
        {"null key", "Settings", nullptr},
        {"null section", nullptr, "Key"},
    };
    // Writers return nothing, so each kind of write is tried first and the readers then have to
    // give their defaults, or an empty array for binary data.
    for (const auto& c : cases) {
        WriteProfileInt32(c.section, c.key, 1);
        WriteProfileString(c.section, c.key, QStringLiteral("x"));
        WriteProfileBinary(c.section, c.key, QByteArray("x"));
        WriteServerProfileInt32(c.section, QStringLiteral("srv"), c.key, 1);
        EXPECT_EQ(GetProfileInt32(c.section, c.key, 5), 5) << c.what;
        EXPECT_EQ(GetServerProfileInt32(c.section, QStringLiteral("srv"), c.key, 5), 5) << c.what;
        QString text;
        GetProfileString(c.section, c.key, QStringLiteral("def"), text);
        EXPECT_EQ(text, QStringLiteral("def")) << c.what;
        QByteArray bytes("stale");
        GetProfileBinary(c.section, c.key, bytes);
        EXPECT_TRUE(bytes.isEmpty()) << c.what;
    }
    // Looks at the disk because the readers alone prove too little: a write under a mangled name
    // would also leave them returning the default.
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + QStringLiteral("/pelquin")));
}

// Profile archive

TEST_F(ProfileStoreTest, ProfileArchiveKeepsEveryFieldUnderItsKey)
{
    // The half second is there to show that the archive keeps milliseconds and does not round to
    // whole seconds.
    const QDateTime date(QDate(2021, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc());
    // The small numbers differ from field to field, so two swapped keys would show up when reading
    // back. The texts bring in an umlaut, a backslash and markup characters that a text format may
    // have to escape.
    const ServerEntry entry(QStringLiteral("Zentrale"), QStringLiteral("qz.example"), QStringLiteral("Jörg"),
                            QStringLiteral("DOM\\joerg"), QStringLiteral("geh<eim>&"), -3, date, true, 4,
                            QStringLiteral("8443"), true, true, false, 5, 6, 7, 2024, 1, QStringLiteral("week"));
    KeyedArchiver coder;
    entry.encodeWithCoder(coder);
    const QStringList keys = coder.dictionary().keys();
    // Compared as sets, because order does not matter, while a missing key and an additional one
    // both fail. These names are the stored format, so renaming one would make existing profiles
    // unreadable or incomplete.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{"description", "server", "username", "login", "password", "portstring", "options",
                             "defserver", "ldate", "tls", "mailtemplate", "mailtemplate_set", "safePass", "lasttab",
                             "lastcalendartab", "lastcalmonth", "lastcalday", "lastcalyear", "lastcaldateset",
                             "calcaptured"}));
    // Marks that the mail template flag was stored deliberately. Without it the decoder would turn
    // the false of this entry into true.
    EXPECT_EQ(coder.dictionary().value(QStringLiteral("mailtemplate_set")), QVariant(true));

    const QByteArray data = entry.newEncodeServerEntry();
    // The fields sit one level down, in an object under the root key "ServerEntry"; the decoder
    // looks for exactly that key.
    ASSERT_TRUE(KeyedUnarchiver::fromData(data)->decodeObject(QStringLiteral("ServerEntry")).has_value());
    const std::unique_ptr<ServerEntry> back = ServerEntry::newDecodeServerEntry(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getDescription(), QStringLiteral("Zentrale"));
    EXPECT_EQ(back->getServer(), QStringLiteral("qz.example"));
    EXPECT_EQ(back->getUsername(), QStringLiteral("Jörg"));
    EXPECT_EQ(back->getLogin(), QStringLiteral("DOM\\joerg"));
    EXPECT_EQ(back->getPassword(), QStringLiteral("geh<eim>&"));
    EXPECT_EQ(back->getPortstring(), QStringLiteral("8443"));
    EXPECT_EQ(back->getOptions(), -3);
    EXPECT_TRUE(back->getDefServer());
    EXPECT_EQ(back->getlDate(), date);
    EXPECT_TRUE(back->getTls());
    EXPECT_FALSE(back->getMailTemplate());
    EXPECT_TRUE(back->getSafePassword());
    EXPECT_EQ(back->getLasttab(), 4);
    EXPECT_EQ(back->getLastCalendartab(), 5);
    EXPECT_EQ(back->GetLastCalDay(), 6);
    EXPECT_EQ(back->GetLastCalMonth(), 7);
    EXPECT_EQ(back->GetLastCalYear(), 2024);
    EXPECT_EQ(back->GetLastCalDateSet(), 1);
    EXPECT_EQ(back->getCalenarCaptured(), QStringLiteral("week"));
}

TEST_F(ProfileStoreTest, UnsavedPasswordComesBackEmptyAndNilTextsStayNil)
{
    ServerEntry entry;
    entry.setServer(QStringLiteral("qz"));
    entry.setPassword(QStringLiteral("typed"));
    // With this flag off the password is left out of the archive, though the entry in memory keeps
    // it.
    entry.setSafePassword(false);
    entry.setTempLoginData(QStringLiteral("u"), QStringLiteral("p"));
    // Searches the raw bytes, so the password may not show up under any key at all.
    EXPECT_FALSE(entry.newEncodeServerEntry().contains("typed"));
    const std::unique_ptr<ServerEntry> back = ServerEntry::newDecodeServerEntry(entry.newEncodeServerEntry());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPassword(), QStringLiteral(""));
    // A password that was not saved reads as empty but not null, unlike a description or login
    // that was not set, which comes back null. Code that tests isNull() depends on the difference.
    EXPECT_FALSE(back->getPassword().isNull());
    EXPECT_TRUE(back->getDescription().isNull());
    EXPECT_TRUE(back->getLogin().isNull());
    EXPECT_FALSE(back->getlDate().isValid());
    // The temporary login set above belongs to the object in memory and does not travel through
    // the archive.
    EXPECT_TRUE(back->getTempUser().isEmpty());
    EXPECT_TRUE(back->getTempPw().isEmpty());
    EXPECT_EQ(entry.getPassword(), QStringLiteral("typed"));
}

TEST_F(ProfileStoreTest, ProfileWithoutMailTemplateSetGetsTheMailTemplate)
{
    ServerEntry entry;
    entry.setServer(QStringLiteral("old"));
    KeyedArchiver coder;
    entry.encodeWithCoder(coder);
    // The invalid QVariant stands for a profile that lacks the key altogether. A stored false has
    // to behave the same way, so just a true marker makes the decoder use the stored flag.
    for (const QVariant& set : {QVariant(), QVariant(false)}) {
        QVariantMap object = coder.dictionary();
        object.remove(QStringLiteral("mailtemplate_set"));
        if (set.isValid())
            object.insert(QStringLiteral("mailtemplate_set"), set);
        const QByteArray data = PropertyList::write(QVariantMap{{QStringLiteral("ServerEntry"), object}});
        const std::unique_ptr<ServerEntry> back = ServerEntry::newDecodeServerEntry(data);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->getMailTemplate());
    }
}

TEST_F(ProfileStoreTest, DataWithoutAReadableProfileDecodesToNull)
{
    ServerEntry entry;
    KeyedArchiver coder;
    entry.encodeWithCoder(coder);
    QVariantMap wrongType = coder.dictionary();
    // One number stored as text is enough to reject the whole profile; the field is neither
    // converted nor given a default.
    wrongType.insert(QStringLiteral("lasttab"), QStringLiteral("4"));
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x00\x01 junk", 7)},
        {"other root key", PropertyList::write(QVariantMap{{QStringLiteral("Other"), coder.dictionary()}})},
        {"root not an object", PropertyList::write(QVariantMap{{QStringLiteral("ServerEntry"), QStringLiteral("x")}})},
        {"field of the wrong type", PropertyList::write(QVariantMap{{QStringLiteral("ServerEntry"), wrongType}})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ServerEntry::newDecodeServerEntry(c.data)) << c.what;
}

// Saved server list

TEST_F(ProfileStoreTest, SetLastServerReplacesTheProfileWithTheSameServerName)
{
    // Positions count from zero, so "c" sits at index 2, the value expected in "Serverlast" below.
    ASSERT_TRUE(Settings::setLastServerEntries({profile(QStringLiteral("a")), profile(QStringLiteral("b")),
                                                profile(QStringLiteral("c")), profile(QStringLiteral("d"))}));
    auto changed = profile(QStringLiteral("c"), QStringLiteral("newlogin"));
    ASSERT_TRUE(Settings::setLastServer(changed.get()));
    EXPECT_EQ(stored(QStringLiteral("Serverlast")), QVariant(qlonglong(2)));
    EXPECT_EQ(storedServers(), (QStringList{"a", "b", "c", "d"}));
    const std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getServer(), QStringLiteral("c"));
    // The new login proves that the stored profile was replaced. Merely selecting the old "c"
    // would give the same index and the same name.
    EXPECT_EQ(last->getLogin(), QStringLiteral("newlogin"));
}

TEST_F(ProfileStoreTest, SetLastServerAppendsANewNameAndKeepsNamesDifferingInCase)
{
    ASSERT_TRUE(Settings::setLastServer(profile(QStringLiteral("qz.example")).get()));
    EXPECT_EQ(stored(QStringLiteral("Serverlast")), QVariant(qlonglong(0)));
    // Names are compared exactly, so "QZ.example" does not match "qz.example" at index 0 and is
    // appended at index 1.
    ASSERT_TRUE(Settings::setLastServer(profile(QStringLiteral("QZ.example")).get()));
    EXPECT_EQ(stored(QStringLiteral("Serverlast")), QVariant(qlonglong(1)));
    ASSERT_TRUE(Settings::setLastServer(profile(QStringLiteral("other")).get()));
    EXPECT_EQ(stored(QStringLiteral("Serverlast")), QVariant(qlonglong(2)));
    EXPECT_EQ(storedServers(), (QStringList{"qz.example", "QZ.example", "other"}));
    EXPECT_EQ(Settings::copyLastServer()->getServer(), QStringLiteral("other"));
    EXPECT_FALSE(Settings::setLastServer(nullptr));
}

TEST_F(ProfileStoreTest, ProfilesWithoutServerNameMatchNone)
{
    ASSERT_TRUE(Settings::setLastServer(profile(QString()).get()));
    // If two null names counted as equal, this call would replace the first profile and the list
    // would hold one element instead of two.
    ASSERT_TRUE(Settings::setLastServer(profile(QString()).get()));
    EXPECT_EQ(stored(QStringLiteral("Serverlist")).toList().size(), 2);
    EXPECT_FALSE(LoginCredentialExists());
}

TEST_F(ProfileStoreTest, StoredIndexOutOfRangeSelectsTheFirstProfile)
{
    ASSERT_TRUE(Settings::setLastServerEntries({profile(QStringLiteral("first")), profile(QStringLiteral("second"))}));
    // With two profiles the valid indexes are 0 and 1, so 2 is the first one beyond the end. The
    // text "1" would pick "second" if it were converted, and picking "first" shows that it is not.
    const struct {
        const char* what;
        QVariant last;
        const char* expected;
    } cases[] = {
        {"in range", qlonglong(1), "second"},
        {"beyond the end", qlonglong(7), "first"},
        {"at the end", qlonglong(2), "first"},
        {"negative", qlonglong(-1), "first"},
        {"missing", QVariant(), "first"},
        {"not a number", QStringLiteral("1"), "first"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Settings::setObjectValue(c.last, QStringLiteral("Serverlast")));
        const std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
        ASSERT_TRUE(last) << c.what;
        EXPECT_EQ(last->getServer(), QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST_F(ProfileStoreTest, EmptyStoreHasNoLastServerAndNoCredentials)
{
    EXPECT_FALSE(Settings::copyLastServer());
    EXPECT_FALSE(LoginCredentialExists());
    ServerEntryList entries;
    Settings::getLastServerEntries(&entries);
    EXPECT_TRUE(entries.empty());
    // A null list pointer is accepted and ignored.
    Settings::getLastServerEntries(nullptr);
    // A stored but empty list has no first profile to fall back on, so there is still no last
    // server.
    ASSERT_TRUE(Settings::setLastServerEntries({}));
    EXPECT_FALSE(Settings::copyLastServer());

    // This profile exists and is the last one, yet its name is empty. Credentials count as present
    // once the selected profile has a server name, as the next step shows.
    ASSERT_TRUE(Settings::setLastServer(profile(QStringLiteral("")).get()));
    EXPECT_FALSE(LoginCredentialExists());
    ASSERT_TRUE(Settings::setLastServer(profile(QStringLiteral("qz")).get()));
    EXPECT_TRUE(LoginCredentialExists());
}

TEST_F(ProfileStoreTest, ListRoundTripsInOrderAndLeavesTheLastIndexAlone)
{
    ServerEntryList saved;
    for (const char* name : {"c", "a", "b"}) {
        auto entry = profile(QString::fromLatin1(name), QStringLiteral("user-") + QLatin1String(name));
        entry->setPassword(QStringLiteral("pw-") + QLatin1String(name));
        // Needed for the password comparison below, since an unsaved password would come back
        // empty.
        entry->setSafePassword(true);
        entry->setLasttab(int32_t(name[0]));
        saved.push_back(entry);
    }
    // Set before the list is saved, to show that saving does not reset it. Index 2 is "b" in the
    // order c, a, b, and that is the server expected at the end.
    ASSERT_TRUE(Settings::setNumberValue(2, QStringLiteral("Serverlast")));
    ASSERT_TRUE(Settings::setLastServerEntries(saved));
    EXPECT_EQ(stored(QStringLiteral("Serverlast")), QVariant(qlonglong(2)));

    // Starts with one entry because reading appends and does not clear. That is why the stored
    // profile i is found at position i + 1.
    ServerEntryList back{profile(QStringLiteral("kept"))};
    Settings::getLastServerEntries(&back);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0]->getServer(), QStringLiteral("kept"));
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(back[i + 1]->getServer(), saved[i]->getServer());
        EXPECT_EQ(back[i + 1]->getLogin(), saved[i]->getLogin());
        EXPECT_EQ(back[i + 1]->getPassword(), saved[i]->getPassword());
        EXPECT_EQ(back[i + 1]->getLasttab(), saved[i]->getLasttab());
    }
    EXPECT_EQ(Settings::copyLastServer()->getServer(), QStringLiteral("b"));

    // The list belongs to every host, in a file only its owner can read.
    EXPECT_FALSE(stored(QStringLiteral("Serverlist"), kListDomain, Host::Current).isValid());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(PreferencesStore::filePath(kListDomain)).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others. The list can contain passwords.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileStoreTest, UnreadableListElementsAreSkipped)
{
    const QVariantList list{profile(QStringLiteral("a"))->newEncodeServerEntry(), QByteArray("garbage"),
                            QStringLiteral("not data"), profile(QStringLiteral("b"))->newEncodeServerEntry()};
    ASSERT_TRUE(Settings::setObjectValue(list, QStringLiteral("Serverlist")));
    EXPECT_EQ(storedServers(), (QStringList{"a", "b"}));
    ASSERT_TRUE(Settings::setLastServer(profile(QStringLiteral("b")).get()));
    // The index counts raw list elements, including unreadable ones. "b" is the second readable
    // profile but the fourth element, so 3 is stored and not 1; an index into the decoded entries
    // must not be mixed up with it.
    EXPECT_EQ(stored(QStringLiteral("Serverlast")), QVariant(qlonglong(3)));
    ASSERT_TRUE(Settings::setNumberValue(1, QStringLiteral("Serverlast")));
    // Index 1 is within range but holds garbage, and the result is null. The fallback to the first
    // profile covers a bad index, not a bad element.
    EXPECT_FALSE(Settings::copyLastServer());
}

TEST_F(ProfileStoreTest, ProfileThatCannotBeArchivedLeavesTheListAsItWas)
{
    ASSERT_TRUE(Settings::setLastServer(profile(QStringLiteral("a")).get()));
    auto bad = profile(QStringLiteral("b"));
    bad->setSafePassword(true);
    // The bell control character makes encoding fail. It matters just because the password is to
    // be saved; otherwise it would be left out of the archive.
    bad->setPassword(QStringLiteral("bell\a"));
    EXPECT_TRUE(bad->newEncodeServerEntry().isNull());
    EXPECT_FALSE(Settings::setLastServer(bad.get()));
    // Saving is all or nothing: the good profile "c" is not stored either, and the old list stays
    // in place.
    EXPECT_FALSE(Settings::setLastServerEntries({profile(QStringLiteral("c")), bad}));
    EXPECT_EQ(storedServers(), (QStringList{"a"}));
}

TEST_F(ProfileStoreTest, ObjectAndNumberValuesAndTheLastWorkingServer)
{
    // Backslash and slash are ordinary characters in a key and come back unchanged.
    ASSERT_TRUE(Settings::setObjectValue(QStringLiteral("v"), QStringLiteral("Key\\with/slashes")));
    EXPECT_EQ(Settings::copyObjectValueForKey(QStringLiteral("Key\\with/slashes")), QVariant(QStringLiteral("v")));
    ASSERT_TRUE(Settings::setNumberValue(-5, QStringLiteral("n")));
    EXPECT_EQ(Settings::copyNumberForKey(QStringLiteral("n")), QVariant(qlonglong(-5)));
    EXPECT_FALSE(Settings::copyObjectValueForKey(QStringLiteral("missing")).isValid());

    EXPECT_FALSE(Settings::lastWorkingServer());
    auto working = profile(QStringLiteral("qz"));
    Settings::setLastWorkingServer(working);
    // Compares pointers, so the same shared object has to come back and not an equal copy.
    EXPECT_EQ(Settings::lastWorkingServer(), working);
    Settings::setLastWorkingServer(nullptr);
    EXPECT_FALSE(Settings::lastWorkingServer());
}
