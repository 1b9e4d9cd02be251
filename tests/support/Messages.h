// The one way tests read the message of a failure they expect.
#pragma once

#include <functional>
#include <string>

namespace tamarell::test {

// What no error of the expected type looks like: it never equals a message.
inline constexpr char kNoError[] = "(no error)";

// The message of the `Error` that `action` raises, or kNoError when it
// raises none (an error of another type passes through and fails the test).
template <typename Error>
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return kNoError;
}

// Whether `message` begins with `start`: for messages whose end is the
// library's own (a JPEG error's number, a system's reason).
inline bool StartsWith(const std::string& message, const std::string& start) { return message.rfind(start, 0) == 0; }

}  // namespace tamarell::test
