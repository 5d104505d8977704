#pragma once
// The subject of a reply or a forward: the prefix ("Re" or "Fw") once, with a count instead of a
// chain ("Re: Re: x" becomes "Re-3: x" on the next reply). Prefixes are read as two letters followed
// by ":", by "-n:" or by "[n]" (n of one or two digits) and blanks; the German "AW:", "WG:", "Ant:"
// and "Antwort:" count as "Re:" and "Fw:".
//
// The scanners work on a text of 32-bit characters, as the platform's wide strings are.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <memory>

// The longest subject the functions keep (characters).
inline constexpr size_t kMaxReplySubject = 511;

// Appends to `out` the subject of a reply (prefix "Re") or a forward (prefix "Fw").
void CheckReplyPrefix(const QString& subject, const QString& prefix, QString& out);

// One prefix at the cursor; German prefixes there are rewritten in place first. The count (1 for a
// prefix without number), with the cursor behind the prefix and its blanks; -1 when there is none
// (the cursor is then where the scan stopped).
int32_t CheckReply(std::u32string& text, size_t& cursor, std::u32string_view prefix);
// The sum of the counts of the prefixes that follow each other at the cursor, -1 when there is none;
// the cursor ends behind the last one counted.
int32_t CheckPrefixSimp(std::u32string_view prefix, std::u32string& text, size_t& cursor);

// The same prefix rules on 8-bit texts, in place (for 8-bit subjects). The prefixes are "RE", "FW",
// "AW" and "WG" in any case, then any run of "-", digits and blanks, then ":".
//
// Removes a leading "autoreply:" and then the prefixes at the start; kind is 1 for a reply, 2 for a
// forward (by the first prefix), 0 when the text begins with none.
void _ClearSubject(char* text, int32_t& kind);
// Two or more prefixes at the start are shortened to the first with " :: " after it.
void RESubject(char* text);
void RESubjectx(char* text);

// Header blocks of a reply or forward.

class CApiAddress;
class CApiAddresses;
class CApiMailItem;
class TSendRec;

// The HTML template of the quoted header, filled on the first FormatHeader.
extern QString g_HeaderText;

// The table row of one address list; "" for a list without addresses. Names and addresses are
// escaped for HTML.
void FormatHeaderRecipients(const CApiAddresses* list, const QString& label, QString& out);
// out = the HTML header block of the item: the leading HTML, then the table with subject (date),
// sender, "To" (toAddress when the item has no recipients), "Cc" and priority rows. Subject, date and
// toAddress are texts and are escaped.
void FormatHeader(QString& out, const QString& subject, const QString& date, const QString& ignored,
                  const QString& toAddress, const QString& leading, CApiMailItem* item);
// out = the plain-text header block.
void FormatHeaderPlain(QString& out, const QString& subject, const QString& date, const QString& ignored,
                       const QString& to, CApiMailItem* item);
// out = the style attribute of the user's default font ("Settings" DefaultFont, DefaultFontSize,
// DefaultFontColor).
void GetHtmlDefaultFontStyle(QString& out);
// out = a whole HTML page whose body holds the (HTML) text in the default font.
void GetHtmlNewBodyText(QString& out, const QString& text);
// The address to answer: the first Reply-To entry, else the sender. Null without either.
std::shared_ptr<CApiAddress> GetReplyAddressRetained(CApiMailItem* item);

// The application's setting whether senders and recipients show their full e-mail addresses.
bool isFullEmailNames();
// The sender text of a record: "name <address>" with withName, else the address or the readable
// display name by isFullEmailNames.
QString& GetEMailSenderFromSendRec(const TSendRec& record, QString& out, bool withName);
// The recipient text of a record (tag 1, else tag 9), made readable unless isFullEmailNames.
QString& GetEMailRecipientFromSendRec(const TSendRec& record, QString& out);
// False exactly when a received record asked for a read confirmation and was not viewed yet.
bool QueryOpenRegisteredDelivery(const TSendRec& record, int32_t ignored = 0);
