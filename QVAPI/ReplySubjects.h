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
