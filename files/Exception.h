// The error type that every failure travels in. Core code raises these with
// a message meant for the user; only the application's error box (or the
// command line's standard error) shows them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tamarell {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// An operation that the object's current state does not allow, such as
// asking a non-bitmap picture for its canvas.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A picture file that is not of a known kind or does not decode.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read whole, or written. The reason, when
// the system gave one, travels beside the message: the picture chooser
// shows the message alone, the build adds the reason for its data files.
class EFileError : public Exception {
public:
    explicit EFileError(const std::string& message, std::string reason = {})
        : Exception(message), reason_(std::move(reason))
    {
    }
    const std::string& Reason() const { return reason_; }
    // "message (reason)", or the message alone.
    std::string MessageWithReason() const { return reason_.empty() ? Message() : Message() + " (" + reason_ + ")"; }

private:
    std::string reason_;
};

// A failure's words where there is room for the reason (the command line,
// the web page): an EFileError's message with its reason, any other
// failure's text. The window's error box shows the message alone.
std::string TextWithReason(const std::exception& error);

// The text the error box shows for a message: a "." is appended when the
// message is not empty and its last character sorts after ".", so that
// "... (.xyz)" or "... file." keep their own ending.
std::string ErrorBoxText(std::string_view message);
// The error box's text on one line, as the command line prints it.
std::string ErrorLine(std::string_view message);

}  // namespace tamarell
