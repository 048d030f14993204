#include "MappedBytes.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

using zeptora::mail::MappedBytes;

namespace {

// Whether no page of [start, start + length) is mapped: a mapping placed there exactly, and
// refused where one is, finds out.
bool unmapped(const char* start, std::size_t length) {
    void* probe =
        mmap(const_cast<char*>(start), length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, length);
    return probe == start;
}

} // namespace

TEST(MappedBytes, ClearGivesBackAllTheAddressSpaceItHeld) {
    // A message of 21 MB, as it arrives; the room grows by doubling, so more is held than used.
    const std::string block(64 * 1024 + 123, 'x');
    const struct {
        const char* name;
        std::size_t size;
    } cases[] = {{"a short text", 100}, {"a 21 MB message", 21 * 1024 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MappedBytes bytes;
        while (bytes.size() < c.size)
            bytes.append(block.data(), std::min(block.size(), c.size - bytes.size()));
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(std::memcmp(bytes.data() + c.size - 3, "xxx", 3), 0);
        ASSERT_GT(bytes.capacity(), bytes.size());
        const char* data = bytes.data();
        const std::size_t held = bytes.capacity();
        bytes.clear();
        EXPECT_EQ(bytes.data(), nullptr);
        EXPECT_EQ(bytes.size(), 0U);
        EXPECT_TRUE(unmapped(data, held))
            << held << " bytes were held, " << c.size << " used: " << std::strerror(errno);
    }
}
