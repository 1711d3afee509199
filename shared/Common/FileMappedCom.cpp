#include "shared/Common/FileMappedCom.h"

#include "platform/LastError.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

#include <algorithm>
#include <cstring>

namespace {

// The reader copies one byte less than the block so its copy always ends in a zero.
constexpr std::size_t kReadLength = platform::kSharedBlockSize - 1;

std::string blockName(const wchar_t* name) { return convert::WideToUtf8(name ? std::wstring_view(name) : std::wstring_view()); }

// The error text of a failed step: records the code as the thread's last
// error and returns its message.
std::wstring failureText(DWORD code) {
    platform::setLastError(code);
    return getErrorText(code);
}

} // namespace

bool CFileMappedCom::CreateFileW(const wchar_t* name, const std::string& data) {
    auto logger = loggers::server();
    // A block this object already holds stays alive until the new one is
    // held, so publishing again under the same name joins it.
    platform::SharedBlock block;
    bool alreadyExisted = false;
    const DWORD created = platform::SharedBlock::create(blockName(name), block, alreadyExisted);
    m_block = std::move(block);
    if (created != ERROR_SUCCESS) {
        XLOG_ERROR(logger, L"Could not create file mapping object: " << failureText(created));
        return false;
    }
    if (alreadyExisted)
        XLOG_INFO(logger, L"The file mapping object already exists");

    platform::SharedBlockView view;
    if (const DWORD code = view.map(m_block); code != ERROR_SUCCESS) {
        XLOG_ERROR(logger, L"Could not map view of file: " << failureText(code));
        m_block.close();
        return false;
    }

    bool result = data.size() <= view.size();
    if (result)
        std::memcpy(view.data(), data.data(), data.size());
    else
        XLOG_ERROR(logger, L"Unable to write to mapped file");

    if (const DWORD code = view.unmap(); code != ERROR_SUCCESS)
        XLOG_ERROR(logger, L"Unable to unmap file mapping in create file: " << failureText(code));
    return result;
}

bool CFileMappedCom::OpenFile(const wchar_t* name, std::string& buffer) {
    auto logger = loggers::server();
    platform::SharedBlock block;
    const DWORD opened = platform::SharedBlock::open(blockName(name), block);
    m_block = std::move(block);
    if (opened != ERROR_SUCCESS) {
        XLOG_ERROR(logger, L"Could not open file mapping object: " << failureText(opened));
        return false;
    }

    platform::SharedBlockView view;
    if (const DWORD code = view.map(m_block); code != ERROR_SUCCESS) {
        XLOG_ERROR(logger, L"Could not map view of file in open file: " << failureText(code));
        m_block.close();
        return false;
    }

    // The view cannot fault: the block's file is never shortened (publishers
    // replace it whole) and map() refused a file shorter than the view.
    std::string copy(platform::kSharedBlockSize, '\0');
    std::memcpy(copy.data(), view.data(), std::min(kReadLength, view.size()));
    buffer = std::move(copy);

    if (const DWORD code = view.unmap(); code != ERROR_SUCCESS)
        XLOG_ERROR(logger, L"Unable to unmap file mapping in open file: " << failureText(code));
    return true;
}
