// The words of an HTML body too long for the web view.
#include "Client/ClientContentViews/HtmlWords.h"

#include <gtest/gtest.h>

// Runs HtmlWords::words over a table of fragments and compares the result with the expected plain
// text, naming the fragment on a mismatch. Paragraphs are parted by an empty line, a br by one
// line break and table cells by a space. Malformed input has fixed results too: an unclosed
// paragraph keeps its text, an unclosed script or comment gives nothing, and unknown entities stay
// as written.
TEST(HtmlWords, KeepTheTextAndItsBlocksAndDropEverythingElse)
{
    const struct
    {
        const char* html;
        const char* words;
    } rows[] = {
        {"<p>One</p><p>Two</p>", "One\n\nTwo"},
        {"<div>a<br>b</div>", "a\nb"},
        {"<b>bold</b>  and\n\t<i>more</i>", "bold and more"},
        {"<html><head><title>T</title><style>p { color: red }</style></head><body>Hi</body></html>", "Hi"},
        {"a<script>document.write('<p>x</p>')</script>b<STYLE>x</style >c", "abc"},
        {"x<!-- <p>hidden</p> -->y", "xy"},
        {"<td>1</td><td>2</td>", "1 2"},
        {"Fish &amp; chips &lt;3 &#65;&#x42; &nbsp;&euro;", "Fish & chips <3 AB \u00A0\u20AC"},
        {"&bogus; & &#; &#xZZ;", "&bogus; & &#; &#xZZ;"},
        {"&#128512;", "\U0001F600"},
        {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
        {"<a title=\"x > y\" href='a>b'>link</a>", "link"},
        {"<p>unclosed", "unclosed"},
        {"<script>never closed", ""},
        {"<!-- open comment", ""},
        {"<!DOCTYPE html><p>x</p>", "x"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HtmlWords::words(QString::fromUtf8(row.html)), QString::fromUtf8(row.words)) << row.html;
}
