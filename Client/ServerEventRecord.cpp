#include "Client/ServerEventRecord.h"

#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"

#include <algorithm>

namespace {

bool carriesFolder(int32_t code)
{
    return (code <= 5 && code != ServerEventCode::Stop) || code == ServerEventCode::MainFolder;
}

}  // namespace

bool ServerEventRecord::parse(const uint8_t* data, size_t size, ServerEventRecord& out)
{
    out = ServerEventRecord();
    if (!data || size < 4)
        return false;
    out.code = wire::i32(data, 0);
    if (out.code == ServerEventCode::UserLogin) {
        if (size < 12)
            return false;
        out.numbers = {wire::i32(data, 4), wire::i32(data, 8)};
    } else if (carriesFolder(out.code)) {
        if (size < kNumbersOffset)
            return false;
        const size_t length = wire::textLength(data, kFolderOffset, kFolderWidth);
        out.folder = CodePages::decode(CodePages::CodePage::DOSLatin1,
                                       QByteArrayView(reinterpret_cast<const char*>(data) + kFolderOffset, qsizetype(length)));
        out.unread = wire::i32(data, kUnreadOffset);
        const int32_t sent = wire::i32(data, kCountOffset);
        const size_t present = (size - kNumbersOffset) / 4;
        const size_t count = std::min({size_t(std::max(sent, 0)), size_t(kMaxNumbers), present});
        out.numbers.reserve(count);
        for (size_t i = 0; i < count; ++i)
            out.numbers.push_back(wire::i32(data, kNumbersOffset + 4 * i));
    } else if (out.code == ServerEventCode::MainNumber || out.code == ServerEventCode::MainNumberSecond) {
        if (size < 8)
            return false;
        out.unread = wire::i32(data, 4);
    }
    return true;
}
