/*
 * Replaces files so that the path holds either the old content or the complete new one, and reads
 * files back under a size limit. replaceAtomic owns the sequence of temporary file, flush, rename
 * and folder flush, while the function it is given only fills the temporary file; writeAtomic
 * supplies one that writes bytes from memory. Failures return false or nothing, with the reason in
 * error.
 */
#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fileio {

namespace {

// Reads errno, so call it before any other system call can change the value.
std::string errnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A write may take only part of the bytes, so the loop continues from where the last one stopped;
// an interrupted call is repeated.
bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool replaceAtomic(const std::string& path,
                   const std::function<bool(const std::string& temp, std::string& error)>& writeTemp,
                   std::string& error) {
    // The temporary file sits beside the target because rename cannot cross file systems; the
    // process id keeps two processes from sharing one.
    const std::string temp = path + ".tmp-" + std::to_string(getpid());
    bool ok = writeTemp(temp, error);
    if (ok) {
        // On disk before the rename, so a crash leaves the old file or the whole new one.
        int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        // The message is built before close, which could overwrite errno.
        if (!ok) error = errnoText("cannot flush", temp);
        if (fd >= 0) ::close(fd);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself is on disk only once the folder is.
    std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    // "/name" gives the root folder and a bare "name" the current one.
    if (dir.empty()) dir = path.find('/') == 0 ? "/" : ".";
    // The new file is already in place, so a folder that cannot be opened or flushed does not turn
    // the result into a failure.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool writeAtomic(const std::string& path, std::string_view bytes, std::string& error) {
    return replaceAtomic(
        path,
        [&](const std::string& temp, std::string& err) {
            int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                err = errnoText("cannot create", temp);
                return false;
            }
            bool ok = writeAll(fd, bytes);
            if (!ok) err = errnoText("cannot write", temp);
            // Close can report a late write error; an earlier error keeps its own message.
            if (::close(fd) != 0 && ok) {
                ok = false;
                err = errnoText("cannot close", temp);
            }
            return ok;
        },
        error);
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
        // Checked again while reading, since the file can grow after fstat gave its size.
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
