#pragma once
// CRootedPath: a path beneath one of an account's roots (the user's home or
// the real folder of a virtual directory), and every file operation a
// protocol performs on it. Roots are walls: nothing an operation reads,
// lists, writes, renames or removes lies outside the root, whoever placed
// the symbolic links on the way.
//
// Every operation resolves its path from the root's folder in the same
// system call that opens it (openat2 with RESOLVE_BENEATH): a symbolic link
// is followed only while its target stays beneath the same root. An
// absolute link target, a ".." that climbs above the root, or a link in any
// component that leads out makes the operation fail with EXDEV, and a
// folder swapped for such a link between two calls cannot change that.
// Operations on the last component (make a folder, remove, rename) open
// the parent that way and act on the final name with the *at() calls, so a
// final component that is a link is removed or renamed as the link itself;
// reading, writing, the status and the times follow it beneath the root.
//
// The path below the root is wide text whose components '/' or '\'
// separate (as in every virtual path); empty and "." components are
// dropped. A NUL anywhere, a root that is not an absolute path, or a name
// given to child() that is not one plain component makes every operation
// fail with EINVAL. Results are errno values, 0 for success, for each
// protocol to map to its own replies: EXDEV is "leads out of the root"
// (and, from renameTo alone, "the two ends lie on different file systems").
//
// The root folder itself is opened as configured (a link in its own path
// is the administrator's choice). A CRootedPath is a plain value and holds
// no descriptor between calls; it may be used from any thread.

#include "platform/UniqueFd.h"
#include "shared/File/FileTypes.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct statx;

class CRootedPath {
public:
    // How an operation takes a last component that is a symbolic link.
    enum class LastLink {
        follow, // what the link points to, resolved beneath the root
        itself, // the link itself
    };

    // How a listing reports a link whose target stays beneath the root. A
    // link that leads out (or loops) is never listed; a link whose target
    // is missing is listed as the link itself.
    enum class ListedLinks {
        asTargets, // the target's record, with the link flag
        asLinks,   // the link's own record, with the link flag
    };

    // Whether a listing begins with "." (the folder) and ".." (its parent;
    // the folder itself again for the root, whose parent lies outside).
    enum class Dots {
        leftOut,
        listed,
    };

    // How openForWriting finds or makes the file.
    enum class WriteDisposition {
        openOrCreate, // an existing file is opened as it is (never truncated), a missing one created
        createNew,    // only a new file: EEXIST when anything (a link too) has the name
        openExisting, // only an existing file
    };

    struct RenameOptions {
        bool replaceExisting = false;   // an existing target goes; else EEXIST
        bool copyAcrossDevices = false; // a regular file moves between file systems by copy and delete
        bool writeThrough = false;      // both folders reach the disk before the call returns
    };

    CRootedPath() = default;
    // The root's real folder (absolute; trailing separators dropped) and
    // the path below it ("" for the root itself).
    CRootedPath(std::wstring root, const std::wstring& pathBelowRoot);

    // The path below the root of a real path that lies in the root folder
    // at a separator boundary (the root itself included); nothing when it
    // does not.
    static std::optional<CRootedPath> fromRealPath(const std::wstring& root, const std::wstring& realPath);

    const std::wstring& root() const { return m_root; }
    // Components joined by '/', without a leading or trailing one.
    const std::wstring& pathBelowRoot() const { return m_path; }
    bool isRoot() const { return m_path.empty(); }
    // The root and the path below it joined by one '/': the path the
    // operations stand for, for logs and hooks. Never opened as such.
    std::wstring realPath() const;
    // The last component; empty for the root.
    std::wstring name() const;
    // The entry of that name in this folder. A name that is empty, ".",
    // "..", or holds a separator or a NUL gives a path every operation
    // refuses with EINVAL.
    CRootedPath child(const std::wstring& childName) const;
    // The folder that holds the last component; the root for the root.
    CRootedPath parent() const;

    // ---- opening

    // Opens a file for reading, non-blocking (a FIFO cannot hold the
    // caller; reads of a regular file do not change) and advised for a
    // sequential read. EISDIR for a folder.
    int openForReading(platform::UniqueFd& file) const;
    // Opens a file for reading and writing. created (optional) tells whether
    // this call made the file.
    int openForWriting(WriteDisposition disposition, platform::UniqueFd& file, bool* created = nullptr) const;
    // Opens a folder for reading its entries.
    int openDirectory(platform::UniqueFd& folder) const;

    // ---- status

    // The system's status of the entry (basic fields and the birth time).
    int status(struct statx& out, LastLink lastLink = LastLink::follow) const;
    // The same as the attribute record of the file functions; the link
    // flag is set only for LastLink::itself on a link.
    int attributes(FileAttributeData& out, LastLink lastLink = LastLink::follow) const;
    // The entry the path names (a link followed), looked up by its name
    // alone, with that name. When the last component holds the wildcards
    // '*' or '?', the first entry of its folder ("." and ".." first, then
    // code-point order) whose name the component matches as a find mask
    // (ENOENT when none does).
    int findEntry(FileFindData& entry) const;
    // True when a file (anything but a folder, links included) lies
    // anywhere below the folder; a folder that cannot be listed holds none.
    bool containsFiles() const;

    // ---- listing

    // The entries of the folder: "." and ".." first when asked, then the
    // names in code-point order, each with its record and own name. An
    // entry removed while the folder is read is passed over.
    int list(std::vector<FileFindData>& entries, ListedLinks links = ListedLinks::asTargets,
             Dots dots = Dots::leftOut) const;

    // ---- changes

    int makeDirectory() const;
    // Removes a file, or a link as a link (EISDIR for a folder).
    int removeFile() const;
    // Removes an empty folder (ENOTDIR for a link).
    int removeDirectory() const;
    // Removes a folder and everything below it, links as links: no link is
    // followed, and a path that is itself a link is removed as the link.
    // ENOTDIR for a file.
    int removeTree() const;
    // Moves the entry (a link as the link itself) to the target, which may
    // lie beneath another root; each end is resolved beneath its own root.
    int renameTo(const CRootedPath& target, const RenameOptions& options) const;
    // Sets the last access and last write times given (null: unchanged).
    int setTimes(const FileTime* lastAccess, const FileTime* lastWrite) const;
    // Makes a new empty file with a generated name in this folder (see
    // platform::createUniqueTempFileAt); created is its path.
    int createUniqueFile(const std::wstring& prefix, CRootedPath& created) const;

    // Whether the error of an operation means that its path leads out of
    // the root, or that nothing is at the path.
    static bool leadsOut(int error) { return error == kLeadsOut; }
    static bool meansNotFound(int error);
    // The system's text of an operation's error, for log lines.
    static std::wstring errorText(int error);
    static constexpr int kLeadsOut = EXDEV;

    struct HeldRoots;

    // While it lives, the thread keeps the roots it resolves beneath open
    // (a few, the last ones used) instead of opening the root for every
    // path: a session's thread resolves each command's path beneath the
    // same roots. The roots close when the scope ends, so the next scope
    // opens a root that was replaced meanwhile afresh. Scopes nest.
    class HoldRoots {
    public:
        HoldRoots();
        ~HoldRoots();
        HoldRoots(const HoldRoots&) = delete;
        HoldRoots& operator=(const HoldRoots&) = delete;

    private:
        std::unique_ptr<HeldRoots> m_roots;
        HeldRoots* m_outer;
    };

private:
    // The root folder, opened for resolving (O_PATH): held by the thread's
    // HoldRoots scope, or opened for this call into `owned`.
    int openRoot(platform::UniqueFd& owned, int& folder) const;
    // The path opened beneath the root with the flags.
    int openBeneathRoot(int flags, platform::UniqueFd& file) const;
    // The parent of the last component opened beneath the root, and the
    // last component's native name: EBUSY for the root itself.
    int openParent(platform::UniqueFd& parentFolder, std::string& finalName) const;
    // Opens the parent and runs act(parent descriptor, final native name),
    // a system call answering 0 or -1 with errno.
    template <typename Act>
    int onFinalName(Act&& act) const;
    // The native path below the root ("." for the root itself).
    std::string nativePath() const;

    std::wstring m_root;  // absolute, without trailing separators ("/" stays)
    std::wstring m_path;  // see pathBelowRoot()
    bool m_valid = false; // false: every operation answers EINVAL
};
