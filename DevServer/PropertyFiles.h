#pragma once
// The development server's property files and profile (initialisation) files on disk.
//
// A property file holds numbered properties, each a type and a byte string:
//   "QVPROPS1", then per property in ascending number: u32 number, u16 type, u32 length, the bytes
//   (little-endian). An empty file holds no properties.
// A profile file is a Windows Latin 1 text of "[section]" lines and "key=value" lines (CR LF).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

struct DevProperty
{
    uint16_t type = 0;
    QByteArray bytes;
    bool operator==(const DevProperty&) const = default;
};

using DevPropertyMap = std::map<uint32_t, DevProperty>;

namespace DevPropertyFile {

inline constexpr char kMagic[] = "QVPROPS1";
// No property grows beyond this.
inline constexpr qsizetype kMaxPropertyBytes = 16 * 1024 * 1024;

// The local property file of a server file's local path: an item stem (no "." in the last
// component) gets ".0tx"; a name with an extension (".0tx", ".9tx", "archive.def") is the file itself.
// Components are found without regard to case.
QString forLocalPath(const QString& localPath);
// The properties of a file: empty when it does not exist, nothing when it cannot be read or is
// malformed (a wrong header, a cut entry, a number twice).
std::optional<DevPropertyMap> load(const QString& file);
// Replaces the file as a whole.
bool save(const QString& file, const DevPropertyMap& properties);

}  // namespace DevPropertyFile

namespace DevProfileFile {

// The value bytes (Windows Latin 1) of a key, matched with the section without regard to case;
// nothing when the file, the section or the key is missing.
std::optional<QByteArray> read(const QString& file, const QString& section, const QString& key);
// Sets a key's value, adding the section and the key as needed. Refuses a section with "]", a key with
// "=" or a leading "[" or ";", and line breaks anywhere; the file's folder must exist.
bool write(const QString& file, const QString& section, const QString& key, const QByteArray& value);

}  // namespace DevProfileFile
