#pragma once
// The directives of an e-mail template ("<!CURSOR TABLEDIV>" and its kin) and the tags of the
// screenshot template ("##!DATE##" ...). Templates come from server files: the scanners read any
// text without reading past its end, and every value they put in is escaped for HTML.
//
// Depends on Qt Core only, so that the fuzz target can build it alone.
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

struct TemplateDirective
{
    enum Kind { Cursor, Margins, SendService, Subject, Focus };
    Kind kind = Cursor;
    qsizetype at = 0;  // of the "<"
    // The cursor id (the value's first word); empty for the other kinds and for a cursor without one.
    QString cursorId;
};

// The directives of the template text, in order.
QList<TemplateDirective> ScanTemplateDirectives(const QString& text);

// The values the screenshot template's tags stand for.
struct ScreenshotTagValues
{
    QString date;      // "dd.MM.yyyy"
    QString time;      // "HH:mm"
    QString userName;
    QString screenshotPath;  // the last screenshot file
    std::optional<QSize> screenshotSize;  // none when the file does not load as a picture
};

// The screenshot picture's size for the page: 900 points wide, the height scaled and cut to a whole
// number, when it is wider than 900; none otherwise.
std::optional<QSize> ScreenshotDisplaySize(const QSize& picture);

// Replaces the tags of the text; whether "##!SCREENSHOT##" occurred. An unknown "##...##" vanishes
// with both markers; a "##" without a closing one drops the rest of the text.
bool parseScreenshotTemplate(QString& text, const ScreenshotTagValues& values);
