#pragma once
// The fonts of the toolkit, named by family and size. The names the programs ask for ("Lucida Grande",
// "Lucida Grande Bold", "Tahoma Bold", "Andale Mono") are rarely installed on Linux; each resolves through
// one alias table to an installed family. A resolved font keeps the name it was asked for as its
// family() (the alias is a font substitution), so QFontInfo tells what is drawn and family() what was
// meant. An answer without a font means the family is not installed. The installed families are read
// once, and again after the font database changes (an application font added or removed).
#include <QFont>
#include <QString>

#include <optional>

namespace FontCustom {

// Starts reading fontconfig's configuration (dozens of XML files, milliseconds) on a helper thread, so
// that the first font asked for finds it read; the first question waits for the reading to end
// rather than read it a second time.
void readConfigurationAhead();

// The font of that name and size in points; none when neither the name nor its alias is installed.
std::optional<QFont> fontWithName(const QString& name, qreal pointSize);
// The installed family a name is drawn with: its alias, or the name itself when it has none.
QString aliasFamily(const QString& name);

std::optional<QFont> getDefaultFontWithSize(qreal pointSize);      // "Lucida Grande"
std::optional<QFont> getDefaultBoldFontWithSize(qreal pointSize);  // "Lucida Grande Bold"
std::optional<QFont> getDefaultFont();                             // 12 points
// The one size of body text: the reading pane, the lists of dialogs and the editors that open in
// a list's cell; the default font, or the application's where that is not installed.
QFont bodyTextFont();
std::optional<QFont> getDefaultFontBold();                         // 12 points
// 11 points for the small control size (1), 10 for the mini one (2), 12 for any other.
std::optional<QFont> getDefaultFontWithControlSize(unsigned controlSize);
std::optional<QFont> getPreviewSubjectFont();     // "Tahoma Bold" 13
std::optional<QFont> getDefaultFixedWidthFont();  // "Andale Mono" 13

// Message grid; the names ending in Viewed are for an item that has been read.
std::optional<QFont> MGM_Sender();
std::optional<QFont> MGM_SenderViewed();
std::optional<QFont> MGM_Subject();
std::optional<QFont> MGM_SubjectViewed();
std::optional<QFont> MGM_Preview();
std::optional<QFont> MGM_PreviewViewed();
std::optional<QFont> MGM_Date();
std::optional<QFont> MGM_DateViewed();

// What to add to a text's y position to line Tahoma up with Lucida Grande: point size x -0.17 for a
// font named exactly "Tahoma" or "Tahoma Bold", else 0.
float getPostionYOffsetForFont(const QFont& font);

}  // namespace FontCustom
