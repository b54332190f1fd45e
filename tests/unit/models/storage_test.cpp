#include "models/ByteCountFormatter.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(ByteCountFormatter, FormatsLikeAFileManager) {
    EXPECT_EQ(formatFileByteCount(0), "Zero KB");
    EXPECT_EQ(formatFileByteCount(1), "1 byte");
}
