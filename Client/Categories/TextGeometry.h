#pragma once
// Measuring text: the size a text takes when laid out in a box of a given width and height, with
// wrapping at word boundaries and no hyphenation. The answer is the rectangle the lines actually use
// (the widest line, the lines that fit); the empty text takes no room at all.
#include <QSizeF>
#include <QString>

class QFont;
class QTextCharFormat;
class QTextDocument;

namespace TextGeometry {

// What "no limit" means for the free side of heightForWidth and widthForHeight (the largest finite float).
inline constexpr double kUnbounded = 3.4028234663852886e38;

// A formatted text.
QSizeF sizeForWidth(const QTextDocument& text, double width, double height);
double heightForWidth(const QTextDocument& text, double width);
double widthForHeight(const QTextDocument& text, double height);

// A plain text with one set of character attributes (its font among them).
QSizeF sizeForWidth(const QString& text, double width, double height, const QTextCharFormat& attributes);
double heightForWidth(const QString& text, double width, const QTextCharFormat& attributes);
double widthForHeight(const QString& text, double height, const QTextCharFormat& attributes);

// A plain text in a font. Without a font the answer is zero and a warning is logged.
QSizeF sizeForWidth(const QString& text, double width, double height, const QFont* font);
double heightForWidth(const QString& text, double width, const QFont* font);
double widthForHeight(const QString& text, double height, const QFont* font);

}  // namespace TextGeometry
