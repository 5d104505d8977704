#pragma once
// The words of a received HTML text, for a body too long for the web view: tags, comments and the
// content of scripts, styles and the head dropped, a line break for each element that starts a
// block, the common named and all numeric character references decoded, runs of blanks made one.
// One pass over the text, so a body of many megabytes takes a fraction of a second and about
// its own size again in memory.
#include <QString>
#include <QStringView>

namespace HtmlWords {

QString words(QStringView html);

}  // namespace HtmlWords
