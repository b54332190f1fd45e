/* Preloaded into a program to stand for a file system without locks (some network and
   FUSE file systems): every flock fails with ENOLCK, as the kernel says there. */
#include <errno.h>
#include <sys/file.h>

int flock(int fd, int operation) {
    (void)fd;
    (void)operation;
    errno = ENOLCK;
    return -1;
}
