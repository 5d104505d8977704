// The quick finder's search texts: how a text is read, and which rows it lets through.
#include "Client/ClientContentViews/QuickFinderSearch.h"

#include <gtest/gtest.h>

namespace {

bool matches(const QString& text, const QStringList& candidates)
{
    CQuickFinderSearch search(text);
    for (const QString& c : candidates)
        search.addSearch(c);
    return search.result();
}

}  // namespace

TEST(QuickFinder, TextsThatSearchForNothing)
{
    for (const char* text : {"", "+", "QF{}", "qf{}", "QP{}"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(CQuickFinderSearch(QString::fromLatin1(text)).isEmpty());
    }
    for (const char* text : {"Q", "QF", "++", "+x", "a"}) {
        SCOPED_TRACE(text);
        const CQuickFinderSearch search{QString::fromLatin1(text)};
        EXPECT_FALSE(search.isEmpty());
        EXPECT_FALSE(search.isAdvanced());
    }
}

TEST(QuickFinder, PlainAndAdvancedMatching)
{
    const struct
    {
        const char* text;
        QStringList candidates;
        bool match;
    } cases[] = {
        {"meet", {QStringLiteral("Team MEETING"), QStringLiteral("x")}, true},      // inside a word, any case
        {"Meeting", {QStringLiteral("mee")}, false},                                // only the first letters
        {"qf", {QStringLiteral("QF notes")}, true},                                 // two letters: plain
        {"QF{~anna}", {QStringLiteral("Anna"), QStringLiteral("Bernd")}, true},     // whole text, any case
        {"qF{~anna}", {QStringLiteral("Anna Berger")}, false},                      // never a part of a text
        {"QF{~anna&bernd}", {QStringLiteral("anna"), QStringLiteral("bernd")}, true},
        {"QF{~anna&bernd}", {QStringLiteral("anna")}, false},
        {"QF{~ anna }", {QStringLiteral("anna")}, true},                            // blanks around a term
        {"QF{~anna", {QStringLiteral("anna")}, false},                              // no end: an empty term
        {"QF{~anna", {QString()}, true},                                            // which matches an empty text
        {"QP{~anna}", {QStringLiteral("Anna")}, true},                              // read as advanced
        {"+x", {QStringLiteral("a+x")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(matches(QString::fromLatin1(c.text), c.candidates), c.match);
    }
}

TEST(QuickFinder, TermsAndOperatorsOfAnAdvancedText)
{
    CQuickFinderSearch search(QStringLiteral("QF{~One&two+Three}trailing~x"));
    const auto items = search.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].textValue(), QStringLiteral("one"));
    EXPECT_EQ(items[0].operatorValue(), CQuickFinderSearchItem::kTilde);
    EXPECT_EQ(items[1].textValue(), QStringLiteral("two"));
    EXPECT_EQ(items[1].operatorValue(), CQuickFinderSearchItem::kAmpersand);
    EXPECT_EQ(items[2].textValue(), QStringLiteral("three"));
    EXPECT_EQ(items[2].operatorValue(), CQuickFinderSearchItem::kPlus);
}

TEST(QuickFinder, EveryResultForgetsTheRowsTexts)
{
    CQuickFinderSearch search(QStringLiteral("anna"));
    search.addSearch(QStringLiteral("Bernd"));
    EXPECT_FALSE(search.result());
    EXPECT_TRUE(search.candidates().isEmpty());
    search.addSearch(QStringLiteral("Anna"));
    EXPECT_TRUE(search.result());
    EXPECT_TRUE(search.candidates().isEmpty());
    // A sound-alike text, too, starts every row afresh.
    CQuickFinderSearch phonetic(QStringLiteral("QP{~x}"));
    phonetic.addSearch(QStringLiteral("y"));
    phonetic.result();
    EXPECT_TRUE(phonetic.candidates().isEmpty());
}
