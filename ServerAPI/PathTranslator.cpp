#include "ServerAPI/PathTranslator.h"

#include "shared/Common/StringUtil.h"
#include "shared/File/PathParts.h"
#include "shared/File/VirtualPath.h"

#include <utility>

namespace {

const std::wstring kRoot(1, kPathSeparator);

// The folder an entry stands for, as the root its paths are built on: its
// real path without trailing separators ("/" stays "/"). Empty when the
// entry's path is empty or relative: such an entry maps nothing, least of
// all the file-system root.
std::wstring entryRoot(const CRootDir& entry) {
    if (entry.path.empty() || entry.path.front() != kPathSeparator)
        return std::wstring();
    std::wstring root = entry.path;
    while (root.size() > 1 && root.back() == kPathSeparator)
        root.pop_back();
    return root;
}

// Joins an entry's root and the rest of a virtual path ("" or "/..."), with
// exactly one separator between them.
std::wstring joinRealPath(const std::wstring& root, const std::wstring& rest) {
    if (rest.empty())
        return root;
    if (root == kRoot)
        return rest;
    return root + rest;
}

// The part of the real path below the root ("" for the root itself, else
// beginning with '/'), or nothing when the root does not cover the path at a
// separator boundary.
std::optional<std::wstring> restBelowRoot(const std::wstring& root, const std::wstring& realPath) {
    if (root == kRoot) {
        if (realPath.empty() || realPath.front() != kPathSeparator)
            return std::nullopt;
        return realPath == kRoot ? std::wstring() : realPath;
    }
    if (realPath.compare(0, root.size(), root) != 0)
        return std::nullopt;
    if (realPath.size() == root.size())
        return std::wstring();
    if (realPath[root.size()] != kPathSeparator)
        return std::nullopt;
    return realPath.substr(root.size());
}

void clearOutputs(std::optional<CVirtualDirectory>& directory, std::wstring& virtualPath, std::wstring& realPath,
                  std::int32_t& mask, bool& isDirectoryRoot, bool& isVirtualRoot) {
    directory.reset();
    virtualPath.clear();
    realPath.clear();
    mask = 0;
    isDirectoryRoot = false;
    isVirtualRoot = false;
}

} // namespace

CPathTranslator::CPathTranslator() : currentDirectory(kRoot) {}

CPathTranslator::CPathTranslator(CPathTranslator&& other) noexcept
    : currentDirectory(std::move(other.currentDirectory)),
      directories(std::exchange(other.directories, {})),
      isSimpleDirectoryMode(other.isSimpleDirectoryMode) {}

CPathTranslator& CPathTranslator::operator=(CPathTranslator&& other) noexcept {
    if (this != &other) {
        currentDirectory = std::move(other.currentDirectory);
        directories = std::exchange(other.directories, {});
        isSimpleDirectoryMode = other.isSimpleDirectoryMode;
    }
    return *this;
}

bool CPathTranslator::normalizeVirtualPath(const std::wstring& input, std::wstring& output) const {
    if (input.find(L'\0') != std::wstring::npos)
        return false;

    std::wstring text = input;
    replaceBackslashes(text);
    collapseDoubleSlashes(text);
    if (text.size() >= 2 && text.back() == kPathSeparator)
        text.pop_back();

    if (text.empty()) {
        text = currentDirectory;
    } else if (text.front() != kPathSeparator) {
        text.insert(text.begin(), kPathSeparator);
        if (currentDirectory != kRoot)
            text.insert(0, currentDirectory);
    }

    // Drops "." components and resolves runs of dots (n dots climb n - 1
    // levels); fails when the path climbs above the root.
    if (!::normalizeVirtualPath(text))
        return false;
    output = std::move(text);
    return true;
}

bool CPathTranslator::findVirtualDirectory(const std::wstring& input, std::optional<CVirtualDirectory>& directory,
                                           std::wstring& virtualPath, std::wstring& realPath, std::int32_t& mask,
                                           bool& isDirectoryRoot, bool& isVirtualRoot) const {
    clearOutputs(directory, virtualPath, realPath, mask, isDirectoryRoot, isVirtualRoot);
    std::wstring normalized;
    if (!normalizeVirtualPath(input, normalized))
        return false;
    virtualPath = normalized;

    if (normalized == kRoot) {
        isDirectoryRoot = true;
        isVirtualRoot = true;
        return true;
    }

    const std::size_t secondSlash = normalized.find(kPathSeparator, 1);
    const std::wstring_view firstComponent =
        std::wstring_view(normalized).substr(1, secondSlash == std::wstring::npos ? std::wstring::npos
                                                                                   : secondSlash - 1);
    // The first entry of that name wins, even when a later one shares it.
    const CVirtualDirectory* match = nullptr;
    for (const CVirtualDirectory& entry : directories) {
        if (equalsIgnoreCase(entry.name, firstComponent)) {
            match = &entry;
            break;
        }
    }
    if (match == nullptr)
        return false;
    const std::wstring root = entryRoot(*match);
    if (root.empty())
        return false;

    const std::wstring rest = secondSlash == std::wstring::npos ? std::wstring() : normalized.substr(secondSlash);
    isDirectoryRoot = rest.empty();
    realPath = joinRealPath(root, rest);
    mask = match->permissions;
    directory = *match;
    return true;
}

bool CPathTranslator::findInSimpleMode(const std::wstring& input, std::optional<CVirtualDirectory>& directory,
                                       std::wstring& virtualPath, std::wstring& realPath, std::int32_t& mask,
                                       bool& isDirectoryRoot, bool& isVirtualRoot) const {
    clearOutputs(directory, virtualPath, realPath, mask, isDirectoryRoot, isVirtualRoot);
    if (directories.empty())
        return false;
    std::wstring normalized;
    if (!normalizeVirtualPath(input, normalized))
        return false;
    virtualPath = normalized;

    // The first entry is the whole tree.
    const CVirtualDirectory& entry = directories.front();
    const std::wstring root = entryRoot(entry);
    if (root.empty())
        return false;
    if (normalized == kRoot) {
        isDirectoryRoot = true;
        isVirtualRoot = true;
        realPath = root;
    } else {
        realPath = joinRealPath(root, normalized);
    }
    mask = entry.permissions;
    directory = entry;
    return true;
}

bool CPathTranslator::resolvePath(const std::wstring& input, std::optional<CVirtualDirectory>& directory,
                                  std::wstring& virtualPath, std::wstring& realPath, std::int32_t& mask,
                                  bool& isDirectoryRoot, bool& isVirtualRoot) const {
    if (isSimpleDirectoryMode)
        return findInSimpleMode(input, directory, virtualPath, realPath, mask, isDirectoryRoot, isVirtualRoot);
    return findVirtualDirectory(input, directory, virtualPath, realPath, mask, isDirectoryRoot, isVirtualRoot);
}

CTranslatedPath CPathTranslator::translatePath(const std::wstring& input) const {
    CTranslatedPath result;
    std::optional<CVirtualDirectory> directory;
    std::int32_t mask = 0;
    const bool found = resolvePath(input, directory, result.virtualPath, result.realPath, mask,
                                   result.isDirectoryRoot, result.isVirtualRoot);
    if (!found) {
        // An invalid path carries no real path, no mask and no flags.
        result.status = CTranslatedPath::kInvalid;
        result.realPath.clear();
        result.isDirectoryRoot = false;
        result.isVirtualRoot = false;
        return result;
    }
    if (directory) {
        result.status = CTranslatedPath::kMatched;
        result.rooted = CRootedPath::fromRealPath(entryRoot(*directory), result.realPath).value_or(CRootedPath());
        result.directory = std::move(*directory);
        result.directory.permissions = mask;
    } else {
        result.status = CTranslatedPath::kVirtualRoot;
    }
    return result;
}

bool CPathTranslator::getVirtualPathOfRealPath(const std::wstring& realPath, std::wstring& virtualPath) const {
    if (directories.empty())
        return false;

    if (isSimpleDirectoryMode) {
        const std::wstring root = entryRoot(directories.front());
        if (root.empty())
            return false;
        const std::optional<std::wstring> rest = restBelowRoot(root, realPath);
        if (!rest)
            return false;
        virtualPath = rest->empty() ? kRoot : *rest;
        return true;
    }

    // The entry with the longest covering root wins; of equal roots, the
    // earlier entry.
    const CVirtualDirectory* best = nullptr;
    std::size_t bestLength = 0;
    std::wstring bestRest;
    for (const CVirtualDirectory& entry : directories) {
        const std::wstring root = entryRoot(entry);
        if (root.empty())
            continue;
        std::optional<std::wstring> rest = restBelowRoot(root, realPath);
        if (!rest || (best != nullptr && root.size() <= bestLength))
            continue;
        best = &entry;
        bestLength = root.size();
        bestRest = std::move(*rest);
    }
    if (best == nullptr)
        return false;
    virtualPath = kRoot + best->name + bestRest;
    return true;
}
