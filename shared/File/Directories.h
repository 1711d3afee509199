#pragma once
// Creating and removing single folders and folder chains.

#include <string>
#include <vector>

// Outcome of createDirectories.
struct DirectoryCreationResult {
    // The system's text for the last failed creation, empty when the last
    // attempt succeeded.
    std::wstring errorText;
    // The folders this call created, topmost first.
    std::vector<std::wstring> createdDirectories;
    // The outcome of the attempt on the requested folder itself.
    bool succeeded = false;
};

// Creates one folder. An existing entry counts as success unless
// failIfExists is set; errorText receives the system's text on failure.
bool createDirectory(const std::wstring& path, std::wstring& errorText, bool failIfExists);

// Creates a folder and every missing parent.
bool createDirectoryPath(const std::wstring& path, std::wstring& errorText);

// Creates a folder and every missing parent and lists what it created.
DirectoryCreationResult createDirectories(const std::wstring& path);

// Removes an empty folder.
bool removeDirectory(const std::wstring& path);
