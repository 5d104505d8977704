/*
 * Measures text in a box through three ways of passing its attributes: a font pointer, a character
 * format and a ready document. The forms() table wraps each way in the same three closures, so the
 * wrapping and empty-text tests put identical expectations to each of them. Expected heights are
 * built from the measured height of one line and not from fixed pixel numbers. The last test
 * passes a null font instead and gathers the warnings through a temporary Qt message handler that
 * writes to a global list.
 */
#include "Client/Categories/TextGeometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextCharFormat>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

const QString kLong = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the server keeps every message safe and sound.");

QFont testFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(12);
    return f;
}

// The three ways of giving the attributes, answering the same kind of question.
struct Form
{
    const char* name;
    std::function<QSizeF(const QString&, double, double)> size;
    std::function<double(const QString&, double)> height;
    std::function<double(const QString&, double)> width;
};

std::vector<Form> forms()
{
    // Static storage keeps the font and the format alive after this function returns. The closures
    // name them directly without capturing them, so &font stays valid whenever a closure runs.
    static const QFont font = testFont();
    static QTextCharFormat attributes = [] {
        QTextCharFormat f;
        f.setFont(testFont());
        return f;
    }();
    // Each call gets a new document, so a width set by one measurement cannot affect the next. The
    // temporary pointer lives until the end of the full expression, long enough for the measuring
    // call that dereferences it.
    auto doc = [](const QString& t) {
        auto d = std::make_shared<QTextDocument>();
        d->setDefaultFont(testFont());
        d->setPlainText(t);
        return d;
    };
    return {
        {"font", [](const QString& t, double w, double h) { return TextGeometry::sizeForWidth(t, w, h, &font); },
         [](const QString& t, double w) { return TextGeometry::heightForWidth(t, w, &font); },
         [](const QString& t, double h) { return TextGeometry::widthForHeight(t, h, &font); }},
        {"attributes",
         [](const QString& t, double w, double h) { return TextGeometry::sizeForWidth(t, w, h, attributes); },
         [](const QString& t, double w) { return TextGeometry::heightForWidth(t, w, attributes); },
         [](const QString& t, double h) { return TextGeometry::widthForHeight(t, h, attributes); }},
        {"document", [doc](const QString& t, double w, double h) { return TextGeometry::sizeForWidth(*doc(t), w, h); },
         [doc](const QString& t, double w) { return TextGeometry::heightForWidth(*doc(t), w); },
         [doc](const QString& t, double h) { return TextGeometry::widthForHeight(*doc(t), h); }},
    };
}

TEST(TextGeometry, NarrowerBoxesWrapIntoMoreLines)
{
    const double lineHeight = QFontMetricsF(testFont()).height();
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        const double oneLine = f.height(QStringLiteral("Short"), 1000);
        // Half a line of slack tolerates different leading but still tells one line from two.
        EXPECT_NEAR(oneLine, lineHeight, lineHeight * 0.5);

        const double wide = f.height(kLong, 400);
        const double narrow = f.height(kLong, 120);
        EXPECT_GT(narrow, wide);
        // The long text needs at least four lines at width 120. The 1 taken off absorbs rounding.
        EXPECT_GE(narrow, 4 * oneLine - 1);

        // Unbounded width: one line, as wide as the text, wider than any wrapped layout.
        const double natural = f.width(kLong, TextGeometry::kUnbounded);
        EXPECT_NEAR(f.size(kLong, TextGeometry::kUnbounded, TextGeometry::kUnbounded).height(), oneLine, 1.0);
        EXPECT_GT(natural, 400);
        const QSizeF wrapped = f.size(kLong, 200, TextGeometry::kUnbounded);
        // The answer is the width really used. Lines break between words, so it may stay under
        // 200, but more than half of the box must be filled.
        EXPECT_LE(wrapped.width(), 200);
        EXPECT_GT(wrapped.width(), 100);

        // A box too low for every line holds only the lines that fit.
        const QSizeF cut = f.size(kLong, 120, 2.5 * oneLine);
        // Room for two and a half lines holds two whole ones: the third would end at 3 and is left
        // out, so the height lies between 2 and 2.5 lines.
        EXPECT_LE(cut.height(), 2.5 * oneLine);
        EXPECT_GE(cut.height(), 2 * oneLine - 1);
    }
}

TEST(TextGeometry, EmptyTextTakesNoRoom)
{
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        // Zero is a case of its own: an empty QTextDocument still has one block with the height of
        // a line.
        EXPECT_EQ(f.size(QString(), 100, 100), QSizeF(0, 0));
        EXPECT_EQ(f.height(QString(), 100), 0.0);
        EXPECT_EQ(f.width(QString(), 100), 0.0);
    }
}

// Global because a Qt message handler is a plain function and cannot carry a pointer to a test's
// local list.
QStringList g_warnings;
// Keeps warnings only. Messages of other types are dropped while this handler is installed.
void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

TEST(TextGeometry, WithoutAFontTheAnswerIsZeroAndSaysWhy)
{
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // The cast gives the null pointer its type, so the font overload is the one called.
    const QSizeF size = TextGeometry::sizeForWidth(kLong, 100, 100, static_cast<const QFont*>(nullptr));
    const double height = TextGeometry::heightForWidth(kLong, 100, static_cast<const QFont*>(nullptr));
    const double width = TextGeometry::widthForHeight(kLong, 100, static_cast<const QFont*>(nullptr));
    // The former handler returns before anything is checked, so the list holds just what the three
    // calls reported.
    qInstallMessageHandler(previous);
    EXPECT_EQ(size, QSizeF(0, 0));
    EXPECT_EQ(height, 0.0);
    EXPECT_EQ(width, 0.0);
    // Comparing whole lists also demands one warning per call, in call order, each naming its own
    // function.
    EXPECT_EQ(g_warnings,
              (QStringList{QStringLiteral("[TextGeometry sizeForWidth]: Error: cannot compute size with nil font"),
                           QStringLiteral("[TextGeometry heightForWidth]: Error: cannot compute size with nil font"),
                           QStringLiteral("[TextGeometry widthForHeight]: Error: cannot compute size with nil font")}));
}

}  // namespace
