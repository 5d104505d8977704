#pragma once
// The server event record as the connection hands it over. It stands apart from the hub so that it
// can be read (and fuzzed) without the toolkit.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// Event codes of the server event record, and the hub's own stop code.
namespace ServerEventCode {
inline constexpr int32_t Stop = -1;
inline constexpr int32_t UserLogin = 10;
inline constexpr int32_t ConnectionLost = 20;
inline constexpr int32_t ConnectionBack = 21;
inline constexpr int32_t MainNumber = 40;
inline constexpr int32_t MainFolder = 41;
inline constexpr int32_t MainNumberSecond = 42;
inline constexpr int32_t SettingsChanged = 44;
}  // namespace ServerEventCode

// What a server event record says, read byte by byte. At most 60 record numbers travel in the
// record's data area; a larger or negative count is clamped, and never more are read than the
// bytes present.
struct ServerEventRecord
{
    static constexpr size_t kSize = 592;
    static constexpr size_t kFolderOffset = 4, kFolderWidth = 260;
    static constexpr size_t kCountOffset = 264, kUnreadOffset = 268, kNumbersOffset = 272;
    static constexpr int kMaxNumbers = 60;

    int32_t code = 0;
    QString folder;       // codes 0 to 5 and 41
    int32_t unread = 0;   // codes 0 to 5 and 41; the number of codes 40 and 42
    std::vector<int32_t> numbers;  // record numbers; for code 10 the user id and the login count

    // False when the bytes cannot hold the fields the code needs.
    static bool parse(const uint8_t* data, size_t size, ServerEventRecord& out);
};
