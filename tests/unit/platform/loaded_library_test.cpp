// Libraries loaded on first use: what is found, and how a missing library or function
// reaches the caller.
#include "ProcessMaps.h"
#include "WaitUntil.h"
#include "platform/LoadedLibrary.h"
#include "platform/linux/qt/LoadedDownloader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvane;

TEST(LoadedLibrary, FindsFunctionsAndNamesWhatIsMissing) {
    LoadedLibrary m("libm.so.6");
    ASSERT_TRUE(m.loaded()) << m.error();
    const auto cosine = m.function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(m.error(), "");
    EXPECT_EQ(m.function<void (*)()>("no_such_function"), nullptr);
    EXPECT_EQ(m.error(), "libm.so.6 has no no_such_function");

    LoadedLibrary missing("/nonexistent/libquorvane-missing.so");
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.function<void (*)()>("anything"), nullptr);
    EXPECT_EQ(missing.error().rfind("cannot load /nonexistent/libquorvane-missing.so: ", 0), 0u)
        << missing.error();
}

// A library held only while its owner lives is unmapped with it; by default it stays.
TEST(LoadedLibrary, OneHeldWhileNeededIsUnmappedWithItsOwner) {
    const char* soname = "libsoxr.so.0";
    const auto mapped = [](const char* name) {
        return test::mappedInThisProcess(QByteArray("/") + name);
    };
    if (mapped(soname))
        GTEST_SKIP() << soname << " is already loaded (run the test alone, as ctest does)";
    {
        LoadedLibrary held(soname, LoadedLibrary::Lifetime::whileHeld);
        ASSERT_TRUE(held.loaded()) << held.error();
        EXPECT_TRUE(mapped(soname));
    }
    EXPECT_FALSE(mapped(soname));
    { LoadedLibrary kept(soname); }
    EXPECT_TRUE(mapped(soname));
}

// A download whose library cannot be loaded fails as any download does: later, once,
// through onFinished, with the reason; a transfer dropped first reports nothing.
TEST(LoadedDownloader, AMissingLibraryFailsTheTransferLaterWithTheReason) {
    QTemporaryDir dir;
    const std::string notALibrary = dir.filePath("quorvane-network.so").toStdString();
    {
        FILE* f = std::fopen(notALibrary.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a shared object\n", f);
        std::fclose(f);
    }
    for (const std::string& path : {dir.filePath("absent.so").toStdString(), notALibrary}) {
        SCOPED_TRACE(path);
        LoadedDownloader downloader(path, "quorvane_network_downloader");
        int finished = 0;
        DownloadOutcome outcome;
        Downloader::Callbacks callbacks;
        callbacks.onFinished = [&](const DownloadOutcome& o) {
            ++finished;
            outcome = o;
        };
        auto transfer =
            downloader.start(QUrl("http://127.0.0.1:9/model.bin"), STDOUT_FILENO, -1, callbacks);
        ASSERT_NE(transfer, nullptr);
        EXPECT_EQ(finished, 0); // never at once
        ASSERT_TRUE(test::waitUntil([&] { return finished > 0; }, 5000));
        EXPECT_EQ(outcome.kind, DownloadOutcome::Kind::failed);
        EXPECT_TRUE(outcome.error.startsWith("cannot load " + QString::fromStdString(path)))
            << outcome.error.toStdString();

        auto dropped =
            downloader.start(QUrl("http://127.0.0.1:9/model.bin"), STDOUT_FILENO, -1, callbacks);
        dropped.reset();
        test::waitUntil([] { return false; }, 50);
        EXPECT_EQ(finished, 1);
    }
}
