/*
 * Checks that a recording file is created with mode 0600 even when the umask masks nothing,
 * accepts only buffers in its own format, finalizes into a file libsndfile can read back, and
 * names the cause of each failure. This file replaces the C library's close() with a wrapper that
 * logs any close failing with EBADF while watchingCloses is set. A creation attempt can then be
 * checked for closing one descriptor twice, on both its success and failure paths.
 */
#include "engine/RecordingFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace quorvane;

namespace {

// Only closes made between setting and clearing this flag are recorded, so closes made elsewhere
// in the program are ignored; it is atomic because close() can run on any thread.
std::atomic<bool> watchingCloses{false};
std::mutex closedLock;
std::vector<int> closesOfClosedDescriptors;

} // namespace

// Every close() of this test program, libsndfile's included, passes through here, so a
// test can see a descriptor closed a second time (the kernel answers EBADF).
extern "C" int close(int fd) {
    // Goes straight to the kernel, because calling ::close here would call this wrapper again.
    const int result = static_cast<int>(::syscall(SYS_close, fd));
    if (result != 0 && errno == EBADF && watchingCloses) {
        std::lock_guard guard(closedLock);
        closesOfClosedDescriptors.push_back(fd);
    }
    return result;
}

TEST(RecordingFile, PrivateEvenUnderAPermissiveUmask) {
    QTemporaryDir dir;
    // With umask 0 nothing is masked, so a 0600 result has to come from create() itself.
    const mode_t old = ::umask(0);
    QString error;
    auto file = RecordingFile::create(dir.path(), AudioFormat{44100, 2}, &error);
    ::umask(old);
    ASSERT_TRUE(file) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file->path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::vector<float> samples = {0.5f, -0.5f, 0.25f, -0.25f};
    EXPECT_TRUE(file->write(AudioBuffer{samples, AudioFormat{44100, 2}}, &error));
    // The 48000 Hz buffer differs from the 44100 Hz recording, so it is refused and writes
    // nothing.
    EXPECT_FALSE(file->write(AudioBuffer{samples, AudioFormat{48000, 2}}, &error));
    EXPECT_EQ(error, "The buffer's format (2 channel(s) at 48000 Hz) does not match the "
                     "recording's (2 channel(s) at 44100 Hz).");
    const QString path = file->path();
    file.reset(); // finalizes

    SF_INFO info{};
    SNDFILE* in = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_TRUE(in);
    // Four interleaved samples in two channels make two frames, so the refused buffer added none.
    EXPECT_EQ(info.frames, 2);
    std::vector<float> back(4);
    EXPECT_EQ(sf_readf_float(in, back.data(), 2), 2);
    sf_close(in);
    EXPECT_EQ(back, samples);
}

TEST(RecordingFile, FailuresNameTheirCause) {
    QString error;
    EXPECT_FALSE(RecordingFile::create(QString(), AudioFormat{48000, 1}, &error));
    EXPECT_EQ(error, "No private temporary folder is available.");
    EXPECT_FALSE(RecordingFile::create("/nonexistent/quorvane", AudioFormat{48000, 1}, &error));
    // The middle of the file name varies from run to run, so only its prefix and suffix are
    // checked.
    EXPECT_TRUE(error.startsWith("Cannot create /nonexistent/quorvane/quorvane_local_"));
    EXPECT_TRUE(error.endsWith(".caf: No such file or directory.")) << error.toStdString();
    QTemporaryDir dir;
    EXPECT_FALSE(RecordingFile::create(dir.path(), AudioFormat{0, 1}, &error));
    EXPECT_EQ(error, "Unsupported recording format: 1 channel(s) at 0 Hz.");
}

TEST(RecordingFile, ClosesItsDescriptorExactlyOnceWhetherOpeningSucceedsOrNot) {
    // A second close of a number that another thread has reused meanwhile closes that
    // thread's file.
    QTemporaryDir dir;
    // One channel gets through; 2000 fails inside libsndfile after the descriptor is open, so both
    // paths are checked.
    for (const int channels : {1, 2000}) { // libsndfile refuses 2000 channels
        SCOPED_TRACE(channels);
        {
            std::lock_guard guard(closedLock);
            closesOfClosedDescriptors.clear();
        }
        watchingCloses = true;
        QString error;
        auto file = RecordingFile::create(dir.path(), AudioFormat{48000, channels}, &error);
        EXPECT_EQ(file != nullptr, channels == 1) << error.toStdString();
        // The one-channel file stays on disk after finalizing, which is why exactly one file is
        // expected once the loop ends.
        file.reset();
        watchingCloses = false;
        std::lock_guard guard(closedLock);
        EXPECT_EQ(closesOfClosedDescriptors, std::vector<int>());
    }
    // The refused file is removed again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
