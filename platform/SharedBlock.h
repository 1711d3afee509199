#pragma once
// A small named block of memory that one process publishes and other
// processes of the machine read: the channel between the service and the
// console.
//
// A block is a file of kSharedBlockSize bytes in runtimeStateDir() (see
// platform/StateRoot.h), mode 0644: every local user can read it, only its
// owner can write it. Both sides map it with mmap.
//
// Publishers hold a shared flock on the file for as long as they keep the
// block. A new publisher therefore tells a live block (somebody holds the
// lock: it joins it and writes over it) from a stale one left by a crash
// (nobody holds the lock: it builds a fresh file and renames it over the old
// one). When the last publisher closes the block it removes the file, so the
// name no longer resolves and readers fail. Publishers create and close under
// an exclusive flock on "<file>.lock", so these decisions never race.
// Readers take no lock.
//
// Names are case-sensitive UTF-8 (a "Global\" or "Local\" prefix is part of
// the name). The file's name keeps ASCII letters, digits, '_', '-', '{' and
// '}' and writes every other byte as %XX, so no name reaches outside the
// folder and different names never share a file.
//
// Every operation returns a Windows error code (ERROR_SUCCESS, or the
// errno's code: ERROR_FILE_NOT_FOUND for a block nobody publishes...).

#include "platform/UniqueFd.h"
#include "platform/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr std::size_t kSharedBlockSize = 256;

// An open block, as a publisher or as a reader holds it. Moving passes the
// block on; destruction closes it.
class SharedBlock {
public:
    SharedBlock() = default;
    SharedBlock(SharedBlock&& other) noexcept = default;
    SharedBlock& operator=(SharedBlock&& other) noexcept;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock() { close(); }

    // Publishes the block of the name: joins a live block (alreadyExisted is
    // then true) or creates a fresh, zero-filled one.
    static DWORD create(std::string_view name, SharedBlock& block, bool& alreadyExisted);

    // Opens a published block for reading.
    static DWORD open(std::string_view name, SharedBlock& block);

    bool valid() const noexcept { return m_fd.valid(); }
    bool writable() const noexcept { return m_publisher; }
    int fd() const noexcept { return m_fd.get(); }

    // Gives the block up; a publisher that was the last one removes the file.
    void close() noexcept;

    // The path of the file that backs a name's block.
    static std::string filePath(std::string_view name);

private:
    UniqueFd m_fd;
    std::string m_path;
    bool m_publisher = false;
};

// A view of the whole block, mapped for writing when the block is the
// publisher's, else read-only. Unmapped when the view ends.
class SharedBlockView {
public:
    SharedBlockView() = default;
    SharedBlockView(const SharedBlockView&) = delete;
    SharedBlockView& operator=(const SharedBlockView&) = delete;
    ~SharedBlockView() { unmap(); }

    // Fails with ERROR_INVALID_HANDLE for a closed block and
    // ERROR_HANDLE_EOF for a file shorter than the block.
    DWORD map(const SharedBlock& block);

    // Unmaps the view (if mapped).
    DWORD unmap() noexcept;

    std::uint8_t* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_data ? kSharedBlockSize : 0; }

private:
    std::uint8_t* m_data = nullptr;
};

} // namespace platform
