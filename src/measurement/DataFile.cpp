/*
 * Produces the text of a contact-angle data file and writes it so that the target is replaced in
 * one step. The writer is used in the order open(), write() as often as needed, commit(); the
 * lines collect in a temporary file until then. The first failure is remembered in failed_ and
 * blocks later writes and the commit until open() starts afresh. The path and encoding helpers
 * stand on their own.
 */
#include "measurement/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace meniskor {

std::string formatDataHeader(const DataFileHeader& h) {
    // The labels and line feeds take 61 characters and four ints at most 11 each, so 105
    // characters and the terminator fit.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "# thresh = %i\n# baseleft = %i\n# baseright = %i\n# numoffitpoints = %i\n",
                  h.threshold, h.baseLeft, h.baseRight, h.fitRows);
    // The name is joined on and never passes through the format, so its length and any '%' in it
    // do no harm.
    return "# contact angle data for file " + h.videoName + "\n" + numbers;
}

std::string formatDataRow(int frameNumber, double leftAngle, double rightAngle) {
    // "%f" of the largest double has 309 digits before the point.
    char row[720];
    // The longest "%f" is 317 characters with sign, point and six decimals. Two of them, an int of
    // 11 and 5 separators make 650.
    std::snprintf(row, sizeof row, "%i, %f, %f\n", frameNumber, leftAngle, rightAngle);
    return row;
}

std::string dataFilePathFor(const std::string& videoPath) {
    const size_t slash = videoPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = videoPath.find_last_of('.');
    // The dot must come after the first character of the name. In "/v.d/movie" the name starts at
    // 5 and the dot is at 2, so ".txt" is appended.
    if (dot != std::string::npos && dot > nameStart) return videoPath.substr(0, dot) + ".txt";
    return videoPath + ".txt";
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::open(const std::string& targetPath) {
    // Reusing a writer first drops an uncommitted temporary file and its descriptor.
    discard();
    failed_ = false;
    error_.clear();
    targetPath_ = targetPath;
    std::vector<char> name(targetPath.begin(), targetPath.end());
    const char suffix[] = ".tmp-XXXXXX";
    // sizeof counts the terminating zero, which mkstemp needs. The name extends the target's path,
    // so both files share a folder and rename() can replace one with the other.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        fail("Cannot create file", errno);
        return false;
    }
    tempPath_ = name.data();
    // mkstemp creates the file for its owner alone; a data file gets the permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    return true;
}

bool AtomicFileWriter::write(const std::string& text) {
    if (fd_ < 0 || failed_) return false;
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            // Interrupted by a signal before anything was written, so the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            fail("Cannot write to file", errno);
            return false;
        }
        if (written == 0) {
            // A return of 0 sets no errno, so a full disk is reported in its place.
            fail("Cannot write to file", ENOSPC);
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFileWriter::commit() {
    if (fd_ < 0) {
        // Reached when commit() is called without an open file, for example a second time; an
        // earlier error is kept.
        if (!failed_) fail("Cannot write to file", EBADF);
        return false;
    }
    // The data must be on disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (!failed_ && ::fsync(fd_) != 0) fail("Cannot write to file", errno);
    if (!failed_) {
        const int fd = fd_;
        // Cleared before closing, so that discard() cannot close the same number again.
        fd_ = -1;
        if (::close(fd) != 0) fail("Cannot write to file", errno);
    }
    if (!failed_ && ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) fail("Cannot replace file", errno);
    if (failed_) {
        discard();
        return false;
    }
    // The temporary name no longer exists after the rename; forgetting it leaves the destructor
    // nothing to remove.
    tempPath_.clear();
    return true;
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
}

void AtomicFileWriter::fail(const std::string& action, int errorNumber) {
    if (failed_) return;
    failed_ = true;
    error_ = action + " '" + targetPath_ + "': " + std::strerror(errorNumber);
}

}  // namespace meniskor

namespace meniskor {

std::string localeToUtf8(const std::string& text) {
    std::mbstate_t state{};
    const char* source = text.c_str();
    // Without a destination this only counts the wide characters, excluding the terminator, and
    // leaves source unmoved.
    const size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
    if (length == static_cast<size_t>(-1)) return text;
    std::wstring wide(length, L'\0');
    source = text.c_str();
    state = std::mbstate_t{};
    std::mbsrtowcs(wide.data(), &source, length, &state);
    std::string utf8;
    for (const wchar_t wc : wide) {
        // Takes each wchar_t as a whole code point. For U+00F6 the two-byte branch gives 0xC0 | 3
        // = 0xC3 and 0x80 | 0x36 = 0xB6.
        const auto c = static_cast<unsigned long>(wc);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

}  // namespace meniskor
