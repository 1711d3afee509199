#pragma once
// Watches folder trees with inotify from the test process and reports the
// events that have arrived: for tests that must show that nothing outside
// an account's root was read, written, created, removed or moved.
//
// The kernel queues an event inside the system call that causes it, so
// once the operation under test has returned (or the server has answered
// the command that made it), its events are already waiting: events()
// needs no wait.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace filetest {

class InotifyWatch {
public:
    // Reads, writes, attribute changes, creations, removals and moves.
    static constexpr std::uint32_t kReadsAndChanges = IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                                      IN_DELETE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF;

    explicit InotifyWatch(std::uint32_t mask = kReadsAndChanges)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_mask(mask) {}
    ~InotifyWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    bool valid() const { return m_fd >= 0; }

    // Watches the folder and every folder below it (links not followed).
    bool addTree(const std::filesystem::path& folder) {
        // Reading the tree is itself an access: the watches come after it.
        std::vector<std::filesystem::path> folders{folder};
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                folders.push_back(it->path());
        if (error)
            return false;
        for (const std::filesystem::path& each : folders)
            if (!addFolder(each))
                return false;
        return true;
    }

    // The events that arrived since the last call, as "path EVENT" lines.
    std::vector<std::string> events() {
        std::vector<std::string> seen;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return seen;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                std::string where = m_folders.count(event->wd) != 0 ? m_folders[event->wd] : "?";
                if (event->len > 0)
                    where += std::string("/") + event->name;
                seen.push_back(where + " " + describe(event->mask));
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    bool addFolder(const std::filesystem::path& folder) {
        const int wd = ::inotify_add_watch(m_fd, folder.c_str(), m_mask | IN_DONT_FOLLOW);
        if (wd < 0)
            return false;
        m_folders[wd] = folder.string();
        return true;
    }

    static std::string describe(std::uint32_t mask) {
        static const std::pair<std::uint32_t, const char*> kNames[] = {
            {IN_ACCESS, "IN_ACCESS"},         {IN_MODIFY, "IN_MODIFY"},         {IN_ATTRIB, "IN_ATTRIB"},
            {IN_OPEN, "IN_OPEN"},             {IN_CREATE, "IN_CREATE"},         {IN_DELETE, "IN_DELETE"},
            {IN_DELETE_SELF, "IN_DELETE_SELF"}, {IN_MOVED_FROM, "IN_MOVED_FROM"}, {IN_MOVED_TO, "IN_MOVED_TO"},
            {IN_MOVE_SELF, "IN_MOVE_SELF"},   {IN_CLOSE_WRITE, "IN_CLOSE_WRITE"}, {IN_CLOSE_NOWRITE, "IN_CLOSE_NOWRITE"},
            {IN_ISDIR, "IN_ISDIR"},           {IN_IGNORED, "IN_IGNORED"},
        };
        std::string text;
        for (const auto& [bit, name] : kNames)
            if ((mask & bit) != 0)
                text += (text.empty() ? "" : "|") + std::string(name);
        return text.empty() ? "0x" + std::to_string(mask) : text;
    }

    int m_fd;
    std::uint32_t m_mask;
    std::map<int, std::string> m_folders; // watch descriptor -> folder
};

} // namespace filetest
