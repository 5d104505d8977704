// The server's reading of a job's "@@" lines: every command form the clients write (odd spacing,
// case and commas included), the code pages of the arguments and "@@UTF8COMMANDS" switching them in
// the middle of a job, malformed lines, and where header, body and announcements lie in a job.
#include "DevServer/JobCommands.h"

#include <gtest/gtest.h>

namespace {

using Kind = DevJobCommandKind;
using Channel = DevJobChannel;
using Copy = DevJobCopy;

// The escapes give two leading backslashes and one trailing one, so a bare file name can be
// appended directly. It is a byte array because it is spliced into job bytes; expected texts built
// from it go through fromLatin1.
const QByteArray kApi = "\\\\QORVEL-DEV\\QORVEL\\API\\";

// One row of the command table: the line and the utf8 switch go into parseLine, the other fields
// are compared with what comes back. Rows are filled by position, so a new field belongs at the
// end, or each row that reaches past it has to be changed.
struct LineCase
{
    QByteArray line;
    Kind kind;
    // For a data format this is the whole argument, so "eMail, 15" stays together although 15 is
    // also returned as a number.
    QString text;  // the value as text
    // Compared from the front and only as far as the row goes; an empty list checks no number at
    // all. The elements are 64 bits wide because 4294967295 and -5 both have to be represented as
    // they stand.
    std::vector<int64_t> numbers = {};
    // Compared for data formats and number lists only. A row that writes {} here gets the
    // enumeration's zero value, not this default; the rows that do so are of kinds whose channel
    // is not looked at.
    Channel channel = Channel::EMail;
    Copy copy = Copy::To;
    // What it says depends on the kind: a page file named with ",DEL", a hold answered YES, or a
    // cover page given by XCP instead of CVP. It is compared for every row, so leaving it out
    // demands false.
    bool flag = false;
    // An input, not an expectation: whether the line is read as if "@@UTF8COMMANDS 1" were in
    // force.
    bool utf8 = false;
};

}  // namespace

// Each line is parsed alone, without a job around it, so nothing carries over from row to row and
// the encoding has to be passed in.
TEST(JobCommands, EveryCommandFormIsRead)
{
    // Separators differ by command. "@@setsrstr 33, Room 4, floor 2" splits at the first comma and
    // leaves the second in the text. "@@subject  two blanks " loses one blank behind the word and
    // keeps the rest, while "@@nummer" drops blanks on both sides. "@@setsrflags 0, 2, -1, 256@@"
    // still gives 256 in spite of the trailing signs. The archive forms with ">" and ">>", with or
    // without a last backslash, all end in the same path.
    const LineCase cases[] = {
        {"@@DATAFORMAT eMail", Kind::DataFormat, "eMail", {0}},
        {"@@DATAFORMAT eMail, 15", Kind::DataFormat, "eMail, 15", {15}},
        {"@@dataformat eMail, 9", Kind::DataFormat, "eMail, 9", {9}},
        {"@@DATAFORMAT eMail,10", Kind::DataFormat, "eMail,10", {10}},
        {"@@DATAFORMAT FAX", Kind::DataFormat, "FAX", {0}, Channel::Fax},
        {"@@DATAFORMAT DIROV", Kind::DataFormat, "DIROV", {0}, Channel::Dirov},
        {"@@DataFormat   sms ", Kind::DataFormat, "sms", {0}, Channel::Sms},
        {"@@UTF8COMMANDS 0", Kind::Utf8Commands, "", {0}},
        {"@@utf8commands 1", Kind::Utf8Commands, "", {1}},
        {"@@UTF8COMMANDS,1", Kind::Utf8Commands, "", {1}},
        {"@@UTF8BODY", Kind::Utf8Body, ""},
        {"@@SETSRSTR 55 Anna Berger", Kind::SetSrStr, "Anna Berger", {55}},
        {"@@setsrstr 33, Room 4, floor 2", Kind::SetSrStr, "Room 4, floor 2", {33}},
        {"@@setsrstr 55, ", Kind::SetSrStr, "", {55}},
        {"@@SETSRDATA 54,1,3", Kind::SetSrData, "", {54, 1, 3}},
        {"@@SETSRDATA 92,4, -5", Kind::SetSrData, "", {92, 4, -5}},
        {"@@SETSRDATA 425, 1, 7", Kind::SetSrData, "", {425, 1, 7}},
        {"@@setsrdata  100 ,4 , 4294967295", Kind::SetSrData, "", {100, 4, 4294967295}},
        {"@@SETSRFLAGS 4,4,-1,268435456", Kind::SetSrFlags, "", {4, 4, -1, 268435456}},
        {"@@SETSRFLAGS 8, 4, -1, 4194304", Kind::SetSrFlags, "", {8, 4, -1, 4194304}},
        {"@@setsrflags 0, 2, -1, 256@@", Kind::SetSrFlags, "", {0, 2, -1, 256}},
        {"@@NUMMER 0049 30 1234", Kind::Number, "0049 30 1234"},
        {"@@nummer  bernd@qorvel-dev.example ", Kind::Number, "bernd@qorvel-dev.example"},
        {"@@NUMBERLIST eMail: bernd@x.example", Kind::NumberList, "bernd@x.example"},
        {"@@NUMBERLIST fax: 0301|{cc}", Kind::NumberList, "0301", {}, Channel::Fax, Copy::Cc},
        {"@@numberlist SMS:0171|{BCC}", Kind::NumberList, "0171", {}, Channel::Sms, Copy::Bcc},
        {"@@NUMBERLIST dirov: 12", Kind::NumberList, "12", {}, Channel::Dirov},
        {"@@NUMBERLIST ", Kind::NumberList, ""},  // a recipient without number: an empty entry
        {"@@NUMBERLIST fax: |{cc}", Kind::NumberList, "", {}, Channel::Fax, Copy::Cc},
        {"@@to anna@x.example", Kind::To, "anna@x.example"},
        {"@@TO Zo\xC3\xAB", Kind::To, QStringLiteral("Zo\u00EB"), {}, Channel::EMail, Copy::To, false, true},
        {"@@FROM group@x.example", Kind::From, "group@x.example"},
        {"@@from ", Kind::From, ""},
        {"@@SUBJECT Hello, world", Kind::Subject, "Hello, world"},
        {"@@subject  two blanks ", Kind::Subject, " two blanks "},
        {"@@SUBJECT", Kind::Subject, ""},
        {"@@PRIORITY 2", Kind::Priority, "", {2}},
        {"@@priority 0", Kind::Priority, "", {0}},
        {"@@PRIORIT\xC4T 3", Kind::Priority, "", {3}},                               // Windows Latin 1
        {"@@priorit\xE4t 1", Kind::Priority, "", {1}},                               // and in small letters
        {"@@PRIORIT\x8ET 2", Kind::Priority, "", {2}},                               // DOS Latin 1
        {"@@PRIORIT\xC3\x84T 2", Kind::Priority, "", {2}, {}, {}, false, true},      // UTF-8
        {"@@ORIGTRACKINGID 12, -7", Kind::OrigTrackingId, "", {12, -7}},
        {"@@ADDRESSFILE " + kApi + "addr", Kind::AddressFile, QString::fromLatin1(kApi + "addr")},
        {"@@COMMENTFILE " + kApi + "K3F0A2M7.0tx", Kind::CommentFile, QString::fromLatin1(kApi + "K3F0A2M7.0tx")},
        {"@@NewAttachment " + kApi + "K3F0A2M7.JOB", Kind::NewAttachment, QString::fromLatin1(kApi + "K3F0A2M7.JOB")},
        {"@@TRACKENTRY", Kind::TrackEntry, ""},
        {"@@Archive= >\\\\S\\QORVEL\\ARCHIVE\\Ablage", Kind::Archive, "\\\\S\\QORVEL\\ARCHIVE\\Ablage"},
        {"@@archive=>>\\\\S\\QORVEL\\ARCHIVE\\Ablage\\", Kind::Archive, "\\\\S\\QORVEL\\ARCHIVE\\Ablage"},
        {"@@ARCHIVE = > \\\\S\\QORVEL\\ARCHIVE\\Ablage ", Kind::Archive, "\\\\S\\QORVEL\\ARCHIVE\\Ablage"},
        {"@@image \\\\S\\QORVEL\\ARCHIVE\\Fax\\00000001", Kind::Image, "\\\\S\\QORVEL\\ARCHIVE\\Fax\\00000001"},
        {"@@SETFORMLAYOUT Form A", Kind::FormLayout, "Form A"},
        {"@@APIGRAFIK " + kApi + "K3F0A2M7.001,DEL", Kind::Page, QString::fromLatin1(kApi + "K3F0A2M7.001"), {}, {}, {}, true},
        {"@@apigrafik page.002 , del", Kind::Page, "page.002", {}, {}, {}, true},
        {"@@APIGRAFIK page.003", Kind::Page, "page.003"},
        {"@@SEITENENDE", Kind::PageEnd, ""},
        {"@@CONTACT Mr Kurz", Kind::Contact, "Mr Kurz"},
        {"@@USERHOLD YES", Kind::UserHold, "YES", {}, {}, {}, true},
        {"@@userhold no", Kind::UserHold, "no"},
        {"@@SDL 01.02.2025 13:45:00", Kind::SendAt, "01.02.2025 13:45:00"},
        {"@@XCP Extended cover", Kind::CoverPage, "Extended cover", {}, {}, {}, true},
        {"@@CVP Cover", Kind::CoverPage, "Cover"},
        {"@@include " + kApi + "part", Kind::Include, QString::fromLatin1(kApi + "part")},
        {"@@CONNECT", Kind::Connect, ""},
        {"@@RND 4711", Kind::BroadcastList, "4711"},
        {"@@LINE 10,20", Kind::Printed, "10,20"},  // a fax command of the printed document
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QString error;
        const std::optional<DevJobCommand> command = DevJobCommands::parseLine(c.line, c.utf8, &error);
        // The command is dereferenced below, so a refused line has to end the test here; the rows
        // behind it are then not run. The parser's reason is printed with the failure.
        ASSERT_TRUE(command) << error.toStdString();
        EXPECT_EQ(command->kind, c.kind);
        EXPECT_EQ(command->text, c.text);
        // The bound is the row's list, not the parser's: numbers the parser returns beyond those a
        // row names go unchecked.
        for (size_t i = 0; i < c.numbers.size(); ++i)
            EXPECT_EQ(command->numbers[i], c.numbers[i]) << "number " << i;
        // Other kinds have no channel of their own to check, and their rows may hold a zero value
        // here instead of a chosen one.
        if (c.kind == Kind::DataFormat || c.kind == Kind::NumberList) {
            EXPECT_EQ(command->channel, c.channel);
        }
        if (c.kind == Kind::NumberList) {
            EXPECT_EQ(command->copy, c.copy);
        }
        EXPECT_EQ(command->flag, c.flag);
    }
}

// Each line has to fail for the reason given, not just fail: a line refused by an earlier check
// than the one meant would otherwise pass unnoticed.
TEST(JobCommands, MalformedLinesAreRefusedWithTheirReason)
{
    // Several rows sit on a boundary. "54,1,256" is one more than a single byte holds,
    // "4,2,-1,65536" one more than two bytes hold, and 4294967296 one more than 32 bits hold. Tags
    // 0 and 256 lie just outside 1 to 255. The line with a zero byte passes its length, 13,
    // because a plain literal would end at the zero. "\xFF" "abcdef" is written in two pieces
    // since a hex escape would swallow the letters a to f.
    const struct
    {
        QByteArray line;
        // A fragment of the message, searched for anywhere in it, so the wording around it may
        // change without breaking the row.
        const char* reason;
        // Last in the struct so that rows can leave it out; just the final row sets it, to show
        // that Latin 1 bytes are refused once UTF-8 is in force.
        bool utf8 = false;
    } cases[] = {
        {"@@", "no command word"},
        {"@@ SUBJECT x", "no command word"},
        {"SUBJECT x", "not a command line"},
        {"@@DATAFORMAT Telex", "unknown data format"},
        {"@@DATAFORMAT", "unknown data format"},
        {"@@DATAFORMAT FAX, 3", "document type"},
        {"@@DATAFORMAT eMail, 8", "document type"},
        {"@@DATAFORMAT eMail, nine", "not a number"},
        {"@@UTF8COMMANDS 2", "0 or 1"},
        {"@@UTF8COMMANDS", "missing"},
        {"@@SETSRSTR x y", "no tag"},
        {"@@SETSRSTR 0 x", "no tag"},
        {"@@SETSRSTR 256 x", "no tag"},
        {"@@SETSRSTR 3 \\\\S\\x", "tag 3"},
        {"@@SETSRSTR 55Anna", "no separator"},
        {"@@SETSRDATA 54,1", "missing"},
        {"@@SETSRDATA 54,3,1", "width"},
        {"@@SETSRDATA 428,4,1", "outside the record"},
        {"@@SETSRDATA -1,1,1", "outside the record"},
        {"@@SETSRDATA 16,4,1", "kept by the server"},
        {"@@SETSRDATA 200,1,1", "kept by the server"},
        {"@@SETSRDATA 110,4,1", "kept by the server"},
        {"@@SETSRDATA 54,1,256", "does not fit"},
        {"@@SETSRDATA 54,1,3 x", "text behind"},
        {"@@SETSRDATA 54,1,99999999999999999999", "not a number"},
        {"@@SETSRFLAGS 4,4,-1", "missing"},
        {"@@SETSRFLAGS 4,2,-1,65536", "do not fit"},
        {"@@NUMMER", "no number"},
        {"@@NUMMER   ", "no number"},
        {"@@NUMBERLIST telex: 1", "no channel"},
        {"@@NUMBERLIST bernd@x.example", "no channel"},
        {"@@PRIORITY 4", "not 0 to 3"},
        {"@@PRIORITY high", "not a number"},
        {"@@ORIGTRACKINGID 1", "missing"},
        {"@@ORIGTRACKINGID 1, 4294967296", "32 bits"},
        {"@@COMMENTFILE", "no file"},
        {"@@NewAttachment  ", "no file"},
        {"@@Archive >x", "no \"=\""},
        {"@@Archive=x", "no \">\""},
        {"@@Archive= >", "no archive"},
        {"@@APIGRAFIK ,DEL", "no page file"},
        {"@@USERHOLD maybe", "YES or NO"},
        {"@@SDL 2025-01-02 10:00", "dd.MM.yyyy"},
        {QByteArray("@@SUBJECT a\0b", 13), "zero byte"},
        {"@@SUBJECT \x01\xFF" "abcdef", "marker"},
        {"@@SUBJECT Gr\xFC\xDF" "e", "not UTF-8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QString error;
        // A refused line returns an empty optional and leaves its reason in the error string,
        // which is fresh for each row.
        EXPECT_FALSE(DevJobCommands::parseLine(c.line, c.utf8, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    }
}

// One argument has two results: text, decoded for use in the program, and serverText, the bytes as
// a record stores them. The same input bytes can decode differently depending on the command and
// on the switch.
TEST(JobCommands, ArgumentsAreReadInTheirWritersCodePages)
{
    const struct
    {
        QByteArray line;
        bool utf8;
        QString text;
        QByteArray serverText;
    } cases[] = {
        // Server texts: DOS Latin 1 with 0x7F for the euro sign, or UTF-8 behind the 0x01 marker.
        {"@@SUBJECT Gr\x81\xE1" "e \x7F", false, QStringLiteral("Gr\u00FC\u00DFe \u20AC"), "Gr\x81\xE1" "e \x7F"},
        {"@@SUBJECT \x01\xCE\xA9 Ohm", false, QStringLiteral("\u03A9 Ohm"), "\x01\xCE\xA9 Ohm"},
        {"@@NUMMER J\x81rgen", false, QStringLiteral("J\u00FCrgen"), "J\x81rgen"},
        {"@@SETSRSTR 33 K\x94ln", false, QStringLiteral("K\u00F6ln"), "K\x94ln"},
        // Windows Latin 1 for the others.
        {"@@ADDRESSFILE M\xFCller", false, QStringLiteral("M\u00FCller"), "M\x81ller"},
        // After "@@UTF8COMMANDS 1" everything is UTF-8; record texts become server texts.
        {"@@SUBJECT Gr\xC3\xBC\xC3\x9F" "e", true, QStringLiteral("Gr\u00FC\u00DFe"), "Gr\x81\xE1" "e"},
        {"@@SUBJECT \xCE\xA9", true, QStringLiteral("\u03A9"), "\x01\xCE\xA9"},
        {"@@ADDRESSFILE M\xC3\xBCller", true, QStringLiteral("M\u00FCller"), "M\x81ller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The error pointer may be null; a refusal then shows up only as the empty optional
        // checked next.
        const std::optional<DevJobCommand> command = DevJobCommands::parseLine(c.line, c.utf8, nullptr);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->text, c.text);
        EXPECT_EQ(command->serverText, c.serverText);
    }
}

// ---------------------------------------------------------------------------------------------
// Whole jobs

TEST(JobCommands, AnEMailJobHasHeaderBodyAndAnnouncements)
{
    // Two of its lines look like commands on purpose. Once "Hallo" has opened the body they have
    // to stay text, and the last line has no line end, because the one before the announcement
    // does not count as body.
    const QByteArray body = "Hallo Zo\xC3\xAB,\r\n@@no command here\r\n@@SUBJECT not either\r\nEnde";
    // The subject stands before "@@UTF8COMMANDS 1" and is therefore in DOS Latin 1, while the body
    // behind the switch is UTF-8. Moving the switch up would make the subject's bytes invalid.
    const QByteArray job = "@@DATAFORMAT eMail\r\n"
                           "@@SETSRSTR 55 Anna Berger\r\n"
                           "@@UTF8COMMANDS 0\r\n"
                           "@@NUMBERLIST eMail: bernd@qorvel-dev.example\r\n"
                           "@@NUMBERLIST eMail: out@example.org|{cc}\r\n"
                           "@@NUMBERLIST eMail: hidden@example.org|{bcc}\r\n"
                           "@@UTF8BODY\r\n"
                           "@@ORIGTRACKINGID 5, 6\r\n"
                           "@@SUBJECT Gr\x81\xE1" "e\r\n"
                           "@@COMMENTFILE " + kApi + "K3F0A2M7.0tx\r\n"
                           "@@UTF8COMMANDS 1\r\n"
                           + body + "\r\n@@NewAttachment " + kApi + "K3F0A2M7.JOB\r\n";
    QString error;
    const std::optional<DevParsedJob> parsed = DevJobCommands::parseJob(job, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    EXPECT_EQ(parsed->dataFormat, Channel::EMail);
    // A data format without a number counts as document type 0.
    EXPECT_EQ(parsed->documentType, 0);
    EXPECT_EQ(parsed->body, body);
    EXPECT_TRUE(parsed->utf8Body);
    // Eleven header lines and the one announcement. If the body's "@@" lines were taken as
    // commands, there would be more.
    ASSERT_EQ(parsed->commands.size(), 12);
    EXPECT_EQ(parsed->commands.back().kind, Kind::NewAttachment);
    EXPECT_EQ(parsed->commands.back().lineNumber, 16);
    // last() gives a null pointer when the job has no such command, so this has to hold before it
    // is dereferenced.
    ASSERT_NE(parsed->last(Kind::Subject), nullptr);
    // Had the body's "@@SUBJECT not either" been read as a command, it would be the last subject
    // and show up here.
    EXPECT_EQ(parsed->last(Kind::Subject)->text, QStringLiteral("Gr\u00FC\u00DFe"));
    ASSERT_EQ(parsed->recipients.size(), 3);
    EXPECT_EQ(parsed->recipients[0].address, "bernd@qorvel-dev.example");
    // A list entry without a "|{...}" suffix is a To recipient. Where a suffix is present it
    // selects the copy and is cut from the address.
    EXPECT_EQ(parsed->recipients[0].copy, Copy::To);
    EXPECT_EQ(parsed->recipients[1].copy, Copy::Cc);
    EXPECT_EQ(parsed->recipients[2].address, "hidden@example.org");
    EXPECT_EQ(parsed->recipients[2].copy, Copy::Bcc);
}

TEST(JobCommands, Utf8CommandsSwitchesTheEncodingInTheMiddleOfAJob)
{
    // The subject, the location and the sender each stand under a different switch setting, so a
    // switch applied too early, too late or to the whole job breaks one of them.
    const QByteArray job = "@@UTF8COMMANDS 0\r\n"
                           "@@SUBJECT Gr\x81\xE1" "e\r\n"
                           "@@UTF8COMMANDS 1\r\n"
                           "@@SETSRSTR 33 Zo\xC3\xAB\r\n"
                           "@@UTF8COMMANDS 0\r\n"
                           "@@FROM J\x81rgen\r\n"
                           "@@NUMMER 0301\r\n";
    const std::optional<DevParsedJob> parsed = DevJobCommands::parseJob(job, nullptr);
    ASSERT_TRUE(parsed);
    const QList<DevJobCommand>& c = parsed->commands;
    ASSERT_EQ(c.size(), 7);
    // Each command remembers the encoding that was in force when its line was read; a later switch
    // does not change it.
    EXPECT_FALSE(c[1].utf8);
    EXPECT_EQ(c[1].text, QStringLiteral("Gr\u00FC\u00DFe"));
    EXPECT_TRUE(c[3].utf8);
    EXPECT_EQ(c[3].text, QStringLiteral("Zo\u00EB"));
    // Read as UTF-8 but stored for the record: C3 AB becomes the single DOS Latin 1 byte 0x89.
    EXPECT_EQ(c[3].serverText, QByteArray("Zo\x89"));
    EXPECT_FALSE(c[5].utf8);
    EXPECT_EQ(c[5].text, QStringLiteral("J\u00FCrgen"));
    // Without a data format a number is a fax number.
    ASSERT_EQ(parsed->recipients.size(), 1);
    EXPECT_EQ(parsed->recipients[0].channel, Channel::Fax);

    // A DOS Latin 1 byte while UTF-8 is in force breaks the job, naming its line.
    QString error;
    // Byte 0x81 is a UTF-8 continuation byte and has no lead byte before it here, so the third
    // line cannot be decoded and the whole job is refused.
    EXPECT_FALSE(DevJobCommands::parseJob("@@NUMMER 1\r\n@@UTF8COMMANDS 1\r\n@@FROM J\x81rgen\r\n", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 3:"))) << error.toStdString();
}

// Each job is checked for the order of its commands, where its body starts and ends, and how many
// recipients it yields, since these shapes place body and announcements differently.
TEST(JobCommands, JobsOfTheOtherItemKindsAreRead)
{
    // In the fax of two pages, the dialog lines behind "@@NewAttachment" are still commands and
    // the text after them is the body, with its line end kept. In the mail's fax recipient the
    // body is "Text" without a line end, because the one before the announcement is dropped. In
    // the fax filed by its image, "@@to" counts as a recipient and "@@from" does not. The SMS job
    // shows that a bare line feed ends a line as well.
    const struct
    {
        const char* name;
        QByteArray job;
        // Empty when the job has no "@@DATAFORMAT" line; the parser reports that as it is and does
        // not put fax in its place.
        std::optional<Channel> format;
        QByteArray body;
        std::vector<Kind> kinds;
        int recipients;
    } cases[] = {
        {"filing into an archive, with the priority in Windows Latin 1",
         "@@DATAFORMAT eMail\r\n@@UTF8COMMANDS 0\r\n@@SETSRSTR 55 Anna\r\n@@Archive= >\\\\S\\QORVEL\\ARCHIVE\\x\r\n"
         "@@SUBJECT s\r\n@@PRIORIT\xC4T 2\r\n@@SETSRDATA 54,1,3\r\n@@UTF8BODY\r\n@@COMMENTFILE c.0tx\r\n@@UTF8COMMANDS 1\r\nbody",
         Channel::EMail, "body",
         {Kind::DataFormat, Kind::Utf8Commands, Kind::SetSrStr, Kind::Archive, Kind::Subject, Kind::Priority,
          Kind::SetSrData, Kind::Utf8Body, Kind::CommentFile, Kind::Utf8Commands},
         0},
        {"a fax of two pages with its dialog lines behind the attachments",
         "@@SETFORMLAYOUT F\r\n@@LINE 1,2\r\n@@APIGRAFIK p.001,DEL\r\n@@SEITENENDE\r\n@@APIGRAFIK p.002,DEL\r\n@@SEITENENDE\r\n"
         "\r\n@@NewAttachment K.JOB\r\n@@NUMMER 0301\r\n@@SUBJECT s\r\n@@USERHOLD NO\r\n@@SDL 01.02.2025 10:00:00\r\n"
         "@@CVP c\r\nfree text\r\n",
         std::nullopt, "free text\r\n",
         {Kind::FormLayout, Kind::Printed, Kind::Page, Kind::PageEnd, Kind::Page, Kind::PageEnd, Kind::NewAttachment,
          Kind::Number, Kind::Subject, Kind::UserHold, Kind::SendAt, Kind::CoverPage},
         1},
        {"a fax filed by its image",
         "@@UTF8COMMANDS 0\r\n@@subject s\r\n@@from 0302\r\n@@to 0301\r\n@@image \\\\S\\QORVEL\\x\\1\r\n@@archive=>>\\\\S\\QORVEL\\x\\\r\n",
         std::nullopt, "",
         {Kind::Utf8Commands, Kind::Subject, Kind::From, Kind::To, Kind::Image, Kind::Archive},
         1},
        {"a DIrov call, whose body is made of commands",
         "@@DATAFORMAT DIROV\r\n@@SETSRSTR 55 A\r\n@@UTF8COMMANDS 0\r\n@@NUMMER 0301\r\n@@CONNECT\r\n@@FROM 0302\r\n@@USERHOLD no\r\n",
         Channel::Dirov, "",
         {Kind::DataFormat, Kind::SetSrStr, Kind::Utf8Commands, Kind::Number, Kind::Connect, Kind::From, Kind::UserHold},
         1},
        {"the job of a mail's fax recipient, with a plain body and an attachment",
         "@@SETSRSTR 55 A\r\n@@UTF8COMMANDS 0\r\n@@NUMMER 0301\r\n@@SUBJECT s\r\nText\r\n@@NewAttachment K.JOB\r\n",
         std::nullopt, "Text",
         {Kind::SetSrStr, Kind::Utf8Commands, Kind::Number, Kind::Subject, Kind::NewAttachment},
         1},
        {"an invitation", "@@dataformat eMail, 9\r\n@@to bernd@x.example\r\n@@setsrstr 55, A\r\n@@priority 1\r\n"
                          "@@SETSRFLAGS 4, 4, -1, 268435456\r\n@@UTF8BODY\r\n\r\n",
         Channel::EMail, "",
         {Kind::DataFormat, Kind::To, Kind::SetSrStr, Kind::Priority, Kind::SetSrFlags, Kind::Utf8Body},
         1},
        {"an SMS with bare line feeds", "@@DATAFORMAT SMS\n@@NUMBERLIST sms: 0171\n@@NUMBERLIST sms: 0172|{cc}\nHi\n",
         Channel::Sms, "Hi\n", {Kind::DataFormat, Kind::NumberList, Kind::NumberList}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<DevParsedJob> parsed = DevJobCommands::parseJob(c.job, &error);
        ASSERT_TRUE(parsed) << error.toStdString();
        EXPECT_EQ(parsed->dataFormat, c.format);
        EXPECT_EQ(parsed->body, c.body);
        // Collected into a plain list so that one comparison covers kind, order and count
        // together.
        std::vector<Kind> kinds;
        for (const DevJobCommand& command : parsed->commands)
            kinds.push_back(command.kind);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(parsed->recipients.size(), c.recipients);
    }
}

// One bad line refuses the whole job, and the message starts with that line's number.
TEST(JobCommands, AJobWithAMalformedOrContradictoryLineIsRefused)
{
    const struct
    {
        QByteArray job;
        const char* reason;
    } cases[] = {
        {"@@DATAFORMAT eMail\r\n@@PRIORITY 9\r\nbody", "line 2: priority 9"},
        {"@@DATAFORMAT eMail\r\n@@DATAFORMAT FAX\r\n", "line 2: a second, different data format"},
        {"@@DATAFORMAT eMail\r\n@@UTF8COMMANDS 0\r\nbody\r\n@@NewAttachment\r\n", "line 4: no file named"},
        {"@@NUMMER 1\r\ntext\r\n@@SETSRDATA 16,4,0\r\n", "line 3: offset 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job.toStdString());
        QString error;
        EXPECT_FALSE(DevJobCommands::parseJob(c.job, &error));
        // A prefix is demanded here, unlike the search in the single-line test, because the line
        // number has to lead the message.
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.reason))) << error.toStdString();
    }
}
