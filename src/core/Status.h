#pragma once

#include <string>
#include <utility>

namespace meniskor {

/// The outcome of an operation that can fail: success, or a failure with a reason that a user can
/// read ("Cannot write to file '/x/drop.txt': No space left on device").
///
/// Every operation of the core that can fail returns a Status (or keeps one, as the movie analysis's
/// outcome does); exceptions are caught where the core meets a thread or a program (the read-ahead
/// thread, the analysis loop) and turned into one.
class [[nodiscard]] Status {
public:
    /// Success.
    Status() = default;
    /// A failure; `reason` is a complete sentence fragment without a trailing full stop.
    static Status failure(std::string reason) {
        Status s;
        s.failed_ = true;
        s.reason_ = std::move(reason);
        return s;
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    /// Why the operation failed; empty after success.
    const std::string& reason() const { return reason_; }

private:
    bool failed_ = false;
    std::string reason_;
};

}  // namespace meniskor
