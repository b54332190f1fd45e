#include "MemoryUserDefaults.h"
#include "models/ModelPreferences.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(ModelPreferences, NothingStoredGivesTheDefault) {
    test::MemoryUserDefaults defaults;
    EXPECT_EQ(ModelPreferences::selectedModel(defaults).id(), "apple-en-US-ondevice");
}
