// Update service replies: any bytes must read into a result without crashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "update/updateclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string reply(reinterpret_cast<const char*>(data), size);
    bool hex = size > 0 && (data[0] & 1);
    UpdateResult r = parseUpdateReply(reply, 0x0105, hex);
    (void)r;
    replyVersionNumber(reply, hex);
    return 0;
}
