#include "shared/Common/ZipUtility.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/ZipEntryPath.h"

#include <algorithm>
#include <sstream>

#include <sys/stat.h>

bool addFolderToZip(CZipArchive& archive, std::wstring nameInZip, std::wstring path) {
    std::replace(nameInZip.begin(), nameInZip.end(), L'\\', L'/');
    const std::wstring root =
        path.ends_with(nameInZip) ? path.substr(0, path.size() - nameInZip.size()) : path;
    // Real paths need no long-path form here and already use '/'.
    archive.SetRootPath(root);
    if (path.empty())
        return false;
    struct stat status {};
    if (::lstat(convert::WideToUtf8(path).c_str(), &status) != 0)
        return false;
    try {
        // A link, even to a folder, is added as one entry and not followed.
        if (!S_ISDIR(status.st_mode))
            return archive.AddNewFile(path, nameInZip);
        return archive.AddNewFiles(path, true);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Extracts the entries of an open archive, writing a line per failure.
bool extractEntries(CZipArchive& archive, const std::wstring& destination, std::wostringstream& report) {
    bool allExtracted = true;
    const std::uint64_t count = archive.GetCount();
    for (std::uint64_t index = 0; index < count; ++index) {
        CZipFileHeader header;
        if (!archive.GetFileInfo(header, index)) {
            report << L"Unzip unable to retrieve entry information for element " << index << L"\n";
            allExtracted = false;
            continue;
        }
        const std::wstring name = header.GetFileName();
        if (name.empty()) {
            report << L"Unzip unable to retrieve a filename from " << index << L"'s archive\n";
            allExtracted = false;
            continue;
        }
        if (!zipEntryPathComponents(name)) {
            report << L"Unzip denied '" << name << L"' : Absolute paths not allowed\n";
            allExtracted = false;
            continue;
        }
        if (header.IsSymbolicLink()) {
            report << L"Unzip denied '" << name << L"' : Symbolic links not allowed\n";
            allExtracted = false;
            continue;
        }
        if (!archive.ExtractFile(index, destination, true, name)) {
            report << L"Unzip unable to extract the entry '" << name << L"'\n";
            allExtracted = false;
        }
    }
    return allExtracted;
}

} // namespace

bool extractZipFile(const std::wstring& zipPath, const std::wstring& password, const std::wstring& destination,
                    std::wstring& message) {
    std::wostringstream report;
    bool result = false;
    CZipArchive archive;
    try {
        if (zipPath.empty()) {
            report << L"No file specified";
        } else if (!archive.Open(zipPath, CZipArchive::zipOpenReadOnly, 0)) {
            report << L"Unable to open file '" << zipPath << L"' as a zip file";
        } else if (!password.empty() && !archive.SetPassword(password)) {
            report << L"Unable to set password on zip file '" << zipPath << L"'";
        } else if (archive.GetCount() == 0) {
            report << L"File '" << zipPath << L"' contains no files";
            result = true;
        } else {
            result = extractEntries(archive, destination, report);
            archive.Close(CZipArchive::afterNormal);
            if (result)
                report << L"File '" << zipPath << L"' successfully unzipped";
            else
                report << L"Not all files in zip file '" << zipPath << L"' were unzipped successfully";
        }
    } catch (const CZipException& error) {
        archive.Close(CZipArchive::afterException);
        report << L"Failed to Unzip file '" << zipPath
               << L"' Exception extracting from zip archive: " << error.GetErrorDescription();
        result = false;
    } catch (const std::exception& error) {
        archive.Close(CZipArchive::afterException);
        report << L"Failed to Unzip file '" << zipPath
               << L"' Exception extracting from zip archive: " << convert::Utf8ToWide(error.what());
        result = false;
    }
    message = report.str();
    return result;
}
