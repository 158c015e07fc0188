// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/RuntimeError.h"

#include <cerrno>
#include <system_error>

namespace runtime {

// Builds the errors that end a handler and the text that a person reads about them. The factories
// return an error and leave the throw to the caller. On its way out an error can pick up a line
// made by stepLine, which shortens the file name through shownPath; errorBoxText then puts that
// line below the message. Nothing here keeps state between calls.
InOutError ioErrorFromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return fileNotFound();
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP: // a link where a file is written: never followed
        return fileAccessDenied();
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull();
    default:
        // The errno value itself becomes the code: 24 gives code 24 and "I/O error 24".
        return InOutError(err, "I/O error " + std::to_string(err));
    }
}

InOutError fileNotFound()
{
    return InOutError(2, "File not found");
}
InOutError fileAccessDenied()
{
    return InOutError(5, "File access denied");
}
InOutError diskFull()
{
    return InOutError(101, "Disk full");
}
InOutError fileNotOpen()
{
    return InOutError(103, "I/O error 103");
}

ConvertError notValidInteger(std::string_view text)
{
    return ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

ConvertError notValidDateTime(std::string_view text)
{
    return ConvertError("'" + std::string(text) + "' is not a valid date and time");
}

ConvertError invalidDateEncode()
{
    return ConvertError("Invalid argument to date encode");
}

XmlError listIndexOutOfBounds(int index)
{
    return XmlError("List index out of bounds (" + std::to_string(index) + ")");
}

XmlError nullToString()
{
    return XmlError("Could not convert variant of type (Null) into type (String)");
}

RuntimeError rangeCheckError()
{
    return RuntimeError("Range check error");
}

RuntimeError invalidFloatingPointOperation()
{
    return RuntimeError("Invalid floating point operation");
}

RuntimeError randomSourceError(int err)
{
    return RuntimeError("I/O error " + std::to_string(err));
}

RuntimeError badNewAdminKey()
{
    return RuntimeError("The new administrator key is not 15 digits from 0 to 8");
}

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    // The empty test must come first, since back() needs at least one character; an empty message
    // becomes a lone full stop.
    if (text.empty() || text.back() != '.')
        text += '.';
    return text;
}

std::string errorBoxText(const RuntimeError& error)
{
    // what() is a C string, so this call picks the string_view overload and does not recurse.
    std::string text = errorBoxText(error.what());
    if (!error.where().empty())
        text += "\n" + error.where();
    return text;
}

std::string stepLine(const std::filesystem::path& file, std::string_view action)
{
    return "Файл: " + shownPath(file).string() + " — " + std::string(action) + ".";
}

std::filesystem::path shownPath(const std::filesystem::path& path)
{
    if (path.is_relative())
        return path.lexically_normal();
    // Without a readable working folder, for instance a deleted one, nothing can be made relative
    // to it and the full name is shown.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec)
        return path.lexically_normal();
    std::filesystem::path inside = path.lexically_normal().lexically_relative(here);
    if (inside.empty() || *inside.begin() == "..")
        return path.lexically_normal();
    return inside;
}

} // namespace runtime
