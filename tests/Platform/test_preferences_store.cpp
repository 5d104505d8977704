/*
 * Checks the preferences store from outside, through its functions and through the ini files it
 * leaves on disk. A fixture points XDG_CONFIG_HOME at a fresh temporary folder before a test and
 * unsets it afterwards, so a test starts without stored values and the user's real configuration
 * stays untouched. Tests write with setValue and read back with copyValue, naming a key, a domain
 * and a host scope; some also look at the file behind filePath for its text, permission bits or
 * inode number. The environment variable belongs to the whole process, so these tests cannot share
 * a process with others running at the same time.
 */
#include "Platform/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using PreferencesStore::Host;

namespace {

const QString kDomain = QStringLiteral("com.pelquin.Qorvel.qz-Client.Test");

class PreferencesStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp before the variable is set, and the test body is then
        // not run; TearDown still is.
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    // Gives the permission bits, with setuid, setgid and sticky among them. A failed stat gives 0,
    // so a missing file cannot pass for one with mode 0600 or 0700.
    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Every test gets a fixture object of its own and so a folder of its own, which is removed
    // with the object, after TearDown.
    QTemporaryDir m_home;
};

}  // namespace

TEST_F(PreferencesStoreTest, EveryValueTypeRoundTripsWithItsType)
{
    // The rows aim at ways to lose a value or its type in a text file: a string with a line break,
    // quotes, ini punctuation and trailing blanks; the text "42", which must not come back as a
    // number; and bytes that begin with a zero, whose length 3 is given because a plain C string
    // would end there.
    const struct {
        const char* key;
        QVariant value;
    } cases[] = {
        {"string", QStringLiteral("Grüße\n\"quoted\" @start ; # = [x]  ")},
        {"emptystring", QString(QLatin1String(""))},
        {"number", qlonglong(-2147483648LL)},
        {"numeric text", QStringLiteral("42")},
        {"flag", true},
        {"data", QByteArray("\0\x01\xff", 3)},
        {"date", QDateTime(QDate(2022, 10, 30), QTime(2, 30), QTimeZone::utc())},
        {"list", QVariantList{QByteArray("a"), QByteArray("b")}},
        {"dict", QVariantMap{{QStringLiteral("k"), qlonglong(1)}}},
    };
    // Everything is written before anything is read, so a write that damages an earlier key shows
    // up too.
    for (const auto& c : cases)
        ASSERT_TRUE(PreferencesStore::setValue(QString::fromUtf8(c.key), c.value, kDomain, Host::Any)) << c.key;
    for (const auto& c : cases) {
        const QVariant back = PreferencesStore::copyValue(QString::fromUtf8(c.key), kDomain, Host::Any);
        // QVariant equality lets number types match across types, an int 1 equals a qlonglong 1,
        // so the type is compared by itself.
        EXPECT_EQ(back.typeId(), c.value.typeId()) << c.key;
        EXPECT_EQ(back, c.value) << c.key;
    }
    EXPECT_FALSE(PreferencesStore::copyValue(QStringLiteral("missing"), kDomain, Host::Any).isValid());
}

TEST_F(PreferencesStoreTest, KeysAndDomainsWithSeparatorsNeverMeet)
{
    // Each would meet another one if "/", "\", "%" or "@" reached QSettings unescaped.
    const QStringList keys = {
        QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a%2Fb"), QStringLiteral("a%5Cb"),
        QStringLiteral("a//b"), QStringLiteral("a\\\\b"), QStringLiteral("/a"), QStringLiteral("\\a"),
        QStringLiteral("a"), QStringLiteral("a/"), QStringLiteral("%"), QString(),
        QStringLiteral("Key"), QStringLiteral("key"), QStringLiteral("server.example\\LastTab"),
        QStringLiteral("Größe"), QStringLiteral("General"), QStringLiteral("a b=c;d#e[f]"),
    };
    // The domains differ only in a suffix with a separator in it, except "..", which would name
    // the parent folder if it were used as a path unchanged.
    const QStringList domains = {kDomain, kDomain + QStringLiteral("/x"), kDomain + QStringLiteral("\\x"),
                                 kDomain + QStringLiteral("@x"), QStringLiteral("..")};
    // The number tells domain and key apart as long as there are fewer than 100 keys: domain 2
    // with key 5 holds 205. Reading starts after the last write, so two names that met would show
    // the later number; if "a/b" met "a//b" in the first domain, key 0 would read 4.
    for (int d = 0; d < domains.size(); ++d)
        for (int k = 0; k < keys.size(); ++k)
            ASSERT_TRUE(PreferencesStore::setValue(keys[k], qlonglong(d * 100 + k), domains[d], Host::Current))
                << qPrintable(domains[d]) << " " << qPrintable(keys[k]);
    for (int d = 0; d < domains.size(); ++d)
        for (int k = 0; k < keys.size(); ++k)
            EXPECT_EQ(PreferencesStore::copyValue(keys[k], domains[d], Host::Current), QVariant(qlonglong(d * 100 + k)))
                << qPrintable(domains[d]) << " " << qPrintable(keys[k]);
    // Every domain is one file in the one folder.
    const QStringList files = QDir(m_home.path() + QStringLiteral("/pelquin")).entryList(QStringList{QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden);
    // Hidden files are listed as well, since a domain such as ".." may give a file name that
    // starts with a dot. A lower count would mean that two domains share a file.
    EXPECT_EQ(files.size(), domains.size()) << qPrintable(files.join(u' '));
    for (const QString& domain : domains)
        EXPECT_EQ(QFileInfo(PreferencesStore::filePath(domain)).path(), m_home.path() + QStringLiteral("/pelquin"));
}

TEST_F(PreferencesStoreTest, HostValuesAndSharedValuesAreApart)
{
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("k"), QStringLiteral("here"), kDomain, Host::Current));
    EXPECT_FALSE(PreferencesStore::copyValue(QStringLiteral("k"), kDomain, Host::Any).isValid());
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("k"), QStringLiteral("everywhere"), kDomain, Host::Any));
    // The shared value was written last under the same key and domain, and still must not replace
    // the one for this host.
    EXPECT_EQ(PreferencesStore::copyValue(QStringLiteral("k"), kDomain, Host::Current), QVariant(QStringLiteral("here")));
    EXPECT_EQ(PreferencesStore::copyValue(QStringLiteral("k"), kDomain, Host::Any), QVariant(QStringLiteral("everywhere")));
}

TEST_F(PreferencesStoreTest, ValuesAreOnDiskAtOnceAndFilesAreForTheOwnerOnly)
{
    const QString path = PreferencesStore::filePath(kDomain);
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("secret"), QStringLiteral("pw"), kDomain, Host::Any));
    // The file is read directly, with no synchronize call before it, so the bytes must have
    // arrived by the time setValue returns.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The type is stored as a tag around the value, which is what lets the text "42" come back as
    // a string.
    EXPECT_TRUE(file.readAll().contains("secret=<string>pw</string>"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(path).path()), mode_t(0700));
    EXPECT_TRUE(PreferencesStore::synchronize(kDomain, Host::Any));

    // A file left open to others is closed to them by the next write.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    // This write has to change something: a value stored again as it stands leaves the file alone,
    // and with it the file's permissions.
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("other"), true, kDomain, Host::Any));
    EXPECT_EQ(modeOf(path), mode_t(0600));
}

TEST_F(PreferencesStoreTest, AValueStoredAgainAsItStandsLeavesTheFileAlone)
{
    // The file is written anew (a new file renamed over the old one) only when a value changes.
    const QString path = PreferencesStore::filePath(kDomain);
    // A file renamed over another has a different inode number, as both exist at that moment, so a
    // changed number shows a rewrite even if the text is the same. A missing file gives 0.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const QVariantMap layout{{QStringLiteral("widths"), QVariantList{qlonglong(200), qlonglong(640)}}};
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("Layout"), layout, kDomain, Host::Current));
    const ino_t written = inode();
    // Without this check a missing file would give 0 both times, and the comparison below would
    // pass without proving anything.
    ASSERT_NE(written, ino_t(0));
    EXPECT_TRUE(PreferencesStore::setValue(QStringLiteral("Layout"), layout, kDomain, Host::Current));
    // Removing a key that is not there counts as success and as no change.
    EXPECT_TRUE(PreferencesStore::setValue(QStringLiteral("Missing"), QVariant(), kDomain, Host::Current));
    EXPECT_EQ(inode(), written);
    // The same value for every host is another value.
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("Layout"), layout, kDomain, Host::Any));
    EXPECT_NE(inode(), written);
    EXPECT_EQ(PreferencesStore::copyValue(QStringLiteral("Layout"), kDomain, Host::Any), QVariant(layout));
    // The number is taken afresh because the first file is gone by now and its inode number may be
    // used again.
    const ino_t shared = inode();
    // An empty map is a value like any other and is stored; removal is asked for with an invalid
    // QVariant.
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("Layout"), QVariantMap{}, kDomain, Host::Current));
    EXPECT_NE(inode(), shared);
    EXPECT_EQ(PreferencesStore::copyValue(QStringLiteral("Layout"), kDomain, Host::Current), QVariant(QVariantMap{}));
}

TEST_F(PreferencesStoreTest, InvalidValueRemovesTheKey)
{
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("k"), qlonglong(1), kDomain, Host::Any));
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("k"), QVariant(), kDomain, Host::Any));
    EXPECT_FALSE(PreferencesStore::copyValue(QStringLiteral("k"), kDomain, Host::Any).isValid());
}

TEST_F(PreferencesStoreTest, UnstorableValueLeavesTheOldOne)
{
    ASSERT_TRUE(PreferencesStore::setValue(QStringLiteral("k"), QStringLiteral("old"), kDomain, Host::Any));
    // Two kinds of refusal: 2.5 for its type, a double, and the string for its control character,
    // although strings as such can be stored. Both must be found out before the old entry is
    // touched.
    EXPECT_FALSE(PreferencesStore::setValue(QStringLiteral("k"), 2.5, kDomain, Host::Any));
    EXPECT_FALSE(PreferencesStore::setValue(QStringLiteral("k"), QStringLiteral("bell\a"), kDomain, Host::Any));
    EXPECT_EQ(PreferencesStore::copyValue(QStringLiteral("k"), kDomain, Host::Any), QVariant(QStringLiteral("old")));
}

TEST_F(PreferencesStoreTest, HandEditedGarbageReadsAsMissing)
{
    // No setValue has run in this test, so the folder has to be made by hand.
    QDir().mkpath(m_home.path() + QStringLiteral("/pelquin"));
    QFile file(PreferencesStore::filePath(kDomain));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Values for Host::Any are looked up in a section named after the bare domain. "plain" has no
    // type tag, "broken" lacks its closing tag and "bytes" uses the notation of QSettings itself;
    // none of them is the tagged form the store reads.
    file.write("[" + kDomain.toUtf8() + "]\nplain=hello\nbroken=<integer>1\nbytes=@ByteArray(abc)\n"
               "good=<integer>7</integer>\n");
    file.close();
    for (const char* key : {"plain", "broken", "bytes"})
        EXPECT_FALSE(PreferencesStore::copyValue(QString::fromLatin1(key), kDomain, Host::Any).isValid()) << key;
    // A bad entry must not spoil its neighbours in the same file.
    EXPECT_EQ(PreferencesStore::copyValue(QStringLiteral("good"), kDomain, Host::Any), QVariant(qlonglong(7)));
}

TEST_F(PreferencesStoreTest, UnwritableFolderIsReportedAsFailure)
{
    // The config folder is a plain file, so nothing can be made inside it.
    const QString blocked = m_home.path() + QStringLiteral("/blocked");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Replaces the value from SetUp. Nothing has to be put back, since TearDown unsets the
    // variable whatever it holds.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocked));
    EXPECT_FALSE(PreferencesStore::setValue(QStringLiteral("k"), true, kDomain, Host::Any));
    // A value that could not be saved must not be answered from memory as if it had been.
    EXPECT_FALSE(PreferencesStore::copyValue(QStringLiteral("k"), kDomain, Host::Any).isValid());
}
