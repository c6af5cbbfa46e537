// Bytes from a peer on the program's local socket, fed in pieces of varying size: every message
// that comes out must survive a round trip, and the reader never grows past one frame.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/ipcframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    IpcFrameReader reader;
    size_t at = 0;
    size_t piece = size > 0 ? (bytes[0] % 7) + 1 : 1;
    while (at < size) {
        const size_t n = std::min(piece, size - at);
        reader.feed(bytes + at, n);
        at += n;
        piece = piece * 3 % 61 + 1;
        for (;;) {
            IpcMessage message;
            const auto r = reader.next(message);
            if (r != IpcFrameReader::Result::Message) break;
            if (message.name.empty() || message.name.size() > kIpcMaxNameLength) __builtin_trap();
            if (message.data.size() > kIpcMaxDataLength) __builtin_trap();
            const std::vector<uint8_t> again = encodeIpcFrame(message);
            IpcMessage back;
            if (!decodeIpcFrame(again.data(), again.size(), back) || !(back == message)) __builtin_trap();
        }
        if (reader.buffered() > 4 + kIpcMaxBodyLength + 61) __builtin_trap();
    }
    IpcMessage one;
    decodeIpcFrame(bytes, size, one);
    return 0;
}
