#include "datafile/AtomicFileWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace meniskor {

namespace {

constexpr size_t kNameMax = 255;  // bytes in one path component on the file systems we write to

/// The path that `path` names once symbolic links in its last component are followed; `path` itself
/// when it is no link (or does not exist).
std::string followLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0) return path;
        target.resize(static_cast<size_t>(length));
        if (target[0] != '/') {
            const size_t slash = path.find_last_of('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    return path;
}

/// A temporary name beside `target` whose last component fits wherever the target's fits.
std::string temporaryName(const std::string& target, std::mt19937& random) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix = ".tmp-";
    for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
    if (name.size() + suffix.size() > kNameMax) name.resize(kNameMax - suffix.size());
    return folder + name + suffix;
}

bool writeAll(int fd, const char* data, size_t size, int& error) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (written == 0) {
            error = ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

/// Renames without replacing an existing target: EEXIST when there is one.
int renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: a hard link fails as well when the target exists.
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { discard(); }

Status AtomicFileWriter::open(const std::string& targetPath) {
    discard();
    status_ = Status();
    inPlace_ = false;
    buffer_.clear();
    targetPath_ = followLinks(targetPath);
    struct stat existing;
    replacing_ = ::stat(targetPath_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    bool keepInPlace = false;
    if (replacing_) {
        mode_ = existing.st_mode & 07777;
        owner_ = existing.st_uid;
        group_ = existing.st_gid;
        // A write-protected file says "leave me"; the rename would replace it all the same.
        if ((mode_ & 0222) == 0) return fail("Cannot replace file", EACCES);
        // A new file could not take another user's ownership: write over the file itself.
        keepInPlace = owner_ != ::geteuid() && ::geteuid() != 0;
    }
    if (keepInPlace && ::access(targetPath_.c_str(), W_OK) == 0) {
        inPlace_ = true;
        return {};
    }

    std::random_device entropy;
    std::mt19937 random(entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(targetPath_, random);
        // The mode asks for a new file's permissions; the kernel takes the umask off.
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            tempPath_ = name;
            return {};
        }
        if (errno == EEXIST) continue;
        const int error = errno;
        // A folder that cannot be written, with a data file that can: write over it in place.
        if ((error == EACCES || error == EPERM || error == EROFS) && replacing_ &&
            ::access(targetPath_.c_str(), W_OK) == 0) {
            inPlace_ = true;
            return {};
        }
        return fail("Cannot create file", error);
    }
    return fail("Cannot create file", EEXIST);
}

Status AtomicFileWriter::write(std::string_view text) {
    if (!status_) return status_;
    if (inPlace_) {
        buffer_.append(text);
        return {};
    }
    if (fd_ < 0) return fail("Cannot write to file", EBADF);
    int error = 0;
    if (!writeAll(fd_, text.data(), text.size(), error)) return fail("Cannot write to file", error);
    return {};
}

Status AtomicFileWriter::commit(bool mayReplace) {
    if (status_ && inPlace_) return commitInPlace();
    const Status finished = status_ ? finishTemporary(mayReplace) : status_;
    if (!finished) {
        discard();
        return finished;
    }
    tempPath_.clear();
    return {};
}

Status AtomicFileWriter::commitAs(const std::string& otherPath) {
    if (inPlace_) return fail("Cannot create file", EACCES);  // the folder cannot take a new file
    targetPath_ = otherPath;
    replacing_ = false;
    return commit(true);
}

Status AtomicFileWriter::finishTemporary(bool mayReplace) {
    if (fd_ < 0) return fail("Cannot write to file", EBADF);
    if (replacing_) {
        // The replaced file's permissions, and its owner where the system lets us.
        ::fchmod(fd_, mode_);
        if (::fchown(fd_, owner_, group_) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), group_) != 0) {
            // Another user's file is written in place (see open()); a group we are not in stays ours.
        }
    }
    if (::fsync(fd_) != 0) return fail("Cannot write to file", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail("Cannot write to file", errno);
    const int renamed = mayReplace ? ::rename(tempPath_.c_str(), targetPath_.c_str())
                                   : renameNoReplace(tempPath_.c_str(), targetPath_.c_str());
    if (renamed == 0) return {};
    if (errno != EEXIST) return fail("Cannot replace file", errno);
    status_ =
        Status::failure("The file '" + targetPath_ + "' appeared while it was being written; it was left as it is");
    return status_;
}

Status AtomicFileWriter::commitInPlace() {
    inPlace_ = false;
    const int fd = ::open(targetPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return fail("Cannot write to file", errno);
    int error = 0;
    if (!writeAll(fd, buffer_.data(), buffer_.size(), error) || ::fsync(fd) != 0) {
        if (error == 0) error = errno;
        ::close(fd);
        return fail("Cannot write to file", error);
    }
    buffer_.clear();
    if (::close(fd) != 0) return fail("Cannot write to file", errno);
    return {};
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    inPlace_ = false;
    buffer_.clear();
}

Status AtomicFileWriter::fail(const std::string& action, int errorNumber) {
    if (status_) status_ = Status::failure(action + " '" + targetPath_ + "': " + std::strerror(errorNumber));
    return status_;
}

}  // namespace meniskor
