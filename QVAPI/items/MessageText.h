#pragma once
// Text operations on message bodies shared by the composer, the reading pane, the print code and the
// template engine: embedded "@@" commands in HTML, "cid:" references turned into attachment URLs, the
// body of an HTML page, plain text escaped for HTML, the cursor mark of a template and "@@" command
// lines of a plain-text editor (given as the editor's text).
#include <QString>

#include <cstdint>
#include <memory>

class CApiAttachments;
class CApiMailItem;

// The tag beginnings that end an embedded command.
inline constexpr int kBreakTagCount = 17;
extern const char* const szBreakTags[kBreakTagCount];

// The URL the program's own protocol serves from a server file.
inline constexpr const char* kAttachmentUrlPrefix = "qvise-0tx:$*$";

struct TextRange
{
    qsizetype location = -1;  // -1: not found
    qsizetype length = 0;
    bool found() const { return location >= 0; }
};

// Removes embedded commands in place; false when a command has no end (the text keeps it and what
// follows).
bool PostGetHtmlText(const QString& ignored, QString& text, bool ignoredFlag = false);
// The first break tag within [from, from + length); the earlier tag of the list wins a tie.
TextRange GetFirstLineBreak(const QString& text, qsizetype from, qsizetype length);

// Rewrites every "cid:" reference into an attachment URL.
void ReformatHTMLText(QString& html, CApiAttachments* attachments);
void ReformatHTMLText(QString& html, CApiMailItem* item);
// out = the server path of the attachment with that content id, or "".
void MapCidToFileName(CApiAttachments* attachments, const QString& cid, QString& out);
// out = the item's HTML body with rewritten references, or its plain text when the body is not HTML.
void ReformatHTMLTextEx(QString& out, CApiMailItem* item);
// out = the HTML body with rewritten references when wantHtml and the body is HTML, else the plain
// text; the body's text type.
int32_t GetContent(CApiMailItem* item, bool wantHtml, QString& out);

// The content between the "<body …>" tag and "</body"; false (out unchanged) when there is none.
bool HTMLBodyTextOnly(const QString& html, QString& out);
// The same, else the content between "<HTML …>" and "</HTML".
bool HTMLBodyOrHtmlTextOnly(const QString& html, QString& out);
// The plain text escaped for HTML, line feeds as "<br>".
void PreparePlainTextBodyForHtml(const QString& text, QString& out, bool ignored = false);

// out = the name of the first "<cursor name>" or "<!cursor name>" mark; unchanged without one.
void FindCursorTag(const QString& html, QString& out);
// out = the value's first word (up to a blank or breakText); the word's length, 0 (out unchanged)
// for an empty or quoted value.
int32_t GetStringOptionValueBreak(const QString& value, QString& out, const QString& breakText);
// Inserts the text behind the first tag whose text is the name; false when there is none.
bool InsertHtmlTextByID(QString& html, const QString& text, const QString& name);

// "@@command value" lines of a plain-text editor's text. The command's location, -1 when absent.
qsizetype text_SearchCommand(const QString& view, const QString& command, QString& out, bool ignored = false);
qsizetype text_DeleteCommand(QString& view, const QString& command, bool ignored = false);
// 0 when replaced (the line keeps its line end), -1 (nothing changed) when the command is absent.
int32_t text_ReplaceCommand(QString& view, const QString& command, const QString& value, bool ignored = false);
