#pragma once
// The pictures of an HTML body as the composer sends it, worked on the one markup string taken from
// the editor: the program's emoticon images become their text, every other picture is handed to the
// inline picture collector and its element then points at the content id the collector chose, or
// loses its source.
#include "Client/ClientContentViews/ContentImageParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>


// One "img" element of the markup: where its tag starts and ends, and its source as the page's
// attribute gives it (entities decoded; empty without a source).
struct HtmlImageTag
{
    qsizetype start = 0;  // the "<"
    qsizetype end = 0;    // one past the ">"
    QString source;
    bool operator==(const HtmlImageTag&) const = default;
};
// The "img" tags in document order. Comments, and text inside quoted attribute values, are skipped;
// an unfinished tag at the end is not one.
QList<HtmlImageTag> FindHtmlImages(const QString& html);

// The text for an attribute value in double quotes, or for element text.
QString EscapeHtmlText(const QString& text);

// Replaces every emoticon image of the program (a source beginning with "res", its text known) by
// the emoticon's text. Other "res" images stay and are not collected.
QString ReplaceEmoticonImages(const QString& html, const std::function<std::optional<QString>(const QString&)>& emoticon);

// Hands every picture to a collector over the host and writes the content ids the host gives into
// the markup; a picture that may not leave (see `ClassifyImageSource`) loses its source. False when a
// picture could not be attached (the message must not go without it).
bool CollectHtmlPictures(QString& html, IContentImageHost& host, const InsertedPictures& inserted = {});

// The markup as it prints from the editor: a picture the user put in from a file or a stored item
// points at "cid:qvprint-<n>", n its place in `sources` (the source as written), which the printer
// then asks for; a picture that would not go out with the message loses its source. Content ids,
// pasted and program pictures stay.
inline constexpr char kPrintedPicturePrefix[] = "cid:qvprint-";
QString PrintablePictures(const QString& html, const InsertedPictures& inserted, QStringList& sources);
// The place in `sources` that a printed picture's address names; nullopt for any other address.
std::optional<qsizetype> PrintedPictureIndex(const QString& url, const QStringList& sources);
