#include "platform/Registry.h"
#include "platform/Utf8.h"

#include "platform/LastError.h"
#include "platform/StateRoot.h"
#include "platform/UniqueFd.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------- limits

constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;
// Bracket nesting of a file whose keys stay within kMaxKeyDepth: two levels
// per key (object and its "keys" array) plus the document's own.
constexpr std::size_t kMaxJsonNesting = 2 * kMaxKeyDepth + 8;

constexpr char kFormatName[] = "quillmar-registry";
constexpr int kFormatVersion = 1;

// Both roots' files are private to their owner: the machine's file holds
// settings of old versions (among them the SOAP password's digest).
constexpr mode_t kFileMode = 0600;

// ---------------------------------------------------------------- tree

struct Value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
};

struct Key {
    std::wstring name;
    std::vector<Value> values;
    std::vector<Key> keys;
};

// Key and value names compare without regard to case, code point by code point.
wchar_t foldCase(wchar_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (cp < 0 || cp > 0x10FFFF)
        return c;
    return static_cast<wchar_t>(u_toupper(cp));
}

bool sameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

Key* findKey(Key& parent, std::wstring_view name) {
    for (auto& child : parent.keys)
        if (sameName(child.name, name))
            return &child;
    return nullptr;
}

Value* findValue(Key& key, std::wstring_view name) {
    for (auto& value : key.values)
        if (sameName(value.name, name))
            return &value;
    return nullptr;
}

Key* resolve(Key& root, const std::vector<std::wstring>& path) {
    Key* key = &root;
    for (const auto& name : path) {
        key = findKey(*key, name);
        if (!key)
            return nullptr;
    }
    return key;
}

// ---------------------------------------------------------------- text

using platform::utf8::isScalarValue;

bool toUtf8(std::wstring_view text, std::string& out) { return platform::utf8::encodeStrict(text, out); }
bool fromUtf8(std::string_view text, std::wstring& out) { return platform::utf8::decodeStrict(text, out); }

bool isValidValueName(std::wstring_view name) {
    for (wchar_t c : name)
        if (!isScalarValue(static_cast<std::uint32_t>(c)))
            return false;
    return true;
}

std::string utf8OrEmpty(std::wstring_view text) {
    std::string out;
    return toUtf8(text, out) ? out : std::string();
}

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::string toHex(const std::vector<std::uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (auto b : data) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool fromHex(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
    }
    return true;
}

std::uint64_t readLittleEndian(const std::vector<std::uint8_t>& data) {
    std::uint64_t v = 0;
    for (std::size_t i = data.size(); i-- > 0;)
        v = (v << 8) | data[i];
    return v;
}

std::vector<std::uint8_t> littleEndianBytes(std::uint64_t v, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

// ---------------------------------------------------------------- JSON form

Json valueToJson(const Value& value) {
    Json j = Json::object();
    j["name"] = utf8OrEmpty(value.name);
    j["type"] = value.type;
    if (isStringType(value.type) && value.data.size() % sizeof(wchar_t) == 0) {
        std::wstring units(value.data.size() / sizeof(wchar_t), L'\0');
        if (!units.empty())
            std::memcpy(units.data(), value.data.data(), value.data.size());
        std::string text;
        if (toUtf8(units, text)) {
            j["text"] = text;
            return j;
        }
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        j["dword"] = readLittleEndian(value.data);
        return j;
    }
    if (value.type == REG_QWORD && value.data.size() == 8) {
        j["qword"] = readLittleEndian(value.data);
        return j;
    }
    j["hex"] = toHex(value.data);
    return j;
}

Json keyToJson(const Key& key) {
    Json j = Json::object();
    j["name"] = utf8OrEmpty(key.name);
    Json values = Json::array();
    for (const auto& value : key.values)
        values.push_back(valueToJson(value));
    j["values"] = std::move(values);
    Json keys = Json::array();
    for (const auto& child : key.keys)
        keys.push_back(keyToJson(child));
    j["keys"] = std::move(keys);
    return j;
}

bool nameFromJson(const Json& j, std::size_t maxLength, std::wstring& name) {
    const auto it = j.find("name");
    if (it == j.end() || !it->is_string())
        return false;
    return fromUtf8(it->get_ref<const std::string&>(), name) && name.size() <= maxLength;
}

bool unsignedFromJson(const Json& j, std::uint64_t maximum, std::uint64_t& out) {
    if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<std::int64_t>() >= 0))
        return false;
    out = j.get<std::uint64_t>();
    return out <= maximum;
}

bool valueFromJson(const Json& j, Value& value) {
    if (!j.is_object() || !nameFromJson(j, kMaxValueNameLength, value.name))
        return false;
    std::uint64_t type = 0;
    const auto typeIt = j.find("type");
    if (typeIt == j.end() || !unsignedFromJson(*typeIt, 0xFFFFFFFFu, type))
        return false;
    value.type = static_cast<DWORD>(type);
    if (const auto it = j.find("text"); it != j.end()) {
        std::wstring units;
        if (!it->is_string() || !fromUtf8(it->get_ref<const std::string&>(), units))
            return false;
        value.data.resize(units.size() * sizeof(wchar_t));
        if (!units.empty())
            std::memcpy(value.data.data(), units.data(), value.data.size());
        return true;
    }
    if (const auto it = j.find("dword"); it != j.end()) {
        std::uint64_t v = 0;
        if (!unsignedFromJson(*it, 0xFFFFFFFFu, v))
            return false;
        value.data = littleEndianBytes(v, 4);
        return true;
    }
    if (const auto it = j.find("qword"); it != j.end()) {
        std::uint64_t v = 0;
        if (!unsignedFromJson(*it, UINT64_MAX, v))
            return false;
        value.data = littleEndianBytes(v, 8);
        return true;
    }
    if (const auto it = j.find("hex"); it != j.end())
        return it->is_string() && fromHex(it->get_ref<const std::string&>(), value.data);
    return false;
}

bool keyFromJson(const Json& j, std::size_t depth, Key& key) {
    if (depth > kMaxKeyDepth || !j.is_object())
        return false;
    if (!nameFromJson(j, depth == 0 ? 0 : kMaxKeyNameLength, key.name))
        return false;
    if (depth > 0 && key.name.empty())
        return false;
    const auto values = j.find("values");
    const auto keys = j.find("keys");
    if (values == j.end() || !values->is_array() || keys == j.end() || !keys->is_array())
        return false;
    for (const auto& jv : *values) {
        Value value;
        if (!valueFromJson(jv, value) || findValue(key, value.name))
            return false;
        key.values.push_back(std::move(value));
    }
    for (const auto& jk : *keys) {
        Key child;
        if (!keyFromJson(jk, depth + 1, child) || findKey(key, child.name))
            return false;
        key.keys.push_back(std::move(child));
    }
    return true;
}

// Deepest bracket nesting of a JSON text, counted outside strings, so that a
// damaged or hostile file cannot drive the parser into deep recursion.
std::size_t jsonNesting(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

bool parseDocument(const std::string& text, Key& root) {
    if (jsonNesting(text) > kMaxJsonNesting)
        return false;
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return false;
    const auto format = doc.find("format");
    const auto version = doc.find("version");
    const auto tree = doc.find("root");
    if (format == doc.end() || *format != kFormatName || version == doc.end() || *version != kFormatVersion ||
        tree == doc.end())
        return false;
    return keyFromJson(*tree, 0, root);
}

std::string serialiseDocument(const Key& root) {
    Json doc = Json::object();
    doc["format"] = kFormatName;
    doc["version"] = kFormatVersion;
    doc["root"] = keyToJson(root);
    return doc.dump(1, '\t') + "\n";
}

// ---------------------------------------------------------------- files

std::string registryDir() { return persistentStateDir() + "/registry"; }

DWORD errnoCode() { return win32FromErrno(errno); }

enum class LoadResult { Loaded, Missing, Damaged, Unreadable };

// Reads a whole file; error gets the code of an Unreadable result.
LoadResult readWholeFile(const std::string& path, std::string& content, DWORD& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return LoadResult::Missing;
        error = errnoCode();
        return LoadResult::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = errnoCode();
        return LoadResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize)
        return LoadResult::Damaged;
    content.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errnoCode();
            return LoadResult::Unreadable;
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<std::size_t>(n));
        if (content.size() > static_cast<std::size_t>(kMaxFileSize))
            return LoadResult::Damaged;
    }
    return LoadResult::Loaded;
}

// Reads a root's tree. A missing file is an empty tree; so is a damaged one
// (reported as Damaged so that a writer can keep the file aside).
// error gets the code of an Unreadable result.
LoadResult loadTree(const std::string& path, Key& root, DWORD& error) {
    root = Key{};
    std::string content;
    const LoadResult read = readWholeFile(path, content, error);
    if (read != LoadResult::Loaded)
        return read;
    try {
        if (parseDocument(content, root))
            return LoadResult::Loaded;
    } catch (...) {
        // A type mismatch deep inside the document, or no memory: damaged.
    }
    root = Key{};
    return LoadResult::Damaged;
}

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncDirectory(const std::string& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

// Replaces the file by a new one holding the content: temporary file in the
// same folder, flushed, renamed over the old one.
DWORD replaceFile(const std::string& dir, const std::string& path, const std::string& content, mode_t mode) {
    std::string tempName = path + ".tmpXXXXXX";
    UniqueFd fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!fd)
        return errnoCode();
    DWORD status = ERROR_SUCCESS;
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), content) || ::fsync(fd.get()) != 0)
        status = errnoCode();
    if (status == ERROR_SUCCESS && ::close(fd.release()) != 0)
        status = errnoCode();
    if (status == ERROR_SUCCESS && ::rename(tempName.c_str(), path.c_str()) != 0)
        status = errnoCode();
    if (status != ERROR_SUCCESS) {
        ::unlink(tempName.c_str());
        return status;
    }
    syncDirectory(dir);
    return ERROR_SUCCESS;
}

// Removes the temporary files that writers killed before their rename left
// behind. Called with the root's lock held: no live writer has one then.
void removeStaleTemporaries(const std::string& dir, const std::string& path) {
    const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp";
    const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d)
        return;
    while (const dirent* entry = ::readdir(d.get())) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink((dir + "/" + name).c_str());
    }
}

// Holds flock on a root's lock file: writers of every process take it
// exclusively around their read-modify-write of the root's file.
class FileLock {
public:
    DWORD acquire(const std::string& path) {
        m_fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (!m_fd)
            m_fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!m_fd)
            return errnoCode();
        while (::flock(m_fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                return errnoCode();
        }
        return ERROR_SUCCESS;
    }
    // Closing the descriptor releases the lock.

private:
    UniqueFd m_fd;
};

// Guards the read-modify-write of the roots' files by the threads of this
// process (flock in FileLock orders the processes).
std::mutex g_writeMutex;

// Runs a change on a root's tree under both locks and saves the tree when the
// change reports success and that it changed something.
DWORD modifyTree(RegistryRoot root, const std::function<DWORD(Key&, bool&)>& change) {
    std::lock_guard<std::mutex> guard(g_writeMutex);
    const std::string dir = registryDir();
    if (!ensureDirectory(dir))
        return ERROR_CANTWRITE;
    const std::string path = registryFilePath(root);
    FileLock lock;
    if (const DWORD status = lock.acquire(path + ".lock"); status != ERROR_SUCCESS)
        return status;
    removeStaleTemporaries(dir, path);
    Key tree;
    DWORD readError = ERROR_CANTREAD;
    const LoadResult loaded = loadTree(path, tree, readError);
    if (loaded == LoadResult::Unreadable)
        return readError;
    bool changed = false;
    DWORD status = ERROR_SUCCESS;
    try {
        status = change(tree, changed);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (status != ERROR_SUCCESS || !changed)
        return status;
    if (loaded == LoadResult::Damaged) {
        const std::string aside = path + ".corrupt";
        if (::rename(path.c_str(), aside.c_str()) != 0)
            return errnoCode();
    }
    std::string content;
    try {
        content = serialiseDocument(tree);
    } catch (...) {
        return ERROR_CANTWRITE;
    }
    return replaceFile(dir, path, content, kFileMode);
}

// ---------------------------------------------------------------- paths

// Splits a subkey path at '\'. One trailing '\' is allowed; any other empty
// name is not.
DWORD splitPath(std::wstring_view subkey, std::vector<std::wstring>& names) {
    names.clear();
    if (subkey.empty())
        return ERROR_SUCCESS;
    if (subkey.back() == L'\\')
        subkey.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = subkey.find(L'\\', start);
        const std::wstring_view name = subkey.substr(start, end == std::wstring_view::npos ? end : end - start);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxKeyNameLength || !isValidValueName(name))
            return ERROR_INVALID_PARAMETER;
        names.emplace_back(name);
        if (end == std::wstring_view::npos)
            break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

bool allows(const RegistryKey& key, DWORD rights) { return (key.access() & rights) == rights; }

// Loads the key's root and finds the key; statuses for a null or deleted key.
DWORD loadKey(const RegistryKey* handle, Key& tree, Key*& key) {
    if (!handle)
        return ERROR_INVALID_HANDLE;
    try {
        DWORD readError = ERROR_CANTREAD;
        if (loadTree(registryFilePath(handle->root()), tree, readError) == LoadResult::Unreadable)
            return readError;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    key = resolve(tree, handle->path());
    return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

} // namespace

// ---------------------------------------------------------------- interface

constinit const RegistryKey kLocalMachineRoot(RegistryRoot::LocalMachine, {}, KEY_ALL_ACCESS);
constinit const RegistryKey kCurrentUserRoot(RegistryRoot::CurrentUser, {}, KEY_ALL_ACCESS);

std::string registryFilePath(RegistryRoot root) {
    if (root == RegistryRoot::LocalMachine)
        return registryDir() + "/HKLM.json";
    return registryDir() + "/HKCU-" + std::to_string(::geteuid()) + ".json";
}

DWORD regOpenKey(const RegistryKey* parent, std::wstring_view subkey, DWORD access, RegistryKeyPtr& result) {
    result.reset();
    std::vector<std::wstring> names;
    if (const DWORD status = splitPath(subkey, names); status != ERROR_SUCCESS)
        return status;
    Key tree;
    Key* key = nullptr;
    if (const DWORD status = loadKey(parent, tree, key); status != ERROR_SUCCESS)
        return status;
    std::vector<std::wstring> path = parent->path();
    for (const auto& name : names) {
        key = findKey(*key, name);
        if (!key)
            return ERROR_FILE_NOT_FOUND;
        path.push_back(key->name);
    }
    result = std::make_unique<RegistryKey>(parent->root(), std::move(path), access);
    return ERROR_SUCCESS;
}

DWORD regCreateKey(const RegistryKey* parent, std::wstring_view subkey, DWORD access, RegistryKeyPtr& result,
                   bool* created) {
    result.reset();
    if (created)
        *created = false;
    if (!parent)
        return ERROR_INVALID_HANDLE;
    std::vector<std::wstring> names;
    if (const DWORD status = splitPath(subkey, names); status != ERROR_SUCCESS)
        return status;
    if (parent->path().size() + names.size() > kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring> path = parent->path();
    bool madeLast = false;
    const DWORD status = modifyTree(parent->root(), [&](Key& tree, bool& changed) -> DWORD {
        Key* key = resolve(tree, parent->path());
        if (!key)
            return ERROR_KEY_DELETED;
        for (std::size_t i = 0; i < names.size(); ++i) {
            Key* child = findKey(*key, names[i]);
            madeLast = false;
            if (!child) {
                if (i == 0 && !allows(*parent, KEY_CREATE_SUB_KEY))
                    return ERROR_ACCESS_DENIED;
                key->keys.push_back(Key{names[i], {}, {}});
                child = &key->keys.back();
                changed = true;
                madeLast = true;
            }
            path.push_back(child->name);
            key = child;
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (created)
        *created = madeLast;
    result = std::make_unique<RegistryKey>(parent->root(), std::move(path), access);
    return ERROR_SUCCESS;
}

DWORD regQueryValue(const RegistryKey* handle, std::wstring_view name, DWORD& type, std::vector<std::uint8_t>& data) {
    if (handle && !allows(*handle, KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    Key tree;
    Key* key = nullptr;
    if (const DWORD status = loadKey(handle, tree, key); status != ERROR_SUCCESS)
        return status;
    const Value* value = findValue(*key, name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    type = value->type;
    data = value->data;
    return ERROR_SUCCESS;
}

DWORD regSetValue(const RegistryKey* handle, std::wstring_view name, DWORD type, const void* data, std::size_t size) {
    if (!handle)
        return ERROR_INVALID_HANDLE;
    if (!allows(*handle, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (name.size() > kMaxValueNameLength || !isValidValueName(name) || (size > 0 && data == nullptr))
        return ERROR_INVALID_PARAMETER;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return modifyTree(handle->root(), [&](Key& tree, bool& changed) -> DWORD {
        Key* key = resolve(tree, handle->path());
        if (!key)
            return ERROR_KEY_DELETED;
        Value* value = findValue(*key, name);
        if (!value) {
            key->values.push_back(Value{std::wstring(name), type, {}});
            value = &key->values.back();
        }
        value->type = type;
        value->data.assign(bytes, bytes + size);
        changed = true;
        return ERROR_SUCCESS;
    });
}

DWORD regDeleteValue(const RegistryKey* handle, std::wstring_view name) {
    if (!handle)
        return ERROR_INVALID_HANDLE;
    if (!allows(*handle, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return modifyTree(handle->root(), [&](Key& tree, bool& changed) -> DWORD {
        Key* key = resolve(tree, handle->path());
        if (!key)
            return ERROR_KEY_DELETED;
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (sameName(it->name, name)) {
                key->values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

namespace {

DWORD deleteSubKey(const RegistryKey* handle, std::wstring_view subkey, bool withTree) {
    if (!handle)
        return ERROR_INVALID_HANDLE;
    std::vector<std::wstring> names;
    if (const DWORD status = splitPath(subkey, names); status != ERROR_SUCCESS)
        return status;
    if (names.empty())
        return ERROR_INVALID_PARAMETER; // a key does not delete itself through its own handle
    const std::vector<std::wstring> parentNames(names.begin(), names.end() - 1);
    return modifyTree(handle->root(), [&](Key& tree, bool& changed) -> DWORD {
        Key* key = resolve(tree, handle->path());
        if (!key)
            return ERROR_KEY_DELETED;
        Key* parent = resolve(*key, parentNames);
        if (!parent)
            return ERROR_FILE_NOT_FOUND;
        for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
            if (sameName(it->name, names.back())) {
                if (!withTree && !it->keys.empty())
                    return ERROR_ACCESS_DENIED;
                parent->keys.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

} // namespace

DWORD regDeleteKey(const RegistryKey* key, std::wstring_view subkey) { return deleteSubKey(key, subkey, false); }

DWORD regDeleteTree(const RegistryKey* key, std::wstring_view subkey) { return deleteSubKey(key, subkey, true); }

DWORD regListSubKeys(const RegistryKey* handle, std::vector<std::wstring>& names) {
    if (handle && !allows(*handle, KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    Key tree;
    Key* key = nullptr;
    if (const DWORD status = loadKey(handle, tree, key); status != ERROR_SUCCESS)
        return status;
    names.clear();
    for (const auto& child : key->keys)
        names.push_back(child.name);
    return ERROR_SUCCESS;
}

DWORD regListValues(const RegistryKey* handle, std::vector<std::wstring>& names) {
    if (handle && !allows(*handle, KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    Key tree;
    Key* key = nullptr;
    if (const DWORD status = loadKey(handle, tree, key); status != ERROR_SUCCESS)
        return status;
    names.clear();
    for (const auto& value : key->values)
        names.push_back(value.name);
    return ERROR_SUCCESS;
}

} // namespace platform
