#pragma once

#include <stdexcept>
#include <string>

namespace pixpower {

// The tool's one way to fail: what cannot go on throws, and the command line turns it into
// one line. A usage error (exit 2) is in what was asked; a Failure (exit 1) is in one named
// input or output, and the other inputs are still done.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

class Failure : public std::runtime_error {
public:
    // `subject` names the file, flag or frame; a reader that only sees bytes leaves it
    // empty, and whoever opened the file names it (see about()).
    Failure(const std::string& subject, const std::string& reason)
        : std::runtime_error(subject.empty() ? reason : subject + ": " + reason),
          subject_(subject), reason_(reason) {}
    explicit Failure(const std::string& reason) : Failure("", reason) {}

    const std::string& subject() const { return subject_; }
    const std::string& reason() const { return reason_; }

    // The same failure said of `subject`, unless it names something already.
    Failure about(const std::string& subject) const {
        return subject_.empty() ? Failure(subject, reason_) : *this;
    }

private:
    std::string subject_;
    std::string reason_;
};

}  // namespace pixpower
