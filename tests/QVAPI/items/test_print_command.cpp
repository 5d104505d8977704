// Fax commands found in printed text: recognition by the command table, the classes, the position
// test, the job lines, the archive that crosses into the fax program, and the number and subject
// taken from a list of archives.
#include "QVAPI/items/PrintCommand.h"

#include <gtest/gtest.h>

// The kind is the row of the command table, and 22 stands for no match. The command word needs no
// blank behind it, so "NUMMER0123" counts, and that makes the longest spelling matter:
// "NUMMERNLISTE" also begins with "NUMMER", and taking the shorter one would give 5 instead of 4.
TEST(PrintCommand, KindIsTheLongestSpellingTheTextBeginsWith)
{
    const struct
    {
        const char* text;
        int32_t kind;
    } rows[] = {
        {"NUMMER 0123 456", 5},
        {"nmr 0123", 5},  // "NMR" is also row 6's short form: the first row wins
        {"NUMMER0123", 5},
        {"TO 0123", 6},
        {"AN 0123", 6},
        {"DIALOG", 11},
        {"SEITENENDE", 14},
        {"NUMMERNLISTE 0123 0456", 4},  // longer than "NUMMER"
        {"NumberList 0123", 4},
        {"BETREFF Angebot", 17},  // "AN" inside the argument does not count
        {"MANAGER", 22},          // nor inside another word
        {"RUNDSENDUNG Kunden", 8},
        {"OUTPUTFILENAME x.pcx", 16},
        {"EXTCOVERPAGE Firma", 20},
        {"EXTDECKBLATT Firma", 20},
        {"DECKBLATT Standard", 19},
        {"SETFORMLAYOUT Brief", 21},
        {"SETFORMULARLAYOUT Brief", 21},
        {"SUBJECT Offer", 17},
        {"SERIENFAX", 12},
        {" NUMMER 0123", 22},  // the text must begin with the command word
        {"@NUMMER 0123", 22},
        {"", 22},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        PrintCommand command{QString::fromLatin1(row.text)};
        // The plain getter is asked first, to show that the constructor has already worked out the
        // kind. In the other order getCmdType could have filled it in.
        EXPECT_EQ(command.cmdType(), row.kind);
        EXPECT_EQ(command.getCmdType(), row.kind);
    }
}

// The classes can overlap: the two number rows, "NBL" and "AN", are direct commands as well, while
// "NAME" and "DIRECT" are direct without being number commands. Dialog, subject and unknown
// commands belong to none of the four.
TEST(PrintCommand, ClassesFollowTheKind)
{
    const struct
    {
        const char* text;
        bool graphic, direct, number, series;
    } rows[] = {
        {"UNTERSCHRIFT Anna", true, false, false, false},
        {"GET x", true, false, false, false},
        {"NBL 1 2", false, true, true, false},
        {"AN 0123", false, true, true, false},
        {"NAME Bert", false, true, false, false},
        {"DIRECT", false, true, false, false},
        {"DIALOG", false, false, false, false},
        {"FAXMERGE", false, false, false, true},
        {"BETREFF Angebot", false, false, false, false},
        {"unknown", false, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The object is const, so the class tests must manage without working out and storing a
        // kind.
        const PrintCommand command{QString::fromLatin1(row.text)};
        EXPECT_EQ(command.isGraphicCmd(), row.graphic);
        EXPECT_EQ(command.isDirectCmd(), row.direct);
        EXPECT_EQ(command.isNummerCmd(), row.number);
        EXPECT_EQ(command.isSeriesFax(), row.series);
    }
}

TEST(PrintCommand, KindIsWorkedOutLateAndKeptOnceKnown)
{
    // An empty text stays unknown however often it is asked for.
    PrintCommand empty{QString()};
    EXPECT_EQ(empty.getCmdType(), PRINTCMD_UNKNOWN);
    EXPECT_EQ(empty.getCmdType(), PRINTCMD_UNKNOWN);

    PrintCommand later;
    later.setCmdStr(QStringLiteral("BTR Angebot"));
    EXPECT_EQ(later.cmdType(), PRINTCMD_UNKNOWN);  // setting the text leaves the kind alone
    EXPECT_EQ(later.getCmdType(), PRINTCMD_SUBJECT);
    // A kind that is known is not worked out again when the text changes: "NUMMER 1" would give
    // the number kind on a new object, but here the subject kind of the earlier text remains.
    later.setCmdStr(QStringLiteral("NUMMER 1"));
    EXPECT_EQ(later.getCmdType(), PRINTCMD_SUBJECT);
}

// The kind is used as an index from 0 to 21; the unknown kind 22 and negative values give a null
// string. The spelling does not always lead back to its kind: 6 gives "NMR", but a text beginning
// with "NMR" is recognised as 5.
TEST(PrintCommand, EnglishShortSpellingOfAKind)
{
    EXPECT_EQ(PrintCommand::getStrCmdByNo(0), QStringLiteral("SGN"));
    EXPECT_EQ(PrintCommand::getStrCmdByNo(5), QStringLiteral("NMB"));
    EXPECT_EQ(PrintCommand::getStrCmdByNo(6), QStringLiteral("NMR"));
    EXPECT_EQ(PrintCommand::getStrCmdByNo(21), QStringLiteral("SFY"));
    EXPECT_TRUE(PrintCommand::getStrCmdByNo(22).isNull());
    EXPECT_TRUE(PrintCommand::getStrCmdByNo(-1).isNull());
}

// The argument starts behind the first blank and needs two groups of digits with something else
// between them. "LOGO1.PCX 100" passes with the groups 1 and 100, "LOGO.PCX 100" has one group,
// and "1," lacks the second.
TEST(PrintCommand, OwnPositionInTheArgument)
{
    const struct
    {
        const char* text;
        bool position;
    } rows[] = {
        {"GRAFIK LOGO.PCX 100,200", true},
        {"GRAFIK 10 20", true},
        {"GRAFIK LOGO1.PCX 100", true},  // the digit in the file name counts
        {"GRAFIK LOGO.PCX", false},
        {"GRAFIK LOGO.PCX 100", false},
        {"GRAFIK5,5", false},  // no blank: no argument
        {"GRAFIK 1,", false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(PrintCommand::isXYPos(QString::fromLatin1(row.text)), row.position);
    }
    // Only the digits 0 to 9 count.
    EXPECT_FALSE(PrintCommand::isXYPos(QStringLiteral("GRAFIK \u0663 \u0664")));
}

// A job line is "@@", the command text, a position where one is due, and CR LF. The position is
// added to graphic commands that have none of their own: "GRAFIK LOGO.PCX" gets "100,220", the
// same command with "5,5" keeps that, and NUMMER gets none although a rectangle is set. Line
// breaks inside the text are removed, because the line end separates one job line from the next.
TEST(PrintCommand, JobLines)
{
    const struct
    {
        const char* text;
        // The left and top edges go into the line; width and height do not appear in it.
        QRectF graphicPos;
        const char* line;
    } rows[] = {
        {"GRAFIK LOGO.PCX", QRectF(100.7, 220.2, 30, 30), "@@GRAFIK LOGO.PCX 100,220\r\n"},
        {"GRAFIK LOGO.PCX 5,5", QRectF(100.7, 220.2, 30, 30), "@@GRAFIK LOGO.PCX 5,5\r\n"},
        {"GRAFIK LOGO.PCX", QRectF(-1, -1, -1, -1), "@@GRAFIK LOGO.PCX -1,-1\r\n"},  // never rendered
        {"SGN", QRectF(-0.9, 3.9, 1, 1), "@@SGN 0,3\r\n"},                          // cut toward zero
        {"NUMMER 0123 456", QRectF(1, 2, 3, 4), "@@NUMMER 0123 456\r\n"},
        {"NUMMER 1\r\n@@DIALOG", QRectF(-1, -1, -1, -1), "@@NUMMER 1@@DIALOG\r\n"},  // stays one line
        // A job list's position beyond an integer's range is held at its end; one that is no number is unset.
        {"GRAFIK LOGO.PCX", QRectF(9.63e11, -1e12, 1, 1), "@@GRAFIK LOGO.PCX 2147483647,-2147483648\r\n"},
        {"GRAFIK LOGO.PCX", QRectF(qQNaN(), qInf(), 1, 1), "@@GRAFIK LOGO.PCX -1,2147483647\r\n"},
    };
    // Converting a double outside the range of an integer is undefined in C++, so the limits must
    // be applied before the conversion. Infinity is held at the upper end like any other value
    // that is too large, while NaN cannot be ordered and needs its own test.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        PrintCommand command{QString::fromLatin1(row.text)};
        command.setGraphicPos(row.graphicPos);
        EXPECT_EQ(command.copyCompleteCmd(), QString::fromLatin1(row.line));
    }
}

TEST(PrintCommand, ArchiveKeepsEveryFieldUnderItsKey)
{
    // The stored kind is kept even where the text would give another.
    PrintCommand odd(QStringLiteral("NUMMER 1"), QRectF(1.5, 2.5, 3.5, 4.5), 7);
    // The rectangle from the constructor and the graphic position are separate fields, so they get
    // different values here; if the two keys were mixed up, the comparisons below would fail.
    odd.setGraphicPos(QRectF(10, 20.25, 30, 40));
    // The text would give 5. Since 17 comes back, reading an archive must take the stored kind and
    // not work it out from the text again.
    odd.setCmdType(17);
    const QByteArray data = odd.archivedData();

    const std::optional<PrintCommand> back = PrintCommand::unarchive(data);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->cmdStr(), odd.cmdStr());
    EXPECT_EQ(back->cmdPosRect(), odd.cmdPosRect());
    EXPECT_EQ(back->graphicPos(), odd.graphicPos());
    EXPECT_EQ(back->cmdPage(), 7);
    EXPECT_EQ(back->cmdType(), 17);

    // The fax program reads the keys by name.
    std::optional<KeyedUnarchiver> archive = KeyedUnarchiver::fromData(data);
    ASSERT_TRUE(archive.has_value());
    // The fields are not at the top level of the archive but in an object under "root", next to
    // its class name.
    std::optional<KeyedUnarchiver> root = archive->decodeObject(QStringLiteral("root"));
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->decodeString(QStringLiteral("$class")), QStringLiteral("PrintCommand"));
    EXPECT_EQ(root->decodeString(QStringLiteral("mCmdStr")), QStringLiteral("NUMMER 1"));
    EXPECT_EQ(root->decodeInt32(QStringLiteral("mCmdType")), 17);
    EXPECT_EQ(root->decodeInt32(QStringLiteral("mCmdPage")), 7);
    // Sixteen bytes for four numbers leave four bytes each, so the rectangles are stored in single
    // precision. The values above are halves, quarters and whole numbers, which survive that
    // exactly; a value such as 0.1 would come back slightly changed and fail the comparison.
    EXPECT_EQ(root->decodeData(QStringLiteral("mCmdPosRect")).size(), 16);
    EXPECT_EQ(root->decodeData(QStringLiteral("mGraphicPos")).size(), 16);
    EXPECT_FALSE(root->hasError());
}

TEST(PrintCommand, DamagedArchivesAreRefused)
{
    EXPECT_FALSE(PrintCommand::unarchive(QByteArray("not an archive")).has_value());

    // An archive of some other class, and one that lacks a key.
    const QByteArray good = PrintCommand(QStringLiteral("NUMMER 1")).archivedData();
    // The copies share their data with the good archive until they are changed, and replace then
    // gives them bytes of their own, so the second damaged archive again starts from the intact
    // one.
    QByteArray wrongClass = good;
    wrongClass.replace("PrintCommand", "Picture");
    EXPECT_FALSE(PrintCommand::unarchive(wrongClass).has_value());
    QByteArray missingPage = good;
    missingPage.replace("mCmdPage", "mSomething");
    EXPECT_FALSE(PrintCommand::unarchive(missingPage).has_value());
}

TEST(PrintCommand, NumberAndSubjectFromAList)
{
    // The lists hold archived commands as bytes, not objects, so both functions have to unpack
    // every entry they look at.
    const auto archive = [](const char* text) { return PrintCommand(QString::fromLatin1(text)).archivedData(); };
    // The word "RUF" is combined with the number kind set by hand. The list search must go by the
    // stored kind and then take what follows the first blank, "0800 2".
    PrintCommand storedKind(QStringLiteral("RUF 0800 2"));
    storedKind.setCmdType(PRINTCMD_NUMBER);

    // The first matching command with an argument wins. In the first row "NUMMER" has none and the
    // damaged entry cannot be read; both are passed over, and "NUMMER 0800 1" is taken before
    // "NUMMER 0900". A number written onto the word is cut off behind the word. "AN" and
    // "NUMMERNLISTE" are kinds of their own and do not supply a number here, and "SUBJECT " with a
    // mere blank has no argument.
    const struct
    {
        const char* what;
        QList<QByteArray> list;
        bool number;
        const char* numberText;
        bool subject;
        const char* subjectText;
    } rows[] = {
        {"the first number has no argument",
         {archive("NUMMER"), QByteArray("damaged"), archive("NUMMER 0800 1"), archive("NUMMER 0900")},
         true, "0800 1", false, ""},
        {"blanks after the word, and a subject",
         {archive("BETREFF   Angebot 12"), archive("NMR  0123")}, true, "0123", true, "Angebot 12"},
        {"number written onto the word", {archive("NUMMER0123")}, true, "0123", false, ""},
        {"a stored kind with a word of its own", {storedKind.archivedData()}, true, "0800 2", false, ""},
        {"only other commands", {archive("AN 0123"), archive("NUMMERNLISTE 1 2"), archive("SUBJECT ")}, false, "",
         false, ""},
        {"empty list", {}, false, "", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The text given beforehand shows that the number is appended and not assigned, and that
        // it stays unchanged when nothing is found. The subject below starts empty, so for it the
        // two cannot be told apart.
        QString number = QStringLiteral("to:");
        EXPECT_EQ(PrintCommand::getNumberFromList(row.list, number), row.number);
        EXPECT_EQ(number, QStringLiteral("to:") + QString::fromLatin1(row.numberText));
        QString subject;
        EXPECT_EQ(PrintCommand::getSubjectFromList(row.list, subject), row.subject);
        EXPECT_EQ(subject, QString::fromLatin1(row.subjectText));
    }
}
