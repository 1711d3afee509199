#pragma once
// Reads a byte range of a regular file in blocks and hands each block to a
// consumer, asking between blocks whether to give up. Digests and checksums
// of whole files run on session threads while the client waits; the stop
// test lets a session that is told to end (idle time-out, administrator
// disconnect, shutdown) leave a read of a huge file within one block.
//
// Only regular files are read: a pipe or device behind a client's path
// could block the open or the reads for ever. The file is opened beneath
// its root: nothing outside it is read.

#include "ServerAPI/RootedPath.h"
#include "platform/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace filerange {

// Bytes read at once.
inline constexpr std::size_t kBlockSize = 65536;
// The Windows code of a read given up because the stop test said so
// (ERROR_CANCELLED).
inline constexpr DWORD kCancelled = 1223;
// The Windows code of a path that leads out of its root (the code of EXDEV).
inline constexpr DWORD kLeadsOut = ERROR_NOT_SAME_DEVICE;

using StopTest = std::function<bool()>;
using BlockConsumer = std::function<void(const unsigned char* bytes, std::size_t count)>;

// Hands the bytes from start up to, not including, end (end 0: to the end of
// the file) to the consumer in order. Returns 0 when every byte was handed
// over; else a Windows code: the failure to open or read the file (kLeadsOut
// for a path that leads out of its root),
// ERROR_ACCESS_DENIED for a path that is not a regular file,
// CCrc32Static::kErrorHandleEof for a start or end past the end of the file
// (also when the file shrinks while it is read), CCrc32Static::kErrorCrc for
// an end below the start, kCancelled when the stop test (asked before each
// block) answered true.
DWORD readFileRange(const CRootedPath& file, std::uint64_t start, std::uint64_t end, const StopTest& stop,
	const BlockConsumer& consume);

} // namespace filerange
