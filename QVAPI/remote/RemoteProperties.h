#pragma once
// Remote calls on property files (numbered properties of a server file: `What` 198) and on the
// server's profile strings (entries of initialisation files by section and key: `What` 199, `FuncNr`
// 24 to 26).
//
// Every length the server declares is bounded by the bytes its reply holds and by the caller's
// buffer: a read takes at most the bytes asked for and stops at a reply that claims more than it
// carries.
#include "QVAPI/connection/ApiHandle.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <utility>

// Property types (the request's `Status` on writes).
enum : uint16_t {
    PROPTYPE_LONG = 1,
    PROPTYPE_STRING = 4096,
    PROPTYPE_BINARY = 4097,
    PROPTYPE_SUMSTRUCT = 4099,  // a fixed part, then NUL-terminated texts ending with an empty text
};

// Open flags; callers combine other bits with these.
enum : uint32_t {
    PROPOPEN_READ = 2,
    PROPOPEN_WRITE = 4,
};

// The most data bytes one property request carries (a long request of 16 + 1968 bytes).
inline constexpr uint32_t kPropertyChunk = 1968;

// Properties by path. Paths travel in Mac OS Roman; a path with a character that has no form there,
// or one too long for its field, fails the call without traffic.

// Opens the property file of a server file (an item stem, a ".0tx" path or an "archive.def").
// Returns a new descriptor that SLCloseProperty frees, or null.
PropertyDescriptor* SLOpenProperty(CApiHandle* handle, const QString& path, uint32_t flags);
// Reads up to `size` bytes of property `number` into `destination`: one request up to 1968 bytes,
// otherwise open, read and close. Returns the bytes copied. With no destination or a size of 0 it
// is a size query: the property's size, or -1 when the exchange failed.
int32_t SLGetProperty(CApiHandle* handle, const QString& path, uint32_t number, void* destination, uint32_t size,
                      uint32_t flags);
// Reads up to `size` bytes of a string property and sets `value` to them, up to their first NUL, as
// a server text. Result as SLGetProperty; when the exchange fails `value` is left as it was.
int32_t SLGetStringProperty(CApiHandle* handle, const QString& path, uint32_t number, QString& value, uint32_t size,
                            uint32_t flags);
// The server's size of the property; 0 when it has none, -1 when the exchange failed.
int32_t SLGetPropertySize(CApiHandle* handle, const QString& path, uint32_t number);
// Opens the property file for writing, writes the property from its start and closes it.
// Returns the bytes the server took.
int32_t SLSetProperty(CApiHandle* handle, const QString& path, uint32_t number, uint16_t type, const void* source,
                      uint32_t length, uint32_t flags);
// Removes property `number` of the file: the number when the exchange succeeded, 0 otherwise.
int32_t SLRemoveProperty(CApiHandle* handle, const QString& path, uint32_t number);

// Owns an open property descriptor and closes it (flags 0) when it goes out of scope. close() closes it
// earlier, with other flags, and tells whether the server took the close.
class PropertyFile
{
public:
    PropertyFile() = default;
    explicit PropertyFile(PropertyDescriptor* property) : m_property(property) {}
    PropertyFile(CApiHandle* handle, const QString& path, uint32_t flags);
    ~PropertyFile() { close(); }
    PropertyFile(PropertyFile&& other) noexcept : m_property(std::exchange(other.m_property, nullptr)) {}
    PropertyFile& operator=(PropertyFile&& other) noexcept;
    PropertyFile(const PropertyFile&) = delete;
    PropertyFile& operator=(const PropertyFile&) = delete;

    PropertyDescriptor* get() const { return m_property; }
    explicit operator bool() const { return m_property != nullptr; }
    // False when nothing was open or the close failed; the descriptor is gone either way.
    bool close(uint32_t flags = 0);

private:
    PropertyDescriptor* m_property = nullptr;
};

// Properties of an open descriptor. A null descriptor gives 0 without traffic.
// `continuation` (optional) is the caller's continuation word: start it at 0 and pass the same word
// to every call that goes on where the previous one stopped.

// Closes the property file and frees the descriptor whatever the outcome; true when the exchange
// succeeded.
bool SLCloseProperty(PropertyDescriptor* property, uint32_t flags);
// Reads up to `size` bytes into `destination`; returns the bytes copied. With no destination or a size
// of 0 it is a size query: the property's size, or -1 when the exchange failed.
int32_t SLReadProperty(PropertyDescriptor* property, uint32_t number, void* destination, uint32_t size,
                       int32_t* continuation, uint32_t flags);
// Reads a string property into `destination` (`size` bytes with room for the NUL it always writes);
// returns the text bytes copied, without the NUL. A size query as SLReadProperty without a destination.
int32_t SLReadStringProperty(PropertyDescriptor* property, uint32_t number, char* destination, uint32_t size,
                             int32_t* continuation, uint32_t flags);
// Reads the property as a stream on the connection thread; returns the bytes delivered. In string
// mode the text delivered is terminated within `size` bytes and the result counts the NUL.
int32_t SLReadPropertyStream(PropertyDescriptor* property, uint32_t number, void* destination, uint32_t size,
                             int32_t* continuation, bool stringMode);
// Writes `length` bytes in chunks of at most 1968; returns the bytes the server took. A write that
// starts at continuation 0 replaces the property unless `flags` bit 0 asks to append; a write that
// goes on from a continuation word continues where the previous one ended.
// For type 4099 `length` is the fixed part's length and the structure is written with
// SLWriteSumStructProperty, whose result (0 or -1) is returned; its text list must end within the
// first 1968 bytes of `source`.
int32_t SLWriteProperty(PropertyDescriptor* property, uint32_t number, uint16_t type, const void* source,
                        uint32_t length, int32_t* continuation, uint32_t flags);
// Appends one sum structure: the fixed part of `fixedLength` bytes and the text list behind it, up to
// and including its closing empty text. Returns 0 when the server took it, -1 otherwise (also when
// the list does not end within `source` or the structure is longer than 1968 bytes: nothing is sent).
int32_t SLWriteSumStructProperty(PropertyDescriptor* property, uint32_t number, QByteArrayView source,
                                 uint32_t fixedLength, int32_t* continuation, uint32_t flags);
// Deletes property `number`: the reply's answer (1 when the server removed it), 0 on failure.
int32_t SLDeleteProperty(PropertyDescriptor* property, uint32_t number);

// Profile strings of initialisation files on the server. Section, key and file name travel in DOS
// Latin 1, values in Windows Latin 1 (so that a value comes back as it was written). A section or key
// longer than 119 bytes, a file name longer than 259 bytes or a value or default longer than 235
// bytes is refused without traffic. A null file name reuses the previous request's file name.
// No handle: 0 without traffic.

// Sets `*result` (when given) to the value, or to the default when the server has none; returns the
// reply's count. On failure `*result` is the empty text and the result 0.
uint16_t SLGetProfileString(CApiHandle* handle, const QString& section, const QString& key, const QString& defaultValue,
                            QString* result, const QString* fileName);
// The value as a number (the reply's 16-bit count); the default when the exchange fails.
int32_t SLGetProfileInt(CApiHandle* handle, const QString& section, const QString& key, int32_t defaultValue,
                        const QString* fileName);
// Stores the value; the server's answer (nonzero on success), 0 on failure.
int32_t SLWriteProfileString(CApiHandle* handle, const QString& section, const QString& key, const QString& value,
                             const QString* fileName);
