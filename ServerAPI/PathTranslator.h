#pragma once
// CPathTranslator: a session's view of its virtual file system. It holds the
// session's current virtual directory, the user's effective directory
// entries (built at login) and the effective simple-directory-mode setting,
// and turns any path a client sends into the normalised virtual path, the
// real path on the server and the permission mask of the entry that covers
// it. It also maps real paths back to virtual ones.
//
// Two layouts:
// - alias mode: "/" lists the entries' names and /name/rest is rest below
//   the folder of the entry called name (names compared without regard to
//   case);
// - simple mode: the first entry is the whole tree and /rest is rest below
//   its folder; the entries' names play no part.
//
// Virtual paths use '/' (a client's '\' counts as '/'); real paths are POSIX
// paths, and an entry whose real path is empty or relative maps nothing.
// Nothing here touches the file system.
//
// A translator belongs to one session thread and carries no lock.

#include "ServerAPI/RootedPath.h"
#include "ServerAPI/VirtualDirectory.h"

#include <cstdint>
#include <optional>
#include <string>

// The result of one translation.
class CTranslatedPath {
public:
    static constexpr std::int32_t kMatched = 0;     // a directory entry covers the path
    static constexpr std::int32_t kVirtualRoot = 1; // the alias-mode root "/", covered by no entry
    static constexpr std::int32_t kInvalid = 2;     // climbs above the root, or no entry covers it

    std::int32_t status = kInvalid;
    std::wstring virtualPath;       // normalised absolute virtual path; empty when normalisation failed
    std::wstring realPath;          // the real path; empty unless status is kMatched
    // The same path beneath the real folder of the matched entry, the one
    // every file operation on it goes through (so that no link leads out of
    // that folder); refuses every operation unless status is kMatched.
    CRootedPath rooted;
    CVirtualDirectory directory;    // copy of the matched entry; its permissions apply to the path
    bool isDirectoryRoot = false;   // the top of an entry, or the virtual root
    bool isVirtualRoot = false;     // the virtual root "/"
};

class CPathTranslator {
public:
    CPathTranslator();
    CPathTranslator(const CPathTranslator&) = default;
    CPathTranslator& operator=(const CPathTranslator&) = default;
    // A move leaves the source's directory list empty.
    CPathTranslator(CPathTranslator&& other) noexcept;
    CPathTranslator& operator=(CPathTranslator&& other) noexcept;
    ~CPathTranslator() = default;

    // Turns a client's path into an absolute virtual path without ".", ".."
    // or empty components; a relative path is taken below the current
    // directory and an empty one is the current directory. False (output
    // untouched) when the path climbs above the root or holds a NUL.
    bool normalizeVirtualPath(const std::wstring& input, std::wstring& output) const;

    // The alias-mode lookup. The root "/" is found with no entry and both
    // flags set; otherwise the first entry whose name equals the first
    // component. Outputs are cleared first; found is the result.
    bool findVirtualDirectory(const std::wstring& input, std::optional<CVirtualDirectory>& directory,
                              std::wstring& virtualPath, std::wstring& realPath, std::int32_t& mask,
                              bool& isDirectoryRoot, bool& isVirtualRoot) const;

    // The lookup of the session's mode: simple or alias.
    bool resolvePath(const std::wstring& input, std::optional<CVirtualDirectory>& directory,
                     std::wstring& virtualPath, std::wstring& realPath, std::int32_t& mask,
                     bool& isDirectoryRoot, bool& isVirtualRoot) const;

    // resolvePath packaged as a result: the entry point of every protocol.
    CTranslatedPath translatePath(const std::wstring& input) const;

    // The virtual path of a real path, for replies that name a file the
    // server created. The entry must cover the path at a separator boundary;
    // in simple mode only the first entry is the root, in alias mode the
    // entry with the longest real path wins. False (output untouched) when
    // no entry covers the path.
    bool getVirtualPathOfRealPath(const std::wstring& realPath, std::wstring& virtualPath) const;

    std::wstring currentDirectory;      // absolute, normalised virtual path
    VirtualDirectoryList directories;   // the session's effective entries, in login order
    bool isSimpleDirectoryMode = false; // the user's effective simple directory mode

private:
    bool findInSimpleMode(const std::wstring& input, std::optional<CVirtualDirectory>& directory,
                          std::wstring& virtualPath, std::wstring& realPath, std::int32_t& mask,
                          bool& isDirectoryRoot, bool& isVirtualRoot) const;
};
