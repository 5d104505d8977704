#pragma once
// What the HTML pane does with addresses and texts, apart from its web views: the reader address of
// a news entry, the address a browser view loads, the forward request of a shown page.
#include "Client/MainViewWindows.h"

#include <QString>

#include <cstdint>

class CAccount;
class CItem;

namespace HtmlPaneText {

inline constexpr int32_t kReaderTextProperty = 3510;
inline constexpr char kContentTab[] = "Content";
inline constexpr char kOriginalTab[] = "Original";

// "qvise-0tx:<file name>?pid=3510".
QString readerAddress(const QString& fileName);
// Whether the address begins with "qvise-0tx", without regard to case.
bool isReaderAddress(const QString& address);
// The address a view loads: a reader address with "/" for every "\", without apostrophes and
// percent-escaped as UTF-8; any other address as given.
QString loadAddress(const QString& address);

// Forwarding a shown page: flags 0x44 from the "Content" tab, 0x14 from "Original"; the subject
// "Fw: <title> - <feed>" ("Fw: <title>" without feed, none without title).
NewMessageStart forwardRequest(const QString& title, const QString& feed, int32_t statusTime, const QString& body,
                               bool fromContent);
// The page's HTML for a new message: a base element for its address goes first unless it has one.
QString pageWithBase(const QString& html, const QString& address);
// Selected markup as quoted: without the white background the engine writes into it.
QString quotedSelection(QString markup);

// What the "Original" tab shows in place of a page that could not be loaded: that it failed, the
// address, and why in words (an answer of the server by its status; a network failure by the
// engine's error number, Chromium's numbering; else the engine's own text).
enum class LoadFailure { Network, HttpStatus, Other };
QString loadFailureText(const QString& address, LoadFailure kind, int code, const QString& engineText);

// A news entry's reader text as the server keeps it: read on a worker thread.
struct Reader
{
    QString fileName;  // the item's file; empty when the record has none
    bool exists = false;
};
Reader readReader(CAccount& session, const CItem& item);

}  // namespace HtmlPaneText
