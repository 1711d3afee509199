#pragma once
// Owner of one open file descriptor: closes it when it goes out of scope.

#include <utility>

class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(int fd) noexcept : m_fd(fd) {}
    ~FileHandle() { close(); }

    FileHandle(FileHandle&& other) noexcept : m_fd(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const noexcept { return m_fd; }
    bool isValid() const noexcept { return m_fd >= 0; }
    explicit operator bool() const noexcept { return isValid(); }

    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(m_fd, kInvalid); }
    void reset(int fd = kInvalid) noexcept;
    // Closes the descriptor; true when there was none or closing succeeded.
    bool close() noexcept;

    static constexpr int kInvalid = -1;

private:
    int m_fd = kInvalid;
};
