// The progress bar line of `quorvane download` on a terminal.
#include "commands/DownloadCommand.h"

#include <gtest/gtest.h>

using quorvane::downloadProgressLine;

TEST(DownloadProgressLine, BarPercentBytesRateAndTimeLeft) {
    struct Row {
        qint64 written, total;
        double seconds;
        const char* line;
    };
    const Row rows[] = {
        {0, 100000000, 0, "[------------------------]   0%  Zero KB / 100 MB"},
        {50000000, 100000000, 10,
         "[############------------]  50%  50 MB / 100 MB  5 MB/s  0:10 left"},
        {99999999, 100000000, 20,
         "[#######################-]  99%  100 MB / 100 MB  5 MB/s  0:01 left"},
        // More than announced: a full bar, never more, and nothing left.
        {120000000, 100000000, 10, "[########################] 100%  120 MB / 100 MB  12 MB/s"},
        // No length announced: bytes and rate only.
        {12300000, -1, 10, "12.3 MB  1.2 MB/s"},
        {1000000, 10000000000, 1,
         "[------------------------]   0%  1 MB / 10 GB  1 MB/s  2:46:39 left"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(downloadProgressLine(r.written, r.total, r.seconds), r.line) << r.written;
}
