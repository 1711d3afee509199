#include "Server/QuillmarAccountPolicy.h"

#include "Server/ComQueue.h"
#include "shared/Common/xlogger.h"
#include "shared/File/PathParts.h"
#include "shared/Net/ComMsg.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/TransferredFileMeta.h"

#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

namespace {

// The compression figures of a transfer: how many times smaller the data
// went over the wire, and the saving in percent (never negative). Both are
// 0 when either count is 0.
struct CompressionFigures {
    double ratio = 0.0;
    double savings = 0.0;
};

CompressionFigures compressionFigures(std::uint64_t fileBytes, std::uint64_t wireBytes)
{
    CompressionFigures figures;
    if (fileBytes == 0 || wireBytes == 0)
        return figures;
    const double file = static_cast<double>(fileBytes);
    const double wire = static_cast<double>(wireBytes);
    figures.ratio = file / wire;
    figures.savings = (1.0 - wire / file) * 100.0;
    if (figures.savings < 0.0)
        figures.savings = 0.0;
    return figures;
}

// " (Compressed 3.0 to 1, 66.7% Savings)"
std::wstring compressionText(std::uint64_t fileBytes, std::uint64_t wireBytes)
{
    const CompressionFigures figures = compressionFigures(fileBytes, wireBytes);
    std::wostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(1) << L" (Compressed " << figures.ratio << L" to 1, " << figures.savings
         << L"% Savings)";
    return text.str();
}

// The line logged for a finished transfer that succeeded.
std::wstring transferDoneText(const CTransferredFileMeta& transfer, const std::wstring& name)
{
    const CTransferRange& range = transfer.getRange();
    const bool compressed = range.further;
    const std::uint64_t fileBytes = range.bytesTransferred;
    const std::uint64_t wireBytes = static_cast<std::uint64_t>(range.value);
    const bool sent = transfer.getDirection() == CTransferredFileMeta::kSentToClient;

    std::wostringstream text;
    text.imbue(std::locale::classic());
    if (sent) {
        text << L"Successfully sent file '" << name << L"' (" << (compressed ? wireBytes : fileBytes) << L" B sent)";
    } else if (compressed) {
        text << L"Successfully stored file at '" << name << L"' (" << wireBytes << L" B received)";
    } else {
        text << L"Successfully stored"
             << (transfer.getKind() == CTransferredFileMeta::kTemporaryFile ? L" temporary " : L" ") << L"file at '"
             << name << L"' (" << fileBytes << L" B received)";
    }
    if (compressed)
        text << compressionText(fileBytes, wireBytes);
    return text.str();
}

} // namespace

void CQuillmarAccountPolicy::setServices(CUserCustomSettingsManager* customSettings,
                                         IServerNetServices* netServices,
                                         IClientAuthentication* clientAuthentication)
{
    m_customSettings = customSettings;
    m_netServices = netServices;
    m_clientAuthentication = clientAuthentication;
}

bool CQuillmarAccountPolicy::isFileExtensionAllowed(const std::wstring& path) const
{
    std::wstring extension;
    const bool hasExtension = getFileExtension(path, extension) && !extension.empty();

    Concurrency::reader_writer_lock::scoped_lock_read lock(m_extensionLock);
    if (m_allowListMode)
        return hasExtension && m_allowed.count(extension) != 0;
    return !hasExtension || m_prohibited.count(extension) == 0;
}

void CQuillmarAccountPolicy::setProhibitedExtensions(ExtensionSet extensions)
{
    Concurrency::reader_writer_lock::scoped_lock lock(m_extensionLock);
    m_prohibited.swap(extensions);
}

void CQuillmarAccountPolicy::setAllowedExtensions(ExtensionSet extensions)
{
    Concurrency::reader_writer_lock::scoped_lock lock(m_extensionLock);
    m_allowed.swap(extensions);
}

void CQuillmarAccountPolicy::setAllowListMode(bool allowListMode)
{
    Concurrency::reader_writer_lock::scoped_lock lock(m_extensionLock);
    m_allowListMode = allowListMode;
}

bool CQuillmarAccountPolicy::changePassword(const std::wstring& userName, const std::wstring& oldPassword,
                                            const std::wstring& newPassword, bool administratorReset,
                                            bool sendNotification, bool requireChange, std::wstring& message)
{
    if (m_netServices == nullptr) {
        message.clear();
        return false;
    }
    return m_netServices->changePassword(userName, oldPassword, newPassword, administratorReset, sendNotification,
                                         requireChange, message);
}

void CQuillmarAccountPolicy::getServerMessage(std::int32_t protocol, std::int32_t kind, std::wstring& text)
{
    m_netServices->getProtocolMessage(protocol, kind, text);
}

std::int32_t CQuillmarAccountPolicy::nextPassivePort()
{
    return m_netServices->getNextPassivePort();
}

bool CQuillmarAccountPolicy::isIpAllowed(const CIPAddress& address, std::optional<std::wstring>& detail)
{
    if (m_netServices == nullptr)
        return false;
    auto [verdict, text] = m_netServices->isIpAllowed(address);
    detail = std::move(text);
    return verdict == IServerNetServices::IpAuthorization::Allowed;
}

bool CQuillmarAccountPolicy::checkDoS(const CIPAddress& address, const std::wstring& reason)
{
    return m_netServices != nullptr && m_netServices->checkDoS(address, reason);
}

bool CQuillmarAccountPolicy::isAutoBlocked(const CIPAddress& address, const std::wstring& userName, bool success,
                                           const std::wstring& reason)
{
    return m_netServices != nullptr && m_netServices->isAutoBlocked(address, userName, success, reason);
}

void CQuillmarAccountPolicy::newTransfer(const CConnectionMeta& session, const std::wstring& localPath,
                                         const std::wstring& clientName, std::uint64_t totalSize,
                                         std::uint64_t startPosition, bool download, std::int32_t secure)
{
    CComQueue::getInstance().SendMessageW(CNewTransferMsg(static_cast<std::int32_t>(session.getConnectionId()),
                                                          session.getUser(), localPath, clientName, totalSize,
                                                          startPosition, !download, secure));
}

void CQuillmarAccountPolicy::updateTransferProgress(std::int32_t connectionId, std::uint64_t position)
{
    CComQueue::getInstance().SendMessageW(CUpdateProgressMsg(connectionId, position));
}

void CQuillmarAccountPolicy::fileTransferEnded(const CConnectionMeta& session, const CTransferredFileMeta& transfer)
{
    static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server.user");

    const bool sent = transfer.getDirection() == CTransferredFileMeta::kSentToClient;
    const bool success = transfer.isSuccess();
    const std::wstring& name = transfer.getPath();

    std::int32_t outcome = sent ? kOutcomeDownloadFailed : kOutcomeUploadFailed;
    if (success && !name.empty()) {
        outcome = sent ? kOutcomeDownloadDone : kOutcomeUploadDone;
        XLOG_SYSTEM(logger, transferDoneText(transfer, name));
    }

    if (m_netServices != nullptr)
        m_netServices->raiseTransferEvent(session, transfer);

    CComQueue::getInstance().SendMessageW(CEndTransferMsg(
        static_cast<std::int32_t>(session.getConnectionId()), session.getUser(),
        session.getUserText(CConnectionMeta::GroupName), static_cast<std::int32_t>(session.getProtocol()), success,
        outcome, transfer.getRange().bytesTransferred));
}

void CQuillmarAccountPolicy::sessionEvent(std::int32_t kind, const CConnectionMeta& session)
{
    if (m_netServices != nullptr)
        m_netServices->raiseSessionEvent(kind, session);
}

void CQuillmarAccountPolicy::raiseFileOperationEvent(const CConnectionMeta& session, std::uint32_t operation,
                                                     bool isDirectory, const std::wstring& realPath,
                                                     const std::wstring& virtualPath, bool success)
{
    if (m_netServices != nullptr)
        m_netServices->raiseFileOperationEvent(session, operation, isDirectory, realPath, virtualPath, success);
}

void CQuillmarAccountPolicy::raiseCopyMoveEvent(const CConnectionMeta& session, std::uint32_t operation,
                                                bool isDirectory, const std::wstring& sourceRealPath,
                                                const std::wstring& sourceVirtualPath,
                                                const std::wstring& targetRealPath,
                                                const std::wstring& targetVirtualPath, bool success)
{
    if (m_netServices != nullptr)
        m_netServices->raiseCopyMoveEvent(session, operation, isDirectory, sourceRealPath, sourceVirtualPath,
                                          targetRealPath, targetVirtualPath, success);
}

void CQuillmarAccountPolicy::raisePublicShareEvent(const CConnectionMeta& session, bool emailed,
                                                   const std::wstring& localPath, const std::wstring& remotePath,
                                                   const std::wstring& recipients, const std::wstring& linkUrl,
                                                   const std::wstring& shareId, std::int64_t expiry, bool success)
{
    if (m_netServices != nullptr)
        m_netServices->raiseShareEvent(session, emailed, 0, localPath, remotePath, recipients, linkUrl, shareId,
                                       expiry, success);
}
