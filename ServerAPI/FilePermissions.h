#pragma once
// The fourteen file permissions of a directory entry and the text forms in
// which a permission mask is shown. A mask is a signed 32-bit integer with
// one bit per permission. Every list, text and form walks the permissions in
// the order of kFilePermissions, which is not the order of their bits.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace FilePermission {
constexpr std::int32_t Download = 0x0001;
constexpr std::int32_t Upload = 0x0002;
constexpr std::int32_t CreateDir = 0x0010;
constexpr std::int32_t ListDir = 0x0020;
constexpr std::int32_t ListFiles = 0x0040;
constexpr std::int32_t DisplayHidden = 0x0080;
constexpr std::int32_t Zip = 0x0100;
constexpr std::int32_t Unzip = 0x0200;
constexpr std::int32_t PubDownload = 0x0400;
constexpr std::int32_t PubUpload = 0x0800;
constexpr std::int32_t DeleteDir = 0x1000;
constexpr std::int32_t DeleteFiles = 0x2000;
constexpr std::int32_t RenameDir = 0x4000;
constexpr std::int32_t RenameFiles = 0x8000;
} // namespace FilePermission

struct FilePermissionEntry {
    std::int32_t position;  // 0 to 13, the entry's place in the table
    const wchar_t* keyName; // name of the permission in data files and report columns
    const wchar_t* title;   // display title
    const wchar_t* code;    // short code; also the key of the flag in the web administration's data
    std::int32_t bit;
};

constexpr std::size_t kFilePermissionCount = 14;

inline constexpr std::array<FilePermissionEntry, kFilePermissionCount> kFilePermissions{{
    {0, L"Download", L"Download", L"D", FilePermission::Download},
    {1, L"Upload", L"Upload", L"U", FilePermission::Upload},
    {2, L"RenameDir", L"Rename Directories", L"RD", FilePermission::RenameDir},
    {3, L"RenameFiles", L"Rename Files", L"RF", FilePermission::RenameFiles},
    {4, L"DeleteDir", L"Delete Directories", L"XD", FilePermission::DeleteDir},
    {5, L"DeleteFiles", L"Delete Files", L"XF", FilePermission::DeleteFiles},
    {6, L"CreateDir", L"Create Directories", L"C", FilePermission::CreateDir},
    {7, L"DisplayHidden", L"Show Hidden Files & Folders", L"H", FilePermission::DisplayHidden},
    {8, L"ListDir", L"List Directories", L"LD", FilePermission::ListDir},
    {9, L"ListFiles", L"List Files", L"LF", FilePermission::ListFiles},
    {10, L"Zip", L"Zip", L"Z", FilePermission::Zip},
    {11, L"Unzip", L"Unzip", L"UZ", FilePermission::Unzip},
    {12, L"PubDownload", L"Create Public Download Links", L"PD", FilePermission::PubDownload},
    {13, L"PubUpload", L"Create Public Upload Links", L"PU", FilePermission::PubUpload},
}};

// False for a position outside 0 to 13; else whether the mask has that
// entry's bit.
bool checkPermissionFlag(std::int32_t position, std::int32_t mask);

// The fourteen key names in table order.
std::vector<std::wstring> getPermissionKeyNames();

// Fourteen entries in table order: "X" for a granted permission, empty
// otherwise.
std::vector<std::wstring> getPermissionMarks(std::int32_t mask);

// Each granted permission as "[code]" ([D][U][LD][LF]); with fixedWidth each
// granted permission as its code alone and each missing one as one space.
std::wstring formatPermissionCodes(std::int32_t mask, bool fixedWidth);

// The HTML spans of the web administration's directory tables: one span per
// permission titled with its title, holding its code or "&nbsp;", inside one
// outer span.
std::wstring formatPermissionSpans(std::int32_t mask);
