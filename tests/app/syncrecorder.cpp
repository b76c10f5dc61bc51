// Loaded into the program under test with LD_PRELOAD: records every successful rename() (and its
// relatives renameat() and renameat2(), with the new name, a relative one read from the folder it
// was given in), every linkat() that gives a file a name (as "link", likewise) and
// fsync() or fdatasync() (both as "fsync", with the path the descriptor names) as one line of the
// file that the environment variable BRUNVELT_SYNC_RECORD names, in the order they happen. With
// BRUNVELT_SYNC_RECORD_INODES set, each line ends in " inode <n>", the file's inode number (for a
// rename or link: of what the new name leads to), so that a file can be followed from its sync
// without a name to the name it takes. The
// calls themselves are the system's own, except that a sync of the path that
// BRUNVELT_SYNC_FAIL names (looked up at every call) fails with EIO, as on a failing disk.
//
// It can make other calls fail as well, each when its variable is set:
// - BRUNVELT_NO_TMPFILE (any value): every open() that asks for an unnamed file (O_TMPFILE) fails
//   with EOPNOTSUPP, as on a file system that cannot make one;
// - BRUNVELT_WRITE_FAIL (a folder): every write() into a file in that folder fails with ENOSPC,
//   as on a full disk, or with the error number BRUNVELT_WRITE_FAIL_CODE holds when it is set
//   (EIO, say, as on a failing disk that refuses one file after another); with
//   BRUNVELT_WRITE_FAIL_FROM set (a file name), only files whose names sort from it on fail, as
//   on a disk that fills up after the files before;
// - BRUNVELT_FCHMOD_FAIL (an error number): every fchmod() fails with it, as on a file system
//   that keeps no permissions (ENOSYS, say) or one that refuses the change.
//
// It can play another process that moves a file under a writer's target name at the worst
// moment, after the writer has looked at the name and before its new file takes it: while
// BRUNVELT_MOVE_FROM and BRUNVELT_MOVE_TO name files, the next fsync() or fdatasync() of a file
// in the folder of BRUNVELT_MOVE_TO (the new file, unnamed or under a name of its own) first
// renames BRUNVELT_MOVE_FROM to BRUNVELT_MOVE_TO. With BRUNVELT_MOVE_AT set to "link", the move
// comes instead before the next linkat() into that folder: after a file written ahead and synced
// long before has been looked at once more, and before it takes its name.
//
// With BRUNVELT_EXEC_RECORD set (a file), every execve() is noted there first as "exec <program>":
// how many tools a run starts.
//
// And it can play another process that swaps a folder at the worst moment: while
// BRUNVELT_SWAP_FOLDER names a folder (a real one, not a link), the next rename() or one of its
// relatives, or the next unlinkat(), first moves that folder to the same name with ".moved" added
// and puts a link to BRUNVELT_SWAP_LINK in its place; the call then goes ahead as asked.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void record(const char* what, const char* path, ino_t inode = 0) {
    const char* file = std::getenv("BRUNVELT_SYNC_RECORD");
    if (!file || !*file)
        return;
    const char* inodes = std::getenv("BRUNVELT_SYNC_RECORD_INODES");
    char line[8192];
    const int length = inodes && *inodes
                           ? std::snprintf(line, sizeof line, "%s %s inode %llu\n", what, path,
                                           static_cast<unsigned long long>(inode))
                           : std::snprintf(line, sizeof line, "%s %s\n", what, path);
    if (length <= 0 || length >= int(sizeof line))
        return;
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line: lines of threads and processes never mix.
    [[maybe_unused]] const ssize_t written = ::write(fd, line, size_t(length));
    ::close(fd);
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

namespace {

bool pathOf(int fd, char (&path)[4096]) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return true;
}

void recordSync(int fd) {
    char path[4096];
    struct stat st;
    if (pathOf(fd, path))
        record("fsync", path, ::fstat(fd, &st) == 0 ? st.st_ino : 0);
}

// The name to of the calls that work from a folder: read from that folder when relative.
void recordIn(const char* what, int folder, const char* to) {
    struct stat st;
    const ino_t inode = ::fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
    char path[4096];
    if (folder == AT_FDCWD || to[0] == '/' || !pathOf(folder, path)) {
        record(what, to, inode);
        return;
    }
    char whole[8192];
    const int length = std::snprintf(whole, sizeof whole, "%s/%s", path, to);
    if (length > 0 && length < int(sizeof whole))
        record(what, whole, inode);
}

bool syncFails(int fd) {
    const char* failing = std::getenv("BRUNVELT_SYNC_FAIL");
    char path[4096];
    if (!failing || !*failing || !pathOf(fd, path) || std::strcmp(path, failing) != 0)
        return false;
    errno = EIO;
    return true;
}

bool moveAtLink() {
    const char* at = std::getenv("BRUNVELT_MOVE_AT");
    return at && std::strcmp(at, "link") == 0;
}

void moveBeforeSync(int fd) {
    if (moveAtLink())
        return;
    const char* from = std::getenv("BRUNVELT_MOVE_FROM");
    const char* to = std::getenv("BRUNVELT_MOVE_TO");
    const char* slash = to ? std::strrchr(to, '/') : nullptr;
    char path[4096];
    if (!from || !*from || !slash || !pathOf(fd, path))
        return;
    // The folder's own sync does not count: only a file inside it.
    const size_t folder = size_t(slash - to) + 1;
    if (std::strncmp(path, to, folder) != 0 || std::strchr(path + folder, '/') != nullptr)
        return;
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    real(from, to);
}

} // namespace

namespace {

using Execve = int (*)(const char*, char* const[], char* const[]);
// Looked up as the library is loaded: the program starts its tools from a child that shares its
// memory while another thread may hold the dynamic linker's lock.
const Execve g_execve = next<Execve>("execve");

} // namespace

// Only system calls, without the C library's locks or memory: see g_execve.
extern "C" int execve(const char* path, char* const argv[], char* const envp[]) {
    const char* file = std::getenv("BRUNVELT_EXEC_RECORD");
    if (file && *file) {
        const long fd =
            ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[4200] = "exec ";
            size_t length = 5;
            for (const char* c = path; *c && length < sizeof line - 1; ++c)
                line[length++] = *c;
            line[length++] = '\n';
            ::syscall(SYS_write, fd, line, length);
            ::syscall(SYS_close, fd);
        }
    }
    return g_execve(path, argv, envp);
}

extern "C" int fsync(int fd) {
    moveBeforeSync(fd);
    if (syncFails(fd))
        return -1;
    static const auto real = next<int (*)(int)>("fsync");
    const int result = real(fd);
    if (result == 0)
        recordSync(fd);
    return result;
}

extern "C" int fdatasync(int fd) {
    moveBeforeSync(fd);
    if (syncFails(fd))
        return -1;
    static const auto real = next<int (*)(int)>("fdatasync");
    const int result = real(fd);
    if (result == 0)
        recordSync(fd);
    return result;
}

namespace {

void swapFolder() {
    const char* folder = std::getenv("BRUNVELT_SWAP_FOLDER");
    const char* link = std::getenv("BRUNVELT_SWAP_LINK");
    struct stat st;
    if (!folder || !*folder || !link || !*link || ::lstat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    char moved[4096];
    const int length = std::snprintf(moved, sizeof moved, "%s.moved", folder);
    if (length <= 0 || length >= int(sizeof moved))
        return;
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (real(folder, moved) == 0)
        ::symlink(link, folder);
}

} // namespace

extern "C" int fchmod(int fd, mode_t mode) {
    const char* fail = std::getenv("BRUNVELT_FCHMOD_FAIL");
    if (fail && *fail) {
        errno = std::atoi(fail);
        return -1;
    }
    static const auto real = next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
    swapFolder();
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return real(folder, path, flags);
}

extern "C" int rename(const char* from, const char* to) {
    swapFolder();
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    if (result == 0)
        recordIn("rename", AT_FDCWD, to);
    return result;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    swapFolder();
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = real(fromFolder, from, toFolder, to);
    if (result == 0)
        recordIn("rename", toFolder, to);
    return result;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
    swapFolder();
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int result = real(fromFolder, from, toFolder, to, flags);
    if (result == 0)
        recordIn("rename", toFolder, to);
    return result;
}

namespace {

void moveBeforeLink(int folder) {
    const char* from = std::getenv("BRUNVELT_MOVE_FROM");
    const char* to = std::getenv("BRUNVELT_MOVE_TO");
    const char* slash = to ? std::strrchr(to, '/') : nullptr;
    char path[4096];
    if (!moveAtLink() || !from || !*from || !slash || !pathOf(folder, path))
        return;
    if (std::strlen(path) != size_t(slash - to) || std::strncmp(path, to, size_t(slash - to)) != 0)
        return;
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    real(from, to);
}

} // namespace

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    moveBeforeLink(toFolder);
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = real(fromFolder, from, toFolder, to, flags);
    if (result == 0)
        recordIn("link", toFolder, to);
    return result;
}

namespace {

bool tmpfileRefused(int flags) {
    const char* refuse = std::getenv("BRUNVELT_NO_TMPFILE");
    if (!refuse || !*refuse || (flags & O_TMPFILE) != O_TMPFILE)
        return false;
    errno = EOPNOTSUPP;
    return true;
}

// The mode argument, which the caller passes only when a file may be made.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t)
                                                                      : 0;
}

} // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (tmpfileRefused(flags))
        return -1;
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (tmpfileRefused(flags))
        return -1;
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (tmpfileRefused(flags))
        return -1;
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (tmpfileRefused(flags))
        return -1;
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(folder, path, flags, mode);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    const char* full = std::getenv("BRUNVELT_WRITE_FAIL");
    char path[4096];
    if (full && *full && pathOf(fd, path)) {
        const size_t length = std::strlen(full);
        const char* from = std::getenv("BRUNVELT_WRITE_FAIL_FROM");
        if (std::strncmp(path, full, length) == 0 && path[length] == '/' &&
            (!from || std::strcmp(path + length + 1, from) >= 0)) {
            const char* code = std::getenv("BRUNVELT_WRITE_FAIL_CODE");
            errno = code && *code ? std::atoi(code) : ENOSPC;
            return -1;
        }
    }
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}
