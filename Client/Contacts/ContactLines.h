#pragma once
// The record lines the contact engine reads from the server: the values of an address-book entry
// (display name, addresses, company, change value, further addresses, file path, default address)
// and of a server user (display name, addresses and initials), decoded by their line-info codes.
// Every read stays within the bytes the server sent.
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

// Line-info codes of an address-book entry, in the order the engine asks for them.
enum : uint32_t {
    CONTACTLINE_END = 0,
    CONTACTLINE_DISPLAY = 0x10010000,
    CONTACTLINE_EMAIL = 0x28102900,
    CONTACTLINE_EMAIL2 = 0x28103000,
    CONTACTLINE_FAX = 0x28100A00,
    CONTACTLINE_FAX2 = 0x28102800,
    CONTACTLINE_VOICE = 0x28102A00,
    CONTACTLINE_SMS = 0x28102B00,
    CONTACTLINE_COMPANY = 0x28102300,
    CONTACTLINE_LASTCHANGED = 0x201F0178,
    CONTACTLINE_EXTRA = 0x38200000,
    CONTACTLINE_FILE = 0x240F0300,
    CONTACTLINE_DEFAULTADDR = 0x04110000,
    // Of a server user.
    CONTACTLINE_USER_DISPLAY = 0x10220000,
    CONTACTLINE_USER_ADDRESSES = 0x10210000,
};

inline constexpr std::array<uint32_t, 13> kContactEntryLineInfo = {
    CONTACTLINE_DISPLAY, CONTACTLINE_EMAIL,       CONTACTLINE_EMAIL2, CONTACTLINE_FAX,         CONTACTLINE_FAX2,
    CONTACTLINE_VOICE,   CONTACTLINE_SMS,         CONTACTLINE_COMPANY, CONTACTLINE_LASTCHANGED, CONTACTLINE_EXTRA,
    CONTACTLINE_FILE,    CONTACTLINE_DEFAULTADDR, CONTACTLINE_END};
inline constexpr std::array<uint32_t, 3> kContactUserLineInfo = {CONTACTLINE_USER_DISPLAY, CONTACTLINE_USER_ADDRESSES,
                                                                 CONTACTLINE_END};

// The extra-address block is read only while its length (without its own two bytes) stays below this.
inline constexpr uint16_t kMaxExtraBlock = 2047;

struct ContactEntryLine
{
    QString display;
    QString email1, email2, email3;  // blanks at both ends removed
    QString fax1, fax2, fax3;        // all blanks removed
    QString voice, sms;              // all blanks removed
    QString company;
    QString filePath;  // the entry's file on the server
    int32_t lastChanged = 0;
    uint8_t defaultAddr = 2;

    // Whether the entry has any address or number (an entry without one is not indexed).
    bool hasAddress() const;
    // The file name without its folders.
    QString fileName() const;
};

struct ContactUserLine
{
    QString display;
    QStringList mails;     // entries with an "@", in order
    QStringList initials;  // the other entries that are not empty, in order
};

// Decodes one entry from `cursor` by the codes (up to the first code 0): a string is NUL-terminated
// in the server code page; an unknown code takes one string. Returns where the next entry begins, or
// null when a value runs past `end` (the entry is then incomplete).
const uint8_t* DecodeContactEntryLine(const uint32_t* codes, size_t count, const uint8_t* cursor, const uint8_t* end,
                                      ContactEntryLine& out);
// Decodes one user the same way.
const uint8_t* DecodeContactUserLine(const uint32_t* codes, size_t count, const uint8_t* cursor, const uint8_t* end,
                                     ContactUserLine& out);
// Removes every blank.
QString WithoutBlanks(const QString& text);
