// The memory that held lines and cycles take: small and large (in huge pages where Linux gives
// them), written whole, moved, and given back.

#include "platform/large_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tarn::platform {
namespace {

bool holdsPattern(const LargeBuffer& buffer, std::uint8_t seed) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer.data()[i] != static_cast<std::uint8_t>(i * 7 + seed)) {
            return false;
        }
    }
    return true;
}

void writePattern(LargeBuffer& buffer, std::uint8_t seed) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer.data()[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
}

TEST(LargeBuffer, HoldsEveryByteWrittenAndMovesWithoutCopying) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{6} << 20}) {
        SCOPED_TRACE(size);
        LargeBuffer buffer(size);
        ASSERT_EQ(buffer.size(), size);
        writePattern(buffer, 3);
        const std::uint8_t* const bytes = buffer.data();

        LargeBuffer moved(std::move(buffer));
        EXPECT_EQ(moved.data(), bytes);
        EXPECT_EQ(buffer.size(), 0u);
        EXPECT_TRUE(holdsPattern(moved, 3));

        // Assigned over a buffer that holds memory of its own, which is given back.
        LargeBuffer other(std::size_t{5} << 20);
        writePattern(other, 9);
        other = std::move(moved);
        EXPECT_EQ(other.data(), bytes);
        EXPECT_EQ(other.size(), size);
        EXPECT_TRUE(holdsPattern(other, 3));
        other = LargeBuffer();
        EXPECT_EQ(other.size(), 0u);
    }
}

}  // namespace
}  // namespace tarn::platform
