#pragma once
// Turning one kind of item or value into another for the composer, the reading pane, the address
// views and the message list: emoticon texts behind the emoticon images, spam classifications as
// resource keys, mail addresses as readable names, voice and fax messages as attachments, content
// ids, addresses written into a text and two bit-mask helpers.
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CApiAccount;
class CApiAddress;
class CApiAddresses;
class CApiAttachment;
class CApiFaxItem;
class CApiMailItem;
class CApiVoiceItem;
class TSendRec;

// One emoticon: its text, its length in characters, the number of its image and its flags.
struct EmoticonEntry
{
    const char* text;
    int32_t length;
    int32_t image;
    uint32_t flags;
};
// Flag bit 0: the text also stands in the reply header; bit 1: not used when an image is turned back
// into text.
inline constexpr uint32_t kEmoticonInHeader = 1;
inline constexpr uint32_t kEmoticonNoReverse = 2;
inline constexpr int kEmoticonCount = 25;
extern const EmoticonEntry g_Emoticons[kEmoticonCount];

// The text of the first row with that image number, or "".
QString GetEmoticonText(int32_t image);
// The text behind an emoticon image file ("…/PNG04" or "…/GIF04"); nothing when the path names no
// emoticon image.
std::optional<QString> GetEmoticonText(const QString& imagePath);
QString GetEmoticonFormat();

// The short resource key of a spam classification.
QString SpamStatusToID(uint32_t classification);

// A mail address as a readable name, in place: "anna.maier@x.de" becomes "Anna Maier". An address
// whose local part has no "." or "_" stays as it is; a tab and what follows it always stays.
void MailName2RealName(char* text);
// Copies the source into the destination (of `size` bytes, the copy cut to fit) and converts it.
char* MailName2RealName(const char* source, char* destination, size_t size);
// The same on a string, through Windows Latin (at most 299 bytes).
void MailName2RealNameStr(QString& text);

// The voice message's audio file (or the fax's image file) added to the mail's attachment list and
// named; null when an item, the list or the file name is missing or the file could not be added.
std::shared_ptr<CApiAttachment> VoiceToAttachmentRetained(CApiMailItem* mail, CApiVoiceItem* voice);
std::shared_ptr<CApiAttachment> FaxToAttachmentRetained(CApiMailItem* mail, CApiFaxItem* fax);
// The attachment's file name becomes the item's subject ("No Subject" when empty) and the extension.
void SetMailAttachmentName(CApiAttachment* attachment, const QString& extension, CApiMailItem* item);

// ".wav" or ".mp3": the extension of a voice message's audio file, by testing the file.
QString GetVoiceEntryExtension(CApiMailItem* item);
QString GetVoiceEntryExtension(CApiAccount* account, const TSendRec& record);
QString GetVoiceEntryExtension(CApiAccount* account, const QString& path);
// True exactly when the server file begins with "RIFF".
bool IsWaveFile(CApiAccount* account, const QString& path);

// A new content id "cid:nnnn-ss-HH-VB-m" from the current time.
void BuildCID(QString& out);

// Appends the address's e-mail address to the text (without separator).
void SetAddressToTextfield(const CApiAddress* address, QString* text);
// Appends every non-empty e-mail address of the list to the text, separated by "; ".
void SetAddressesToTextfield(const CApiAddresses* list, QString* text);

uint32_t SetBit(uint32_t value, uint32_t mask, bool on);
// bits OR (value AND NOT mask).
uint32_t SetBitEx(uint32_t value, uint32_t bits, uint32_t mask);
