// Telling memory shared with another process from the program's own.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <memory>
#include <vector>

#include "platform/sharedmemory.h"

// The two mappings differ only in MAP_SHARED against MAP_PRIVATE; size, protection and anonymous
// backing are the same, so none of those can decide the answer.
TEST(SharedMapping, SharedMemoryIsToldFromPrivateMemory)
{
    const size_t size = 1 << 20;
    void* shared = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    void* own = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    ASSERT_NE(own, MAP_FAILED);
    std::vector<unsigned char> heap(size);
    const int onStack = 0;
    EXPECT_TRUE(isSharedMapping(shared));
    // An address deep inside a mapping must be matched by range, not by comparing it with the
    // mapping's start.
    EXPECT_TRUE(isSharedMapping(static_cast<char*>(shared) + size - 1));  // the last byte
    EXPECT_FALSE(isSharedMapping(own));
    EXPECT_FALSE(isSharedMapping(heap.data()));
    EXPECT_FALSE(isSharedMapping(&onStack));
    EXPECT_FALSE(isSharedMapping(nullptr));
    munmap(shared, size);
    munmap(own, size);
}
