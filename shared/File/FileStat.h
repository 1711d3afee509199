#pragma once
// Reading the attribute record of a file from the system. A symbolic link
// reports its target's record with FILE_ATTRIBUTE_REPARSE_POINT added (a
// dangling link reports its own); names that begin with a dot, other than
// "." and "..", are hidden.

#include "shared/File/FileTypes.h"

#include <string_view>

struct statx;

namespace filepath {

// 100-ns units since 1601 of a time in seconds and nanoseconds since 1970;
// times before 1601 give 0.
FileTime fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);
// The reverse: seconds since 1970 and nanoseconds.
void unixFromFileTime(FileTime time, std::int64_t& seconds, long& nanoseconds);

// The record of the entry `name` relative to the folder descriptor dirFd
// (AT_FDCWD for the current folder, or an absolute name). Sets the last error
// on failure.
bool readAttributesAt(int dirFd, const char* name, FileAttributeData& out);

// The record of a status the system returned; isLink adds the link flag and
// `name` decides the hidden flag.
void fillAttributesFromStatx(const struct statx& status, bool isLink, std::string_view name, FileAttributeData& out);

// The record of an open descriptor; `name` decides the hidden flag.
bool readAttributesOfFd(int fd, std::string_view name, FileAttributeData& out);

// True when the last component of the path begins with a dot and is neither
// "." nor "..".
bool isHiddenName(std::string_view path);

} // namespace filepath
