// The development server's configuration file: users with their addresses and numbers, groups and
// the server values the system-record calls answer.
#include "DevServer/ServerConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The ASSERT leaves only this helper, so after a failed open the calling test still goes on to
// load. The file is closed, and its buffered text written out, when f goes out of scope, so the
// text is complete before the caller loads it.
void writeIni(const QString& dir, const QByteArray& text)
{
    QFile f(QDir(dir).filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

TEST(ServerConfig, ReadsUsersGroupsAndServerValues)
{
    QTemporaryDir dir;
    // The literal is split inside Prüfer because a hex escape takes in every hex digit that
    // follows: without the split, the f and e would join \xBC. Müller needs no split, as l is no
    // hex digit. The number before each backslash counts entries from 1 and is not the id: user
    // entry 1 has id 7.
    writeIni(dir.path(), "[server]\n"
                         "name=QORVEL-TEST\n"
                         "settings=1\n"
                         "minClientVIntern=2650\n"
                         "backend=2\n"
                         "categories=Kunden, Lieferanten, Pr\xC3\xBC" "fer\n"
                         "[users]\n"
                         "size=1\n"
                         "1\\id=7\n"
                         "1\\login=anna\n"
                         "1\\name=Anna M\xC3\xBCller\n"
                         "1\\mail=anna@example.org\n"
                         "1\\fax=+49 30 1\n"
                         "1\\phone=+49 30 2\n"
                         "1\\sms=+49 170 3\n"
                         "1\\group=40\n"
                         "[groups]\n"
                         "size=1\n"
                         "1\\id=40\n"
                         "1\\name=Vertrieb\n");
    ServerConfig cfg;
    QString error;
    ASSERT_TRUE(cfg.load(dir.path(), &error)) << error.toStdString();
    EXPECT_EQ(cfg.serverSettings, 1);
    EXPECT_EQ(cfg.minClientVIntern, 2650);
    EXPECT_EQ(cfg.backEnd, 2);
    // The list is split at its commas and the blank after each comma is dropped.
    EXPECT_EQ(cfg.addressCategories,
              (QStringList{QStringLiteral("Kunden"), QStringLiteral("Lieferanten"), QStringLiteral("Pr\u00FCfer")}));
    const DevUser* anna = cfg.findUser(7);
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->displayName, QStringLiteral("Anna M\u00FCller"));
    EXPECT_EQ(anna->mailAddress, QStringLiteral("anna@example.org"));
    EXPECT_EQ(anna->fax, QStringLiteral("+49 30 1"));
    EXPECT_EQ(anna->phone, QStringLiteral("+49 30 2"));
    EXPECT_EQ(anna->sms, QStringLiteral("+49 170 3"));
    EXPECT_EQ(anna->group, 40);
    ASSERT_NE(cfg.findGroup(40), nullptr);
    EXPECT_EQ(cfg.findGroup(40)->name, QStringLiteral("Vertrieb"));
    // An unknown id gives null, not an empty user.
    EXPECT_EQ(cfg.findUser(8), nullptr);

    // What is saved loads back the same.
    QTemporaryDir other;
    // A second folder makes sure that the values compared below come from what save wrote, not
    // from the text above.
    ASSERT_TRUE(cfg.save(other.path()));
    ServerConfig again;
    ASSERT_TRUE(again.load(other.path(), &error)) << error.toStdString();
    EXPECT_EQ(again.addressCategories, cfg.addressCategories);
    EXPECT_EQ(again.backEnd, 2);
    EXPECT_EQ(again.minClientVIntern, 2650);
    // This must be an ASSERT, since users[0] is read next.
    ASSERT_EQ(again.users.size(), 1);
    EXPECT_EQ(again.users[0].mailAddress, anna->mailAddress);
    EXPECT_EQ(again.users[0].sms, anna->sms);
    EXPECT_EQ(again.users[0].group, 40);
    ASSERT_EQ(again.groups.size(), 1);
    EXPECT_EQ(again.groups[0].name, QStringLiteral("Vertrieb"));
}

TEST(ServerConfig, RefusesAGroupWithoutId)
{
    QTemporaryDir dir;
    // The entry has a name but no id. The whole load fails, and the message gives the entry's
    // number in the file.
    writeIni(dir.path(), "[groups]\nsize=1\n1\\name=Vertrieb\n");
    ServerConfig cfg;
    QString error;
    EXPECT_FALSE(cfg.load(dir.path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("group entry 1")));
}
