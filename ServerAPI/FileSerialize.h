#pragma once
// An object that can save itself to a file and load itself from one. The
// configuration file serializers implement it; the user and group stores
// carry it too but are filled and saved through whole-map operations, so
// their save and load do nothing.

#include <string>

class IFileSerialize {
public:
    virtual ~IFileSerialize() = default;
    // Writes the object to the file; false, with a reason where there is
    // one, when it cannot.
    virtual bool save(const std::wstring& path, std::wstring& errorText) = 0;
    // Reads the object from the file; false, with a reason where there is
    // one, when it cannot.
    virtual bool load(const std::wstring& path, std::wstring& errorText) = 0;
};
