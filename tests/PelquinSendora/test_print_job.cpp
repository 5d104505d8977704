// The print job the fax program is started with: which argument names it, which job lists it reads,
// when a job may go out without the send dialog, and what is removed once it went out.
#include "PelquinSendora/PrintJob.h"
#include "SendoraFixture.h"

#include <gtest/gtest.h>

namespace {

// Archives each text without giving a page, so the rows below differ in command text alone.
QList<QByteArray> archives(const QList<const char*>& texts)
{
    QList<QByteArray> out;
    for (const char* text : texts)
        out += PrintCommand(QString::fromUtf8(text)).archivedData();
    return out;
}

// Gives the bytes of a property list with these top-level entries, so that tests can make lists of
// a wrong shape that still parse.
QByteArray listWith(const QVariantMap& entries)
{
    return PropertyList::write(entries);
}

}  // namespace

TEST(PrintJob, TheFirstArgumentAfterTheProgramThatNamesAPropertyListIsTheJob)
{
    // The first match wins: 1.plist is taken and 2.plist ignored. The ending is matched with case,
    // so 1.PLIST is passed over and the list after it is the job. Without a match the result is
    // empty.
    const struct
    {
        QStringList arguments;
        const char* job;
    } rows[] = {
        {{QStringLiteral("/usr/bin/pelquin-sendora")}, ""},
        {{QStringLiteral("/usr/bin/pelquin-sendora"), QStringLiteral("/run/a/1.plist"), QStringLiteral("/run/b/2.plist")},
         "/run/a/1.plist"},
        {{QStringLiteral("/usr/bin/pelquin-sendora"), QStringLiteral("/run/a/1.PLIST"), QStringLiteral("/run/b/2.plist")},
         "/run/b/2.plist"},
        // The program itself is never taken for its job.
        {{QStringLiteral("/opt/plist-tools/pelquin-sendora"), QStringLiteral("/run/a/1.plist")}, "/run/a/1.plist"},
        {{QStringLiteral("/opt/plist-tools/pelquin-sendora")}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        EXPECT_EQ(findJobArgument(row.arguments), QString::fromLatin1(row.job));
    }
}

TEST(PrintJob, ReadsTheDaemonsListAndRefusesListsOfTheWrongShape)
{
    // The command sits on the second page (index 1), so a reader that lost the page and fell back
    // to 0 would be caught below.
    JobFolder written({{"NUMMER 0123", 1}}, 2);
    const std::optional<PrintJob> job = PrintJob::read(written.list);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->path, written.list);
    EXPECT_EQ(job->pictureList, written.pages);
    ASSERT_EQ(job->commands.size(), 1);
    EXPECT_EQ(PrintCommand::unarchive(job->commands[0]).value_or(PrintCommand()).cmdPage(), 1);
    EXPECT_EQ(job->entries.value(sendora::kTitle).toString(), QStringLiteral("Offer"));

    // One wrong element is enough to refuse the whole list: /p0 is fine, but the number 7 beside
    // it makes that row unreadable. A missing key is no error, as the empty dictionary shows.
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool readable;
    } rows[] = {
        {"an empty dictionary: a job without pages", listWith({}), true},
        {"a page that is no text", listWith({{sendora::kPictureList, QVariantList{QStringLiteral("/p0"), 7}}}), false},
        {"a page list that is no list", listWith({{sendora::kPictureList, QStringLiteral("/p0")}}), false},
        {"a command that is no data", listWith({{sendora::kCommands, QVariantList{QStringLiteral("NUMMER 0123")}}}), false},
        {"a list that is no dictionary", PropertyList::write(QVariantList{QStringLiteral("/p0")}), false},
        {"no property list", "NUMMER 0123", false},
        {"a cut list", listWith({{sendora::kPictureList, QVariantList{QStringLiteral("/p0")}}}).chopped(20), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PrintJob::fromData(row.bytes).has_value(), row.readable);
    }
    // A path with no file behind it gives no job, just as unreadable bytes do.
    EXPECT_FALSE(PrintJob::read(written.folder + QStringLiteral("/missing.plist")).has_value());
}

TEST(PrintJob, OnlyARecipientNumberWithoutDialogSendsDirectly)
{
    // DIALOG overrules a number in either order. Command words are also accepted in lower case, as
    // nmr shows, and blanks alone do not count as a number, so NUMMER followed by three spaces is
    // not direct. NAME alone is not enough either.
    const struct
    {
        QList<const char*> commands;
        bool direct;
    } rows[] = {
        {{"NUMMER 0123"}, true},
        {{"nmr 0123 456"}, true},
        {{"TO 0123"}, true},
        {{"NUMBERLIST 0123;0456"}, true},
        {{"NUMMER 0123", "DIALOG"}, false},
        {{"DIALOG", "NUMMER 0123"}, false},
        {{"BETREFF Angebot"}, false},  // a subject names no recipient
        {{"DECKBLATT Standard"}, false},
        {{"NUMMER"}, false},  // a number command without a number
        {{"NUMMER   "}, false},
        {{"NAME Weber"}, false},
        {{}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QStringList(row.commands.begin(), row.commands.end()).join(u'|').toStdString());
        EXPECT_EQ(isDirectFax(archives(row.commands)), row.direct);
    }
    // Entries that are no command archives are passed over.
    EXPECT_TRUE(isDirectFax({QByteArray("junk"), PrintCommand(QStringLiteral("NUMMER 0123")).archivedData()}));
}

TEST(PrintJob, RemovingASentJobTakesItsFolderButNothingElse)
{
    JobFolder written({{"NUMMER 0123"}});
    const QString outside = written.root.filePath(QStringLiteral("elsewhere.pcx"));
    JobFolder::write(outside, "keep");
    PrintJob job = PrintJob::read(written.list).value();
    // The job now lists a page that lies outside its own folder. The removal still returns true,
    // but leaves that file where it is.
    job.pictureList += outside;
    EXPECT_TRUE(removeJobFiles(job));
    EXPECT_FALSE(QFileInfo::exists(written.folder));
    EXPECT_TRUE(QFileInfo::exists(outside));

    // A folder that is not one of the daemon's keeps what else it holds, and stays.
    QTemporaryDir own;
    const QString list = own.filePath(QStringLiteral("job.plist"));
    const QString page = own.filePath(QStringLiteral("p0.pcx"));
    const QString other = own.filePath(QStringLiteral("notes.txt"));
    JobFolder::write(page, "p");
    JobFolder::write(other, "n");
    JobFolder::write(list, listWith({{sendora::kPictureList, QVariantList{page}}}));
    // The list and the page it names are deleted here while their folder stays, whereas the
    // daemon's folder above went as a whole; both cases return true.
    EXPECT_TRUE(removeJobFiles(PrintJob::read(list).value()));
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(own.path()));
}
