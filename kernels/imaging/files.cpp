/*
 * Files of the stand-in imaging kernel: POSIX descriptors behind 64-bit
 * handles.  Text mode changes nothing (the bytes are the file's bytes);
 * descriptors are opened close-on-exec.  Opens, reads, writes and
 * write-outs go through the per-thread counters, so that tests can make the
 * n-th one fail.
 *
 * A handle opened for reading only is the descriptor itself.  A handle
 * opened for writing is a heap record holding the descriptor and a 64 KiB
 * buffer, the record's address tagged with bit 62 (user-space addresses lie
 * far below it, descriptors too): the bytes of many small FileWrite calls
 * reach the file in one write().  A regular file opened for reading only
 * gets a record of its own, tagged the same way, with a 64 KiB read-ahead
 * buffer: the reader's small blocks come from one read() in many.  Other
 * read-only files (pipes, devices) stay plain descriptors.  Nothing is
 * shared between handles; a handle is used by one thread at a time.  When
 * a record cannot be had, the open falls back to a plain descriptor handle.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../host/ImagingKernel.h"
#include "KernelInternal.h"

namespace {

/* Bytes a write handle holds before it writes them out. */
constexpr size_t kWriteBufferSize = 64 * 1024;
/* Marks a handle value as a tagged WriteHandle address. */
constexpr uint64_t kRecordTag = UINT64_C(1) << 62;
/* Tells a live WriteHandle from other memory. */
constexpr uint64_t kRecordMagic = UINT64_C(0x4942554646455244);

struct WriteHandle {
    uint64_t magic;               /* kRecordMagic while open */
    int fd;                       /* the descriptor, owned */
    int32_t lost;                 /* 1 once held bytes could not be written out */
    size_t used;                  /* bytes held in bytes[] */
    char bytes[kWriteBufferSize]; /* held bytes, not yet in the file */
};

/* Bytes a read handle reads ahead. */
constexpr size_t kReadBufferSize = 64 * 1024;
/* Tells a live ReadHandle from other memory. */
constexpr uint64_t kReadMagic = UINT64_C(0x4942554652454144);

/* A regular file open for reading.  bytes[next, end) are the file's bytes
 * from the handle's position on; the descriptor's own position is `offset`,
 * just past bytes[end - 1]. */
struct ReadHandle {
    uint64_t magic;              /* kReadMagic while open */
    int fd;                      /* the descriptor, owned */
    int64_t offset;              /* the descriptor's position */
    size_t next;                 /* first byte not yet handed out */
    size_t end;                  /* bytes read ahead */
    char bytes[kReadBufferSize]; /* read ahead */
};

/* The descriptor behind a plain handle, or -1 for one that cannot be one. */
int DescriptorOf(int64_t handle) {
    if (handle < 0 || handle > 0x7fffffff) return -1;
    return static_cast<int>(handle);
}

/* The record behind a tagged handle, or null for a plain or invalid one. */
WriteHandle* RecordOf(int64_t handle) {
    uint64_t bits = static_cast<uint64_t>(handle);
    if ((bits >> 62) != 1) return nullptr; /* bit 62 set, the sign bit clear */
    uint64_t address = bits & ~kRecordTag;
    if (address == 0 || (address & (alignof(WriteHandle) - 1)) != 0) return nullptr;
    WriteHandle* record = reinterpret_cast<WriteHandle*>(static_cast<uintptr_t>(address));
    return record->magic == kRecordMagic ? record : nullptr;
}

/* The read record behind a tagged handle, or null. */
ReadHandle* ReadRecordOf(int64_t handle) {
    uint64_t bits = static_cast<uint64_t>(handle);
    if ((bits >> 62) != 1) return nullptr;
    uint64_t address = bits & ~kRecordTag;
    if (address == 0 || (address & (alignof(ReadHandle) - 1)) != 0) return nullptr;
    ReadHandle* record = reinterpret_cast<ReadHandle*>(static_cast<uintptr_t>(address));
    return record->magic == kReadMagic ? record : nullptr;
}

/* One read() of at most count bytes, retried on interrupts: the bytes read,
 * or 0 at the end or on failure; the record's offset follows. */
size_t ReadOnce(ReadHandle* record, char* target, size_t count) {
    ssize_t got;
    do {
        got = read(record->fd, target, count);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return 0;
    record->offset += got;
    return static_cast<size_t>(got);
}

/* A read handle's FileRead: the bytes read ahead first, then, when they do
 * not cover count, one read() more, into the buffer or (for a block at
 * least as large) straight into the caller's.  A regular file gives all
 * count bytes unless it ends first, as one read() of them would. */
int64_t ReadAhead(ReadHandle* record, char* target, size_t count) {
    size_t held = record->end - record->next;
    if (count <= held) {
        memcpy(target, record->bytes + record->next, count);
        record->next += count;
        return static_cast<int64_t>(count);
    }
    memcpy(target, record->bytes + record->next, held);
    record->next = record->end = 0;
    size_t want = count - held;
    if (want >= kReadBufferSize) return static_cast<int64_t>(held + ReadOnce(record, target + held, want));
    record->end = ReadOnce(record, record->bytes, kReadBufferSize);
    size_t taken = want < record->end ? want : record->end;
    memcpy(target + held, record->bytes, taken);
    record->next = taken;
    return static_cast<int64_t>(held + taken);
}

/* A read handle's FileSeek: a position within the bytes read ahead moves
 * among them (a position query asks nothing of the system), any other goes
 * to lseek and drops them.  The new position, or -1. */
int64_t SeekReadHandle(ReadHandle* record, int64_t offset, int32_t origin) {
    int64_t position = record->offset - static_cast<int64_t>(record->end - record->next);
    int64_t first = record->offset - static_cast<int64_t>(record->end);
    int64_t target;
    switch (origin) {
        case IK_SEEK_START: target = offset; break;
        case IK_SEEK_CURRENT:
            if ((offset > 0 && position > INT64_MAX - offset)) return -1;
            target = position + offset;
            break;
        case IK_SEEK_END: target = -1; break;
        default: return -1;
    }
    if (origin != IK_SEEK_END && target >= first && target <= record->offset) {
        record->next = static_cast<size_t>(target - first);
        return target;
    }
    off_t moved = origin == IK_SEEK_END ? lseek(record->fd, static_cast<off_t>(offset), SEEK_END)
                                        : lseek(record->fd, static_cast<off_t>(target), SEEK_SET);
    if (moved < 0) return -1;
    record->offset = static_cast<int64_t>(moved);
    record->next = record->end = 0;
    return record->offset;
}

/* Writes all count bytes to fd, looping over short writes and interrupts:
 * true, or false when write() fails or writes nothing. */
bool WriteAll(int fd, const char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

/* Writes out the held bytes (a counted write-out when there are any): the
 * number written out, or -1 when they could not all be written, in which
 * case they are lost and the handle remembers it. */
int64_t Flush(WriteHandle* record) {
    size_t held = record->used;
    if (held == 0) return 0;
    record->used = 0;
    if (KernelCountCall(IK_FAULT_FLUSH) || !WriteAll(record->fd, record->bytes, held)) {
        record->lost = 1;
        return -1;
    }
    return static_cast<int64_t>(held);
}

} // namespace

/* Opens path; the access comes from IK_OPEN_READWRITE or else the mode
 * (read 256, write 128, both: read-write; neither: read).  Create and
 * truncate follow their flags.  A directory is not a file: -1.  A handle
 * that may write gets its buffer record. */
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
    if (access == O_RDONLY) {
        if (!S_ISREG(info.st_mode)) return fd;
        ReadHandle* reader = static_cast<ReadHandle*>(malloc(sizeof(ReadHandle)));
        uint64_t at = reinterpret_cast<uintptr_t>(reader);
        if (!reader || (at & kRecordTag) != 0 || at > static_cast<uint64_t>(INT64_MAX)) {
            free(reader);
            return fd; // without read-ahead, but working
        }
        reader->magic = kReadMagic;
        reader->fd = fd;
        reader->offset = 0;
        reader->next = reader->end = 0;
        return static_cast<int64_t>(at | kRecordTag);
    }
    WriteHandle* record = static_cast<WriteHandle*>(malloc(sizeof(WriteHandle)));
    uint64_t address = reinterpret_cast<uintptr_t>(record);
    if (!record || (address & kRecordTag) != 0 || address > static_cast<uint64_t>(INT64_MAX)) {
        free(record);
        return fd; // unbuffered, but working
    }
    record->magic = kRecordMagic;
    record->fd = fd;
    record->lost = 0;
    record->used = 0;
    return static_cast<int64_t>(address | kRecordTag);
}

/* Writes out what the handle holds (a failure cannot be reported here: see
 * FileFlush), closes the descriptor and releases the record. */
extern "C" void FileClose(int64_t handle) {
    WriteHandle* record = RecordOf(handle);
    if (record) {
        Flush(record);
        close(record->fd);
        record->magic = 0;
        free(record);
        return;
    }
    ReadHandle* reader = ReadRecordOf(handle);
    if (reader) {
        close(reader->fd);
        reader->magic = 0;
        free(reader);
        return;
    }
    int fd = DescriptorOf(handle);
    if (fd >= 0) close(fd);
}

/* One read of at most count bytes: the bytes read, 0 at the end or on
 * failure.  A read handle serves them from its read-ahead; a write
 * handle's held bytes are written out first. */
extern "C" int64_t FileRead(int64_t handle, void* buffer, size_t count) {
    if (KernelCountCall(IK_FAULT_READ)) return 0;
    ReadHandle* reader = ReadRecordOf(handle);
    if (reader) return buffer && count > 0 ? ReadAhead(reader, static_cast<char*>(buffer), count) : 0;
    WriteHandle* record = RecordOf(handle);
    if (record && Flush(record) < 0) return 0;
    int fd = record ? record->fd : DescriptorOf(handle);
    if (fd < 0 || !buffer || count == 0) return 0;
    ssize_t got;
    do {
        got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<int64_t>(got) : 0;
}

/* Moves the file position (held bytes are written out first): the new
 * position, or -1. */
extern "C" int64_t FileSeek(int64_t handle, int64_t offset, int32_t origin) {
    ReadHandle* reader = ReadRecordOf(handle);
    if (reader) return SeekReadHandle(reader, offset, origin);
    WriteHandle* record = RecordOf(handle);
    if (record && Flush(record) < 0) return -1;
    int fd = record ? record->fd : DescriptorOf(handle);
    if (fd < 0) return -1;
    int whence;
    switch (origin) {
        case IK_SEEK_START: whence = SEEK_SET; break;
        case IK_SEEK_CURRENT: whence = SEEK_CUR; break;
        case IK_SEEK_END: whence = SEEK_END; break;
        default: return -1;
    }
    off_t position = lseek(fd, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

/* Copies count bytes; the few bytes of a fragment without a call. */
static inline void CopyHeld(char* target, const char* source, size_t count) {
    if (count >= 8 && count <= 16) {
        memcpy(target, source, 8);
        memcpy(target + count - 8, source + count - 8, 8);
    } else if (count >= 4 && count < 8) {
        memcpy(target, source, 4);
        memcpy(target + count - 4, source + count - 4, 4);
    } else if (count < 4) {
        for (size_t i = 0; i < count; ++i) target[i] = source[i];
    } else {
        memcpy(target, source, count);
    }
}

/* FileWrite's cases other than bytes that fit a healthy write handle's
 * buffer: a plain descriptor, an injected fault, a lost handle, a full
 * buffer, a block larger than the buffer. */
__attribute__((noinline)) static int64_t WriteSlow(int32_t fault, WriteHandle* record, int64_t handle,
                                                   const void* buffer, size_t count) {
    if (!record) {
        if (fault) return -1;
        int fd = DescriptorOf(handle);
        if (fd < 0 || (!buffer && count)) return -1;
        return WriteAll(fd, static_cast<const char*>(buffer), count) ? static_cast<int64_t>(count) : -1;
    }
    if (fault) {
        Flush(record);
        return -1;
    }
    if (record->lost || (!buffer && count)) return -1;
    if (count == 0) return 0;
    if (Flush(record) < 0) return -1;
    if (count >= kWriteBufferSize) {
        if (!WriteAll(record->fd, static_cast<const char*>(buffer), count)) {
            record->lost = 1;
            return -1;
        }
        return static_cast<int64_t>(count);
    }
    CopyHeld(record->bytes, static_cast<const char*>(buffer), count);
    record->used = count;
    return static_cast<int64_t>(count);
}

/* An injected fault of a healthy write handle's call: the earlier calls'
 * bytes are written out, this call fails. */
__attribute__((noinline)) static int64_t FailWrite(WriteHandle* record) {
    return WriteSlow(1, record, 0, nullptr, 0);
}

/* FileWrite's every other case, counted here. */
__attribute__((noinline)) static int64_t WriteOther(WriteHandle* record, int64_t handle, const void* buffer,
                                                    size_t count) {
    return WriteSlow(KernelCountCall(IK_FAULT_WRITE), record, handle, buffer, count);
}

/*
 * Hands count bytes to the file: count, or -1.  A write handle keeps them
 * in its buffer, writing the buffer out first when they would not fit (and
 * writing a block larger than the buffer straight through); -1 when held
 * bytes, these or earlier ones, could not be written.  An injected fault
 * writes out what earlier calls handed over and then fails this call, so
 * that the file holds exactly the bytes before it.
 */
extern "C" int64_t FileWrite(int64_t handle, const void* buffer, size_t count) {
    WriteHandle* record = RecordOf(handle);
    if (__builtin_expect(record && !record->lost && buffer && count <= kWriteBufferSize - record->used, 1)) {
        /* the bytes go behind the held ones first and count only once the
         * call is known not to fail */
        size_t used = record->used;
        CopyHeld(record->bytes + used, static_cast<const char*>(buffer), count);
        if (__builtin_expect(KernelCountCall(IK_FAULT_WRITE), 0)) return FailWrite(record);
        record->used = used + count;
        return static_cast<int64_t>(count);
    }
    return WriteOther(record, handle, buffer, count);
}

/* Writes out what the handle holds: the bytes written out, or negative when
 * they (or earlier held bytes) could not be written or the handle is not
 * one.  A read-only handle holds nothing: 0. */
extern "C" int64_t FileFlush(int64_t handle) {
    WriteHandle* record = RecordOf(handle);
    if (record) {
        int64_t written = Flush(record);
        return record->lost ? -1 : written;
    }
    return DescriptorOf(handle) >= 0 || ReadRecordOf(handle) ? 0 : -1;
}
