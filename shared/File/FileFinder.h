#pragma once
// CFileFinder: walks the entries of a folder whose names match a pattern
// ("dir/*.txt"). The pattern's last component may hold the wildcards '*'
// (any run of characters) and '?' (any one character); "*.*" matches every
// name. Names compare exactly. Entries come in code-point order of their
// names, "." and ".." first.

#include "shared/File/FileHandle.h"
#include "shared/File/FileTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether the whole name matches the search mask of the last component: '*'
// any run of characters, '?' any one character, everything else itself
// (case counts).
bool matchesFindMask(std::wstring_view mask, std::wstring_view name);

class CFileFinder {
public:
    CFileFinder() = default;
    ~CFileFinder() = default;
    CFileFinder(CFileFinder&& other) noexcept;
    CFileFinder& operator=(CFileFinder&& other) noexcept;
    CFileFinder(const CFileFinder&) = delete;
    CFileFinder& operator=(const CFileFinder&) = delete;

    // Starts a search ("*.*" in the current folder when the pattern is
    // empty); on success the first entry is current.
    bool findFile(const std::wstring& pattern = std::wstring());
    // Makes the next entry current; false at the end or when no search runs.
    bool next();
    // Ends the search.
    void close();

    // The character put between folder and name ('/' unless changed).
    void setSeparator(wchar_t separator) { m_separator = separator; }
    wchar_t getSeparator() const { return m_separator; }

    // Queries on the current entry: empty, 0 or false when none is current.
    std::wstring getFileName() const;
    // The folder, the separator and the entry's name; empty when the
    // pattern had no folder part.
    std::wstring getFilePath() const;
    std::wstring getFileUrl() const;
    std::wstring getFolder() const { return m_folder; }
    std::uint64_t getLength() const;
    bool isDirectory() const;
    bool isDots() const;
    // True when the entry has any attribute of the mask.
    bool matchesMask(DWORD mask) const;
    bool getCreationTime(FileTime* time) const;
    bool getLastAccessTime(FileTime* time) const;
    bool getLastWriteTime(FileTime* time) const;

private:
    // Loads the next name of the search that still exists as the current entry.
    bool loadNextEntry();

    FileFindData m_entry;
    std::wstring m_folder;
    wchar_t m_separator = L'/';
    // The search: the open folder, the matching names and the next to load.
    FileHandle m_search;
    std::vector<std::string> m_names;
    std::size_t m_nextName = 0;
    bool m_found = false;
};
