#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using twplatform::IoRegion;

constexpr std::size_t kLargePage = 2u << 20;

// Whether every page of the range is mapped into the process.
bool Mapped(const unsigned char* data, std::size_t size) {
    std::vector<unsigned char> pages(size / static_cast<std::size_t>(::getpagesize()));
    return ::mincore(const_cast<unsigned char*>(data), size, pages.data()) == 0;
}

TEST(IoRegion, WholeAlignedLargePagesThatGoBackWhenFreed) {
    for (std::size_t size : {std::size_t{1}, kLargePage, kLargePage + 1}) {
        SCOPED_TRACE(size);
        IoRegion region(size);
        ASSERT_NE(region.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region.get()) % kLargePage, 0u);
        EXPECT_EQ(region.size() % kLargePage, 0u);
        EXPECT_GE(region.size(), size);
        std::memset(region.get(), 0x5A, region.size());
        EXPECT_EQ(region.get()[region.size() - 1], 0x5A);

        // Moved, the region has one owner; freed, its pages are gone from the process.
        IoRegion moved(std::move(region));
        EXPECT_EQ(region.get(), nullptr);
        const unsigned char* data = moved.get();
        const std::size_t length = moved.size();
        EXPECT_TRUE(Mapped(data, length));
        IoRegion other;
        other = std::move(moved);
        EXPECT_EQ(other.get(), data);
        other = IoRegion();
        errno = 0;
        EXPECT_FALSE(Mapped(data, length));
        EXPECT_EQ(errno, ENOMEM);
    }
    EXPECT_EQ(IoRegion(0).get(), nullptr);
}

}  // namespace
