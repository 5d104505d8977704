#pragma once
// The "@@" command lines of a job as the development server reads them.
//
// A command line is "@@", the command word, an argument and CR LF. Words match without regard to
// case, and blanks or commas may follow the word ("@@SETSRSTR 33 x", "@@setsrstr 33, x",
// "@@Archive= >path", "@@archive=>>path\"). Until "@@UTF8COMMANDS 1" an argument is read in the code
// page its writers use: a server text (DOS Latin 1, or UTF-8 behind the 0x01 marker) for numbers,
// addresses, subjects and record texts, Windows Latin 1 for the others; after it, until
// "@@UTF8COMMANDS 0", every line is UTF-8.
//
// Where a job's lines stand:
// - The header is the run of "@@" lines the job begins with. In an e-mail job a "@@" line whose word
//   is no command ends the header: the body begins with it.
// - Behind the body stand the announcements: in an e-mail job the "@@NewAttachment" lines at the end
//   (the CR LF in front of them separates them from the body); in any other job every "@@" line
//   behind the header is a command (fax jobs place their dialog lines there, and a DIrov call's body
//   is made of commands), and the other lines are the body.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

enum class DevJobChannel { EMail, Fax, Dirov, Sms };
enum class DevJobCopy { To, Cc, Bcc };

enum class DevJobCommandKind {
    DataFormat,      // "@@DATAFORMAT eMail[, <document type>]", "FAX", "DIROV", "SMS"
    Utf8Commands,    // "@@UTF8COMMANDS 0" or "1"
    Utf8Body,        // "@@UTF8BODY"
    SetSrStr,        // "@@SETSRSTR <tag> <text>"
    SetSrData,       // "@@SETSRDATA <offset>,<width>,<value>"
    SetSrFlags,      // "@@SETSRFLAGS <offset>,<width>,<and mask>,<bits>"
    Number,          // "@@NUMMER <number or address>"
    NumberList,      // "@@NUMBERLIST <channel>: <value>[|{cc}|{bcc}]"
    To,              // "@@to <address>"
    From,            // "@@FROM <address>"
    Subject,         // "@@SUBJECT <text>"
    Priority,        // "@@PRIORITY <n>", "@@PRIORITÄT <n>"
    OrigTrackingId,  // "@@ORIGTRACKINGID <word 0>, <word 1>"
    AddressFile,     // "@@ADDRESSFILE <file name>"
    CommentFile,     // "@@COMMENTFILE <path of the job's property file>"
    NewAttachment,   // "@@NewAttachment <the job's file name>"
    TrackEntry,      // "@@TRACKENTRY"
    Archive,         // "@@Archive= >path", "@@archive=>>path\"
    Image,           // "@@image <item>"
    FormLayout,      // "@@SETFORMLAYOUT <form>"
    Page,            // "@@APIGRAFIK <page file>[,DEL]"
    PageEnd,         // "@@SEITENENDE"
    Contact,         // "@@CONTACT <text>"
    UserHold,        // "@@USERHOLD YES" or "NO"
    SendAt,          // "@@SDL dd.MM.yyyy HH:mm:ss"
    CoverPage,       // "@@XCP <name>" (extended), "@@CVP <name>"
    Include,         // "@@include <path>"
    Connect,         // "@@CONNECT" (a DIrov call)
    BroadcastList,   // "@@RND <list file>"
    Printed,         // any other word: a fax command of the printed document
};

struct DevJobCommand
{
    DevJobCommandKind kind = DevJobCommandKind::Printed;
    int lineNumber = 0;    // from 1
    QByteArray word;       // as written
    bool utf8 = false;     // the line was read in UTF-8
    QString line;          // the whole line as text, for the log
    QByteArray value;      // the argument's value as written (for a page without ",DEL", for
                           // "@@SETSRSTR" without the tag, for "@@NUMBERLIST" without channel and marker)
    QString text;          // the value as text
    QByteArray serverText;  // the value as a server text (DOS Latin 1, or 0x01 and UTF-8)
    DevJobChannel channel = DevJobChannel::EMail;  // DataFormat, NumberList
    DevJobCopy copy = DevJobCopy::To;               // NumberList
    // DataFormat: document type; Utf8Commands: 0/1; SetSrStr: tag; SetSrData: offset, width, value;
    // SetSrFlags: offset, width, mask, bits; Priority: priority; OrigTrackingId: both words.
    int64_t numbers[4] = {};
    bool flag = false;  // Page: delete the file after use; UserHold: YES; CoverPage: extended
};

struct DevJobRecipient
{
    DevJobChannel channel = DevJobChannel::EMail;
    QString address;       // the number or e-mail address
    QByteArray serverText;  // the same as a server text
    DevJobCopy copy = DevJobCopy::To;
};

struct DevParsedJob
{
    QList<DevJobCommand> commands;  // every command line, in the order of the file
    std::optional<DevJobChannel> dataFormat;
    int32_t documentType = 0;  // 0: none
    // The body exactly as written; UTF-8 when "@@UTF8BODY" came or "@@UTF8COMMANDS 1" was in force
    // where it began, else DOS Latin 1.
    QByteArray body;
    bool utf8Body = false;
    // Recipients of "@@NUMMER", "@@to" and "@@NUMBERLIST" lines, in order; empty entries left out.
    QList<DevJobRecipient> recipients;

    // The commands of a kind, in order; the last of them.
    QList<const DevJobCommand*> all(DevJobCommandKind kind) const;
    const DevJobCommand* last(DevJobCommandKind kind) const;
};

namespace DevJobCommands {

// Whether a word is a command word (without regard to case; "PRIORITÄT" in any of the code pages).
std::optional<DevJobCommandKind> commandKind(const QByteArray& word);

// One command line without its line end; `utf8`: "@@UTF8COMMANDS 1" is in force. Nothing, with the
// reason, for a malformed line.
std::optional<DevJobCommand> parseLine(const QByteArray& line, bool utf8, QString* error);

// A whole job. Nothing, with the reason (and the line's number), when a line is malformed or the
// commands contradict each other.
std::optional<DevParsedJob> parseJob(const QByteArray& content, QString* error);

// The recipients of a broadcast list ("@@RND"): every line but the empty ones and those beginning
// with ";" (the description) names one, as "<channel>:<address>" with the channels of
// "@@NUMBERLIST"; a line without a channel is a fax number. Lines are server texts; a line that is
// no text (a zero byte, a broken UTF-8 text behind the marker) is passed over.
QList<DevJobRecipient> broadcastRecipients(const QByteArray& list);

}  // namespace DevJobCommands
