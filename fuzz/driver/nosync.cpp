// Linked into every fuzz target: nothing reads a fuzz run's files back after a crash, so they are
// not flushed to the disk (the flush costs more than the code under test).
#include "platform/fileutil.h"

namespace {
const bool kNoFileSync = [] {
    setFileSyncEnabled(false);
    return true;
}();
}  // namespace
