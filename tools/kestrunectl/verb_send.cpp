// "send": messages to the running program on its local socket, as companion programs send them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fileutil.h"
#include "platform/ipcframe.h"
#include "tools/kestrunectl/ctl.h"

namespace {
// Base 0 lets strtoll choose the base from the prefix: "16" and "0x10" both give 16, while "010"
// is octal and gives 8. The result goes into out only on success, so a refused text leaves the
// caller's value alone.
bool parseInt(const std::string& text, int64_t& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // A stop before the terminator means trailing text, so "12x" is refused.
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

int usage()
{
    return ctlFail(
        "usage: send activate | lighting-control 0|1 | open-settings | device-list | game start|end|kill|death WPARAM "
        "LPARAM |"
        " audio-frame FILE | audio-levels B0 B1 B2 B3 B4 B5");
}

// word() does no bounds check of its own, so the name, the tag and the exact block size must be
// tested before the first word is read.
int printDeviceList(const IpcMessage& reply)
{
    if (reply.name != IpcName::kCopyData || reply.wParam != kCopyDataDeviceList ||
        reply.data.size() != kDeviceListBlockSize)
        return ctlFail("unexpected reply to the device-list request");
    // Puts word i together from its four bytes, lowest first, whatever the byte order of the host:
    // the bytes 01 02 00 00 give 0x0201, which is 513.
    auto word = [&](size_t i) {
        const uint8_t* p = reply.data.data() + 4 * i;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    std::printf("version %u.%u.%u.%u\n", word(0), word(1), word(2), word(3));
    const uint32_t rows = word(4);
    // The row count comes from the reply, so the loop also stops at the last row that fits whole
    // in the block. Row r takes words 5+3r to 7+3r: row 0 ends at word 7 and needs 8 words.
    for (uint32_t r = 0; r < rows && 5 + 3 * (r + 1) <= kDeviceListBlockSize / 4; ++r)
        std::printf("%2u  %04X:%04X  kind %u\n", r, word(5 + 3 * r), word(6 + 3 * r), word(7 + 3 * r));
    return 0;
}

// Turns the arguments into one message and sends it. The argument count is part of each match, so
// a missing or extra word ends in the usage text and nothing is sent.
int verbSend(CtlContext& ctx)
{
    const auto& a = ctx.args;
    if (a.empty()) return usage();
    IpcMessage message;
    bool wantReply = false;
    const std::string& what = a[0];
    if (what == "activate" && a.size() == 1) {
        message.name = IpcName::kActivate;
        message.lParam = 1;
    } else if (what == "lighting-control" && a.size() == 2 && (a[1] == "0" || a[1] == "1")) {
        message.name = IpcName::kLightingControl;
        message.wParam = 1;
        message.lParam = a[1] == "1" ? 1 : 0;
    } else if (what == "open-settings" && a.size() == 1) {
        message.name = IpcName::kOpenSettingsWindow;
    } else if (what == "device-list" && a.size() == 1) {
        message.name = IpcName::kDeviceList;
        wantReply = true;
    } else if (what == "game" && a.size() == 4) {
        static const struct {
            const char* word;
            const char* name;
        } kGames[] = {{"start", IpcName::kGameStart},
                      {"end", IpcName::kGameEnd},
                      {"kill", IpcName::kGameKill},
                      {"death", IpcName::kGameDeath}};
        // A word that is not in the table leaves the name empty, and the next test relies on that
        // to refuse it.
        for (const auto& g : kGames)
            if (a[1] == g.word) message.name = g.name;
        if (message.name.empty() || !parseInt(a[2], message.wParam) || !parseInt(a[3], message.lParam)) return usage();
    } else if (what == "audio-frame" && a.size() == 2) {
        const auto contents = readWholeFile(a[1]);
        if (!contents) return ctlFail("cannot read " + a[1]);
        // The program takes at most 500 samples of 4 bytes; more would be cut there anyway.
        const size_t take = std::min<size_t>(contents->size(), 2000);
        message.name = IpcName::kCopyData;
        message.wParam = kCopyDataAudioFrame;
        message.data.assign(contents->begin(), contents->begin() + static_cast<std::ptrdiff_t>(take));
    } else if (what == "audio-levels" && a.size() == 7) {
        message.name = IpcName::kCopyData;
        message.wParam = kCopyDataAudioLevels;
        for (size_t i = 1; i < 7; ++i) {
            int64_t v = 0;
            // The range is checked before the cast to one byte, because 256 would otherwise go out
            // as 0.
            if (!parseInt(a[i], v) || v < 0 || v > 255) return ctlFail("levels are numbers 0 to 255");
            message.data.push_back(static_cast<uint8_t>(v));
        }
    } else {
        return usage();
    }

    std::string error;
    IpcMessage reply;
    // A null reply pointer says that no answer is wanted; device-list is the one message that
    // passes a real one.
    if (!ipcSendMessage(instanceSocketPath(), message, wantReply ? &reply : nullptr, 3000, &error))
        return ctlFail(error);
    if (wantReply) return printDeviceList(reply);
    return 0;
}
}  // namespace

KESTRUNECTL_VERB("send",
                 "send MESSAGE ...        send a message to the running program: activate |\n"
                 "                        lighting-control 0|1 | open-settings | device-list |\n"
                 "                        game start|end|kill|death W L |\n"
                 "                        audio-frame FILE | audio-levels B0..B5",
                 verbSend);
