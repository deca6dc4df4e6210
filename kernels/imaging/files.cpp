/*
 * Files of the stand-in imaging kernel: POSIX descriptors behind 64-bit
 * handles.  Text mode changes nothing (the bytes are the file's bytes);
 * descriptors are opened close-on-exec.  Opens, reads and writes go through
 * the per-thread counters, so that tests can make the n-th one fail.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../host/ImagingKernel.h"
#include "KernelInternal.h"

/* The descriptor behind a handle, or -1 for one that cannot be one. */
static int DescriptorOf(int64_t handle) {
    if (handle < 0 || handle > 0x7fffffff) return -1;
    return static_cast<int>(handle);
}

/* Opens path; the access comes from IK_OPEN_READWRITE or else the mode
 * (read 256, write 128, both: read-write; neither: read).  Create and
 * truncate follow their flags.  A directory is not a file: -1. */
extern "C" int64_t FileOpen(const char* path, int32_t flags, int32_t mode) {
    if (KernelCountCall(IK_FAULT_OPEN)) return -1;
    if (!path || !*path) return -1;
    int access = O_RDONLY;
    bool reads = (mode & IK_MODE_READ) != 0;
    bool writes = (mode & IK_MODE_WRITE) != 0;
    if ((flags & IK_OPEN_READWRITE) || (reads && writes)) {
        access = O_RDWR;
    } else if (writes) {
        access = O_WRONLY;
    }
    int osFlags = access | O_CLOEXEC;
    if (flags & IK_OPEN_CREATE) osFlags |= O_CREAT;
    if (flags & IK_OPEN_TRUNCATE) osFlags |= O_TRUNC;
    int fd;
    do {
        fd = open(path, osFlags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

extern "C" void FileClose(int64_t handle) {
    int fd = DescriptorOf(handle);
    if (fd >= 0) close(fd);
}

/* One read of at most count bytes: the bytes read, 0 at the end or on
 * failure. */
extern "C" int64_t FileRead(int64_t handle, void* buffer, size_t count) {
    if (KernelCountCall(IK_FAULT_READ)) return 0;
    int fd = DescriptorOf(handle);
    if (fd < 0 || !buffer || count == 0) return 0;
    ssize_t got;
    do {
        got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<int64_t>(got) : 0;
}

extern "C" int64_t FileSeek(int64_t handle, int64_t offset, int32_t origin) {
    int fd = DescriptorOf(handle);
    if (fd < 0) return -1;
    int whence;
    switch (origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: return -1;
    }
    off_t position = lseek(fd, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

/* Writes all count bytes, looping over short writes: count, or -1. */
extern "C" int64_t FileWrite(int64_t handle, const void* buffer, size_t count) {
    if (KernelCountCall(IK_FAULT_WRITE)) return -1;
    int fd = DescriptorOf(handle);
    if (fd < 0 || (!buffer && count)) return -1;
    const char* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (put == 0) return -1;
        done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
}
