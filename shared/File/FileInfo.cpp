#include "shared/File/FileInfo.h"

#include "shared/File/FileAttributes.h"

namespace {

void fillFromAttributes(const FileAttributeData& data, CFileInfo& info) {
    info.type = (data.attributes & FILE_ATTRIBUTE_DIRECTORY) ? CFileInfo::kTypeFolder : CFileInfo::kTypeFile;
    info.hidden = (data.attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    info.readOnly = (data.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.system = (data.attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    info.archive = (data.attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
    info.compressed = (data.attributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
    info.encrypted = (data.attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
    info.sparse = (data.attributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
    info.creationTime = data.creationTime;
    info.lastWriteTime = data.lastWriteTime;
    info.lastAccessTime = data.lastAccessTime;
    info.size = data.size;
}

} // namespace

void CFileInfo::setFullPath(const std::wstring& path) {
    fullPath = path;
    const auto separator = path.rfind(L'/');
    name = separator == std::wstring::npos ? path : path.substr(separator + 1);
}

void fillFileInfoFromFindData(const FileFindData& entry, const std::wstring& path, CFileInfo& info) {
    info.setFullPath(path);
    info.name = entry.fileName;
    fillFromAttributes(entry, info);
}

bool getFileInfo(const std::wstring& path, CFileInfo& info) {
    info.setFullPath(path);
    FileAttributeData data;
    if (!getFileAttributesEx(path, data))
        return false;
    fillFromAttributes(data, info);
    return true;
}
