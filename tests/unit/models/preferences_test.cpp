/*
 * Checks that ModelPreferences turns the id stored in a user-defaults store into a catalog record,
 * that retired ids map to their replacements, that anything unusable falls back to the default,
 * and that writing stores the exact id under selectedSTTModelID. Each case gets a fresh in-memory
 * store, so no value carries over between cases.
 */
#include "MemoryUserDefaults.h"
#include "models/ModelPreferences.h"

#include <gtest/gtest.h>

using namespace quorvane;

// Wrong case, an empty string and non-string values (42, true) all fall back to
// apple-en-US-ondevice. The turbo-q8 id maps to turbo-q5, and the unsuffixed Parakeet id maps to
// int8.
TEST(ModelPreferences, ResolvesTheStoredChoice) {
    struct Case {
        std::optional<QVariant> stored;
        const char* selected;
    } cases[] = {
        {std::nullopt, "apple-en-US-ondevice"},
        {QVariant(QStringLiteral("whisper-base-en-q5")), "whisper-base-en-q5"},
        {QVariant(QStringLiteral("whisper-large-v3-turbo-q8")), "whisper-large-v3-turbo-q5"},
        {QVariant(QStringLiteral("parakeet-tdt-0.6b-v3")), "parakeet-tdt-0.6b-v3-int8"},
        {QVariant(QStringLiteral("Whisper-Base-En-Q5")), "apple-en-US-ondevice"},
        {QVariant(QStringLiteral("")), "apple-en-US-ondevice"},
        {QVariant(42), "apple-en-US-ondevice"},
        {QVariant(true), "apple-en-US-ondevice"},
    };
    for (const auto& c : cases) {
        test::MemoryUserDefaults defaults;
        if (c.stored)
            defaults.set(ModelPreferences::selectedModelKey, *c.stored);
        EXPECT_EQ(ModelPreferences::selectedModel(defaults).id(), c.selected)
            << (c.stored ? c.stored->toString().toStdString() : "(nothing)");
        // Reading never rewrites what is stored.
        EXPECT_EQ(defaults.raw(ModelPreferences::selectedModelKey), c.stored.value_or(QVariant()));
    }
}

TEST(ModelPreferences, WritesTheIdExactly) {
    test::MemoryUserDefaults defaults;
    // modelFor returns an optional, so it is asserted before being dereferenced.
    const auto base = ModelPreferences::modelFor("whisper-base-en-q5");
    ASSERT_TRUE(base);
    ModelPreferences::setSelectedModel(defaults, *base);
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "whisper-base-en-q5");
    EXPECT_EQ(ModelPreferences::selectedModel(defaults).id(), "whisper-base-en-q5");

    // The callback gets the current model by reference, and whatever it leaves there is written
    // back as an id.
    ModelPreferences::modifySelectedModel(
        defaults, [](STTModel& m) { m = *ModelPreferences::modelFor("apple-en-GB-ondevice"); });
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "apple-en-GB-ondevice");
}

TEST(ModelPreferences, LooksUpAnyCatalogRecord) {
    EXPECT_EQ(ModelPreferences::modelFor("apple-en-US-server")->id(), "apple-en-US-server");
    // Lookup applies the same retired-id mapping as selectedModel.
    EXPECT_EQ(ModelPreferences::modelFor("whisper-large-v3-turbo-q8")->id(),
              "whisper-large-v3-turbo-q5");
    // Ids match case-sensitively, and an empty id finds nothing.
    EXPECT_FALSE(ModelPreferences::modelFor("APPLE-EN-US-SERVER"));
    EXPECT_FALSE(ModelPreferences::modelFor(""));
    EXPECT_EQ(ModelPreferences::defaultModel().id(), "apple-en-US-ondevice");
}
