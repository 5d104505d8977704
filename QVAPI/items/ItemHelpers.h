#pragma once
// Helper functions the item classes share: the attendee list property, "@@NUMBERLIST" entries,
// telling e-mail addresses from numbers, display-name reordering, server strings with the UTF-8
// marker, CR LF line ends, an item's side files by name and by content id, file kinds by extension,
// and whole-file copies between local and server files.
//
// Side files of an item are named by its stem: "<stem>.0tx" the property file, "<stem>.$00" the
// attachment list and "<stem>.$01" ... "<stem>.$100" the attachments (upper-case hex).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

class CApiAccount;
class CApiAddress;
class CApiAddresses;
class TSendRec;
struct PropertyDescriptor;

// ---------------------------------------------------------------------------------------------
// Attendee list property (one DOS Latin 1 line per attendee):
//   "\"name\" <address>,UUUUUUUU,FFFFFFFF,TTTTTTTT TTTTTTTT\r\n" or "address,UUUUUUUU,...\r\n"
// with the user id, the attendee flags and the two tracking words in upper-case hex.

inline constexpr uint32_t kAttendeesProperty = 40;
// Option of db_WriteAttendees: every attendee is written as invited, its answer cleared.
inline constexpr uint32_t kAttendeesWriteInvited = 0x1;
// The longest display name and address an attendee line gives (characters).
inline constexpr int kMaxAttendeeText = 199;

// Fills the list from the property: each line becomes an attendee (appended in order). A line whose
// display name has no closing quote ends the reading. Always 0, also when the file cannot be opened.
int32_t db_ReadAttendees(const std::shared_ptr<CApiAccount>& account, const QString& propertyFile,
                         CApiAddresses& list, uint32_t number);
// Replaces the property by the list's attendees: an attendee without a role gets the required role
// (kept on the attendee); one without an address of its preferred channel is left out. Returns the
// number of list entries (left-out ones included); 0 for an empty list (nothing is opened) or when
// the property file cannot be opened or a write fails.
uint32_t db_WriteAttendees(const std::shared_ptr<CApiAccount>& account, const QString& propertyFile,
                           CApiAddresses& list, uint32_t number, uint32_t options);
// The same on an open property file (opened for writing). 0 when a write fails.
uint32_t db_WriteAttendees(PropertyDescriptor* property, CApiAddresses& list, uint32_t number, uint32_t options);

// ---------------------------------------------------------------------------------------------
// "@@NUMBERLIST" entries of a job.

// Message kinds of FormatNumberListEntry.
enum : int32_t {
    NUMBERLIST_EMAIL = 1,
    NUMBERLIST_FAX = 2,
    NUMBERLIST_DIROV = 3,
    NUMBERLIST_SMS = 4,
};
// The entry buffer of the callers.
inline constexpr size_t kNumberListEntrySize = 400;

// Writes "@@NUMBERLIST <channel>: <value>" (DOS Latin 1, terminated) into the buffer: by the
// address's preferred type with `usePreferred`, else by the message kind. Fax, DIrov and SMS entries
// add 1 to *counter (when given). An empty value leaves the empty string (the caller writes an empty
// line); an unknown preferred type leaves "@@NUMBERLIST " and returns the buffer's start. CR and LF
// of the value are dropped so that it cannot start a line of its own. Returns the end of the entry
// (its terminator); null, with the empty string in the buffer and nothing counted, when the entry
// does not fit `size` bytes.
char* FormatNumberListEntry(int32_t kind, CApiAddress& address, char* buffer, size_t size, bool usePreferred,
                            uint32_t* counter);

// ---------------------------------------------------------------------------------------------
// Addresses and names.

// Whether a text is to be taken as an e-mail address: the empty text is; a text with fewer ASCII
// letters than decimal digits only when IsMailAddressEx says so; any other text is.
bool QVIsMailAddress(const QString& text);
// The empty text, or a text with an "@" followed somewhere by a "." that has at least two
// characters behind it (the first "." after the first "@" decides).
bool IsMailAddressEx(const QString& text);
// Whether the address prefers e-mail (preferred type 2 or 5); false for null.
bool IsEMailAddress(const CApiAddress* address);
// Whether the record describes an SQL address archive (its DisplayAs byte is 14); false for null.
bool IsSQLAddressArchive(const TSendRec* record);

// "Last, First" becomes "First Last" (both parts trimmed); a name without a comma is unchanged.
void CheckDisplayName(QString& name);
// With a comma as CheckDisplayName, giving first and last name. Without a comma but with a blank:
// first name before the last blank, last name after it (trimmed), the name unchanged. Otherwise the
// last name is the whole name and the first name is left as it is.
void CheckDisplayNameSplit(QString& name, QString& firstName, QString& lastName);
// Appends the parts of the server text between commas, every blank removed, empty parts included.
// Nothing for a null text.
void AddressesToArray(const char* text, QStringList& array);

// ---------------------------------------------------------------------------------------------
// Text conversions.

// A text's server bytes (terminated). A text of characters up to U+00FF and the euro sign, without
// the copyright, registered and trade mark signs, becomes DOS Latin 1 (`dosLatin`) or Windows
// Latin 1 bytes and `out` is not touched, unless it begins with U+0001 (its first byte would read as
// the marker). Any other text is sent as UTF-8 behind the 0x01 marker: `out` becomes U+0001 followed
// by the text and the result is its UTF-8 form.
QByteArray ConvertUnicode(const QString& text, QString& out, bool dosLatin);
// The same; the last argument is not used.
QByteArray ConvertUnicode(const QString& text, QString& out, bool dosLatin, uint32_t unused);
// Tabs become blanks and every line end CR LF (a lone CR stays); one CR LF is appended.
void MakePlainTextCRLF(QString& text);

// ---------------------------------------------------------------------------------------------
// Paths and side files.

// The server name of a network path: after a leading "\\" (and one more "\"), then a leading "//"
// (and one more "/"), the text up to the first ":", "\" or "/". Empty for a path of fewer than two
// characters.
void GetServerNameFromPath(const QString& path, QString& out);

// The most side files "$00" ... "$100" an item has: the attachment list and 256 attachments.
inline constexpr int kMaxItemSideFiles = 257;
// The side file's extension: "$" and the number as at least two upper-case hex digits ("$0A").
QString SideFileExtension(int number);

// Copies the item's property file (when it has one) and its side files from "$00" on, stopping at
// the first that cannot be copied. Returns the number of side files copied.
int32_t CopySendRecFiles(const std::shared_ptr<CApiAccount>& account, const QString& sourceItem,
                         const QString& targetItem);
// Deletes the item's side files from "$00" on, stopping at the first that cannot be deleted. Nothing
// for an empty path. Returns the number deleted.
int32_t DeleteAllAttachments(const std::shared_ptr<CApiAccount>& account, const QString& itemPath);
// The server path of the attachment side file that the record's item names by the content id
// (entries of property 16 of its property file, matched exactly), and its display name (when `name`
// is given). Empty when there is none. Returns `path`.
QString& CIDToFileName(const std::shared_ptr<CApiAccount>& account, TSendRec* record, const QString& cid,
                       QString& path, QString* name);
// Looks up the attachment by its file name (without regard to case) in the attachment list file; on
// a match `path` is the list path with the side file's extension ("$01" for the first entry).
bool FindAttachmentByName(const std::shared_ptr<CApiAccount>& account, const QString& name, const QString& listPath,
                          QString& path);

// ---------------------------------------------------------------------------------------------
// File kinds.

enum : int32_t {
    FILEKIND_ALL = 0,
    FILEKIND_PICTURE = 1,
    FILEKIND_AUDIO = 2,
    FILEKIND_VIDEO = 3,
};

// The kind of the file by its extension, among the kinds asked for (FILEKIND_ALL: any): 1 picture,
// 2 audio, 3 video, 0 none. A kind above 3 gives 0.
int32_t CheckFileType(const QString& fileName, int32_t kind);
// Whether the extension (a leading "." ignored) is one of the null-terminated list, without regard
// to case. False for an empty extension.
bool CheckExtension(const char* const* list, const QString& extension);

// ---------------------------------------------------------------------------------------------
// Whole-file copies. The target is created or emptied (0600) and gets the source's times. True only
// when every byte of the source reached the target and both files closed without error.

bool CopyLocalToServer(const std::shared_ptr<CApiAccount>& account, const QString& source, const QString& target);
bool CopyServerToServer(const std::shared_ptr<CApiAccount>& account, const QString& source, const QString& target);
bool CopyServerToLocal(const std::shared_ptr<CApiAccount>& account, const QString& source, const QString& target);
