#include "engine/RecordingFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

using namespace quorvane;

TEST(RecordingFile, PrivateEvenUnderAPermissiveUmask) {
    QTemporaryDir dir;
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
    EXPECT_FALSE(file->write(AudioBuffer{samples, AudioFormat{48000, 2}}, &error));
    EXPECT_EQ(error, "The buffer's format (2 channel(s) at 48000 Hz) does not match the "
                     "recording's (2 channel(s) at 44100 Hz).");
    const QString path = file->path();
    file.reset(); // finalizes

    SF_INFO info{};
    SNDFILE* in = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_TRUE(in);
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
    EXPECT_TRUE(error.startsWith("Cannot create /nonexistent/quorvane/quorvane_local_"));
    EXPECT_TRUE(error.endsWith(".caf: No such file or directory.")) << error.toStdString();
    QTemporaryDir dir;
    EXPECT_FALSE(RecordingFile::create(dir.path(), AudioFormat{0, 1}, &error));
    EXPECT_EQ(error, "Unsupported recording format: 1 channel(s) at 0 Hz.");
}
