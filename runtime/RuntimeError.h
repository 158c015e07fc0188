// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace runtime {

// An error that ends the running event handler. what() is the exact text shown in the error box,
// as its first line; where() is the line below it that says which file and which step failed.
class RuntimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // Empty until a step names itself (see inStep).
    const std::string& where() const noexcept { return m_where; }
    // The innermost step names the error: a line already set stays.
    void setWhere(std::string line) noexcept
    {
        if (m_where.empty())
            m_where = std::move(line);
    }
    // Adds a line below where(): what the failure means for the work as a whole.
    void addWhere(const std::string& line) { m_where += m_where.empty() ? line : "\n" + line; }

private:
    std::string m_where;
};

// A failed open, read, write, close or end-of-file test ("File not found", "File access denied",
// "Disk full", "I/O error %d"). code() is the number that the functions below give the error
// (2, 5, 101, 103), or the system's error number that "I/O error %d" shows.
class InOutError : public RuntimeError {
public:
    InOutError(int code, const std::string& message) : RuntimeError(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// A text that does not convert to a number or a date-time.
class ConvertError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

// The XML layer's errors: a missing element position, a missing attribute, a parse failure.
class XmlError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

// Maps an errno value of a failed file operation onto the run time's I/O error:
// ENOENT/ENOTDIR -> "File not found" (2), EACCES/EPERM/EROFS/EISDIR/ELOOP -> "File access denied"
// (5),
// ENOSPC/EDQUOT/EFBIG -> "Disk full" (101), anything else -> "I/O error <errno>".
InOutError ioErrorFromErrno(int err);
InOutError fileNotFound();
InOutError fileAccessDenied();
InOutError diskFull();
// The error for an operation on a text file that is not open ("I/O error 103").
InOutError fileNotOpen();

ConvertError notValidInteger(std::string_view text);  // "'%s' is not a valid integer value"
ConvertError notValidDateTime(std::string_view text); // "'%s' is not a valid date and time"
ConvertError invalidDateEncode();                     // "Invalid argument to date encode"
XmlError listIndexOutOfBounds(int index);             // "List index out of bounds (%d)"
XmlError nullToString();        // "Could not convert variant of type (Null) into type (String)"
RuntimeError rangeCheckError(); // "Range check error"
RuntimeError invalidFloatingPointOperation(); // "Invalid floating point operation"
RuntimeError randomSourceError(int err);      // "I/O error %d": the system's random source failed
// A drawn administrator key that is not 15 digits 0 to 8.
RuntimeError badNewAdminKey(); // "The new administrator key is not 15 digits from 0 to 8"
// The error box of a handler that ended with something that is no error object.
inline constexpr const char* kUnknownErrorText = "Unknown error.";

// The text of the error box for a message: a full stop appended when the message has none.
std::string errorBoxText(std::string_view message);
// The same for a run-time error, with the line that says where below it when a step named one.
std::string errorBoxText(const RuntimeError& error);

// The line that names a step: "Файл: <file> — <action>." The file as the person knows it
// (relative to the working folder); neither part may carry a secret.
std::string stepLine(const std::filesystem::path& file, std::string_view action);

// A file name as the person knows it: relative to the working folder when it lies in it, else as
// an absolute name.
std::filesystem::path shownPath(const std::filesystem::path& path);

// Runs one step of a handler: a run-time error that ends it is named by the step's file and
// action, unless a step inside already named it.
template <class Step>
decltype(auto) inStep(const std::filesystem::path& file, std::string_view action, Step&& step)
{
    try {
        return std::forward<Step>(step)();
    } catch (RuntimeError& e) {
        e.setWhere(stepLine(file, action));
        throw;
    }
}

} // namespace runtime
