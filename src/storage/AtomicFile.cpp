/*
 * Replaces files as a whole and reads them back under a size limit, using plain POSIX calls. A
 * write goes to a temporary file beside the target, is flushed and closed, and only then renamed
 * over it, so a failure before the rename leaves the old file in place. Both directions retry
 * interrupted calls and report failure through the error text.
 */
#include "storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fileio {

// The process id in the temporary name keeps two processes writing the same path apart.
bool writeAtomic(const std::string& path, std::string_view bytes, std::string& error) {
    const std::string temp = path + ".tmp-" + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write() may take only part of the bytes, so the loop goes on from what was accepted.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == bytes.size();
    if (!ok) error = "cannot write " + temp + ": " + std::strerror(errno);
    // The flush must come before the rename, or after a crash the final name could stand for data
    // that never reached the disk.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = "cannot flush " + temp + ": " + std::strerror(errno);
    }
    // The descriptor is closed in either case, but an earlier error message is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = "cannot close " + temp + ": " + std::strerror(errno);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::optional<std::vector<unsigned char>> readAll(const std::string& path, size_t maxSize, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxSize) {
        error = "larger than " + std::to_string(maxSize) + " bytes";
        ::close(fd);
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // The file can grow after fstat, so the limit is checked again: with maxSize 100 and 90
        // bytes held, a read of 20 is refused, one of 10 accepted.
        if (bytes.size() + static_cast<size_t>(n) > maxSize) {
            error = "larger than " + std::to_string(maxSize) + " bytes";
            ::close(fd);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return bytes;
}

} // namespace fileio
