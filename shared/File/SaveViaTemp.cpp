#include "shared/File/SaveViaTemp.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileSystem.h"
#include "shared/File/FileUtility.h"
#include "shared/File/NativePath.h"
#include "shared/File/SaveTempFile.h"

#include <fstream>
#include <sstream>

namespace {

// Runs the writer; an exception becomes a failed result with its text.
template <typename Stream>
SaveResult runWriter(const SaveWriter<Stream>& writer, Stream& stream) {
    try {
        return writer(stream);
    } catch (const std::exception& e) {
        return {false, convert::Utf8ToWide(e.what())};
    } catch (...) {
        return {false, L"Unexpected exception while writing"};
    }
}

// The temporary file for the target, in the target's own folder.
std::wstring makeTempFile(const std::wstring& targetPath) {
    std::wstring tempPath;
    const std::wstring anchored = targetPath.find(L'/') == std::wstring::npos ? L"./" + targetPath : targetPath;
    CFileUtility::generateTempFilenameFromFilePath(anchored, tempPath);
    return tempPath;
}

} // namespace

template <typename Stream>
SaveResult SaveViaTempT(const std::wstring& targetPath, const std::type_identity_t<SaveWriter<Stream>>& writer,
                        const std::wstring& logPrefix) {
    const log4cxx::LoggerPtr log = log4cxx::XLogger::getLogger(L"server");
    const bool targetExisted = fileExists(targetPath);
    CSaveTempFile record(targetPath, makeTempFile(targetPath));
    const std::wstring writePath = record.getWritePath();

    std::ofstream file(filepath::toNative(writePath), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        XLOG_ERROR(log, logPrefix << L"Unable to open file '" << writePath << L"'");
        return {false, std::wstring()};
    }

    SaveResult written;
    bool streamFailed = false;
    if constexpr (std::is_same_v<Stream, std::ostream>) {
        written = runWriter<std::ostream>(writer, file);
    } else {
        // Wide text is collected first and stored as UTF-8, whatever the
        // process's locale.
        std::wostringstream text;
        written = runWriter<std::wostream>(writer, text);
        streamFailed = !text;
        if (written.first && !streamFailed)
            file << convert::WideToUtf8(text.str());
    }
    if (!written.first) {
        XLOG_ERROR(log, logPrefix << L"Failed to write file '" << writePath << L"' : " << written.second);
        return {false, written.second};
    }

    file.close();
    if (streamFailed || !file) {
        XLOG_ERROR(log, logPrefix << L"File level errr writing temporary file '" << writePath << L"' for final '"
                                  << targetPath << L"'");
        return {false, L"File level error writing file"};
    }

    const std::wstring tempPath = record.getTempPath();
    std::wstring moveError;
    const bool replaced = targetExisted ? replaceFile(targetPath.c_str(), tempPath.c_str())
                                        : moveFile(tempPath.c_str(), targetPath.c_str(),
                                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, moveError);
    if (!replaced) {
        XLOG_ERROR(log, logPrefix << L"Unable to replace '" << targetPath << L"' with temporary file '" << tempPath
                                  << L"' : " << getLastErrorText());
        return {false, L"Unable to overwrite existing settings file with updated file"};
    }
    record.clearTempPath();
    return {true, written.second};
}

template SaveResult SaveViaTempT<std::ostream>(const std::wstring&, const SaveWriter<std::ostream>&,
                                               const std::wstring&);
template SaveResult SaveViaTempT<std::wostream>(const std::wstring&, const SaveWriter<std::wostream>&,
                                                const std::wstring&);

SaveResult SaveViaTemp(const std::wstring& targetPath, const SaveWriter<std::ostream>& writer,
                       const std::wstring& logPrefix) {
    return SaveViaTempT<std::ostream>(targetPath, writer, logPrefix);
}

SaveResult SaveViaTemp(const std::wstring& targetPath, const SaveWriter<std::wostream>& writer,
                       const std::wstring& logPrefix) {
    return SaveViaTempT<std::wostream>(targetPath, writer, logPrefix);
}
