#pragma once
// The registry: a persistent tree of keys holding typed values under two
// roots, the machine's (HKEY_LOCAL_MACHINE) and the current user's
// (HKEY_CURRENT_USER).
//
// Storage: one file per root in persistentStateDir()/registry (see
// platform/StateRoot.h): "HKLM.json" for the machine, "HKCU-<uid>.json" for
// each user (the effective user id of the calling process). The file is UTF-8
// JSON:
//
//   { "format": "quillmar-registry", "version": 1,
//     "root": { "name": "", "values": [ VALUE... ], "keys": [ KEY... ] } }
//
// where each KEY has the same shape as "root" and each VALUE is
//   { "name": "...", "type": <REG_* number>, <one of> }
//     "text": "..."   string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ); the
//                     UTF-8 form of the stored characters, zeros included
//     "dword": n      REG_DWORD of exactly 4 bytes
//     "qword": n      REG_QWORD of exactly 8 bytes
//     "hex": "0a1b"   everything else: the data bytes in hexadecimal
//
// Every change rewrites the root's file atomically: the new content goes to
// a temporary file in the same folder, is flushed to disk (fsync) and renamed
// over the old file, so a reader (or a crash at any point) sees either the
// old or the new file, never a half-written one. Writers of all processes
// are serialised by flock on "<file>.lock" and the threads of this process
// by a mutex. Readers take no lock.
//
// A file that cannot be parsed reads as an empty root; the first change made
// afterwards moves the damaged file aside to "<file>.corrupt" and starts a
// new one, so its content stays available for inspection.
//
// Key and value names compare case-insensitively (Unicode simple upper-case
// mapping) and keep the case they were created with. Subkey paths use '\'
// between names. Limits: key names up to 255 characters, value names up to
// 16383 characters, key paths up to 512 levels deep.
//
// Value data crosses this interface in the program's in-memory form: string
// types as wchar_t units (terminator included when the writer included it),
// REG_DWORD and REG_QWORD as little-endian integers, anything else as bytes.
//
// Every operation returns a Windows error code: ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_KEY_DELETED for an
// open key that was deleted meanwhile, ERROR_ACCESS_DENIED for an access mask
// that does not allow the operation (or deleting a key that has subkeys),
// ERROR_INVALID_HANDLE for a null key, ERROR_BAD_PATHNAME for an empty name
// inside a path, ERROR_INVALID_PARAMETER for a name over the limits,
// the errno's code (ERROR_ACCESS_DENIED...) when the file cannot be read or
// written. The files are private to their owner (mode 0600).

#include "platform/Win32Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Value types (the numbers are those stored in the files).
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights of an open key.
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_NOTIFY = 0x0010;
constexpr DWORD KEY_CREATE_LINK = 0x0020;
constexpr DWORD KEY_DELETE = 0x00010000; // the DELETE right
constexpr DWORD KEY_READ_CONTROL = 0x00020000;
constexpr DWORD KEY_READ = KEY_READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr DWORD KEY_WRITE = KEY_READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr DWORD KEY_ALL_ACCESS = 0x000F003F;

namespace platform {

enum class RegistryRoot {
    LocalMachine,
    CurrentUser,
};

// An open key: which root, the names leading to it, the rights it was opened
// with. It refers to the key by its path, so a key deleted by anyone after
// the open makes later operations fail with ERROR_KEY_DELETED.
class RegistryKey {
public:
    constexpr RegistryKey(RegistryRoot root, std::vector<std::wstring> path, DWORD access)
        : m_root(root), m_path(std::move(path)), m_access(access) {}

    RegistryRoot root() const { return m_root; }
    const std::vector<std::wstring>& path() const { return m_path; }
    DWORD access() const { return m_access; }

private:
    RegistryRoot m_root;
    std::vector<std::wstring> m_path;
    DWORD m_access;
};

using RegistryKeyPtr = std::unique_ptr<RegistryKey>;

// The two predefined root keys (all rights). They are constant-initialised,
// so they can be used from any static initialiser, and live as long as the
// process.
extern const RegistryKey kLocalMachineRoot;
extern const RegistryKey kCurrentUserRoot;
inline const RegistryKey& localMachineKey() { return kLocalMachineRoot; }
inline const RegistryKey& currentUserKey() { return kCurrentUserRoot; }

// Opens the subkey (may be empty: the key itself) of a key.
DWORD regOpenKey(const RegistryKey* parent, std::wstring_view subkey, DWORD access, RegistryKeyPtr& result);

// Opens the subkey, creating it and any missing keys on the way. created
// (when given) tells whether the last key was new.
DWORD regCreateKey(const RegistryKey* parent, std::wstring_view subkey, DWORD access, RegistryKeyPtr& result,
                   bool* created = nullptr);

// The type and data of a value ("" is the key's default value).
DWORD regQueryValue(const RegistryKey* key, std::wstring_view name, DWORD& type, std::vector<std::uint8_t>& data);

DWORD regSetValue(const RegistryKey* key, std::wstring_view name, DWORD type, const void* data, std::size_t size);
DWORD regDeleteValue(const RegistryKey* key, std::wstring_view name);

// Deletes a subkey that has no subkeys (ERROR_ACCESS_DENIED when it has).
DWORD regDeleteKey(const RegistryKey* key, std::wstring_view subkey);
// Deletes a subkey with all its subkeys and values.
DWORD regDeleteTree(const RegistryKey* key, std::wstring_view subkey);

// The names of the key's subkeys and values, in the order they were created.
DWORD regListSubKeys(const RegistryKey* key, std::vector<std::wstring>& names);
DWORD regListValues(const RegistryKey* key, std::vector<std::wstring>& names);

// The file that holds a root's keys for the calling process (for tools and
// tests).
std::string registryFilePath(RegistryRoot root);

} // namespace platform

// A key as the registry's callers hold it: the two roots below, or a key of
// their own that they keep open. Null stands for no key.
using HKEY = const platform::RegistryKey*;
inline constexpr HKEY HKEY_LOCAL_MACHINE = &platform::kLocalMachineRoot;
inline constexpr HKEY HKEY_CURRENT_USER = &platform::kCurrentUserRoot;
