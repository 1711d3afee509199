#pragma once
// The server's account-policy hooks: what a protocol session may ask of the
// server while it serves a client. It hands out the client authentication
// and the user custom settings, answers the file-extension rule, forwards
// address, denial-of-service and abuse checks, protocol texts, passive
// ports, password changes and session events to the server's network
// services, and reports transfers to the console notification queue.
//
// One object lives in the server. Every operation may be called from any
// connection thread at once; the links are set before the listeners start
// and only read afterwards.
//
//   CQuillmarAccountPolicy policy;
//   policy.setServices(&customSettings, &server, &clientAuthentication);
//   if (!policy.isFileExtensionAllowed(L"/upload/setup.exe")) ...

#include "shared/Net/ClientServices.h"
#include "shared/Net/ServerNetServices.h"

#include "platform/Concurrency.h"
#include "shared/Common/StringUtil.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

class CConnectionMeta;
class CIPAddress;
class CTransferredFileMeta;
class CUserCustomSettingsManager;
class IClientAuthentication;

class CQuillmarAccountPolicy : public IClientServices {
public:
    // File extensions, compared without regard to case.
    using ExtensionSet = std::set<std::wstring, CaseInsensitiveLess>;

    // Outcome kinds of a finished transfer, as the statistics count them.
    static constexpr std::int32_t kOutcomeDownloadDone = 2;
    static constexpr std::int32_t kOutcomeUploadDone = 3;
    static constexpr std::int32_t kOutcomeDownloadFailed = 4;
    static constexpr std::int32_t kOutcomeUploadFailed = 5;

    CQuillmarAccountPolicy() = default;
    CQuillmarAccountPolicy(const CQuillmarAccountPolicy&) = delete;
    CQuillmarAccountPolicy& operator=(const CQuillmarAccountPolicy&) = delete;

    // Sets the links (none owned; net services may be null). Called once
    // while the server starts, before any session runs.
    void setServices(CUserCustomSettingsManager* customSettings, IServerNetServices* netServices,
                     IClientAuthentication* clientAuthentication);

    IClientAuthentication* getClientAuthentication() const { return m_clientAuthentication; }
    CUserCustomSettingsManager* getUserCustomSettings() const { return m_customSettings; }

    // ---- file-extension rule

    // Allow-list mode: only names whose extension is in the allowed set
    // pass (an empty set lets nothing through). Prohibit mode: every name
    // passes unless its extension is in the prohibited set. The extension is
    // the text after the last dot of the last path component.
    bool isFileExtensionAllowed(const std::wstring& path) const override;
    void setProhibitedExtensions(ExtensionSet extensions);
    void setAllowedExtensions(ExtensionSet extensions);
    void setAllowListMode(bool allowListMode);

    // ---- forwarded to the server's network services

    // The server's password change. Without net services: false and an
    // empty message.
    bool changePassword(const std::wstring& userName, const std::wstring& oldPassword,
                        const std::wstring& newPassword, bool administratorReset, bool sendNotification,
                        bool requireChange, std::wstring& message);
    // The protocol's configured text of a kind (0 welcome, 1 goodbye, 2
    // welcome denied, 3 connection limit). Net services must be set.
    void getServerMessage(std::int32_t protocol, std::int32_t kind, std::wstring& text);
    // The next passive-mode port. Net services must be set.
    std::int32_t nextPassivePort();
    // True exactly when the server admits the address; the detail of the
    // verdict (a country name, "Allow Listed"...) is written when given.
    // False without net services.
    bool isIpAllowed(const CIPAddress& address, std::optional<std::wstring>& detail);
    // The denial-of-service check; false without net services.
    bool checkDoS(const CIPAddress& address, const std::wstring& reason);
    // Counts a login attempt of the address; true when it is now blocked.
    // False without net services.
    bool isAutoBlocked(const CIPAddress& address, const std::wstring& userName, bool success,
                       const std::wstring& reason);

    // ---- transfers, reported to the console notification queue

    void newTransfer(const CConnectionMeta& session, const std::wstring& localPath, const std::wstring& clientName,
                     std::uint64_t totalSize, std::uint64_t startPosition, bool download,
                     std::int32_t secure) override;
    void updateTransferProgress(std::int32_t connectionId, std::uint64_t position) override;
    // Logs a successful transfer, raises the transfer event and reports
    // the outcome.
    void fileTransferEnded(const CConnectionMeta& session, const CTransferredFileMeta& transfer) override;

    // ---- events; nothing without net services

    // kLoggedIn raises "User Logged In", kLoggedOff "User Logged Off".
    void sessionEvent(std::int32_t kind, const CConnectionMeta& session) override;
    void raiseFileOperationEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                                 const std::wstring& realPath, const std::wstring& virtualPath, bool success);
    void raiseCopyMoveEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                            const std::wstring& sourceRealPath, const std::wstring& sourceVirtualPath,
                            const std::wstring& targetRealPath, const std::wstring& targetVirtualPath,
                            bool success);
    void raisePublicShareEvent(const CConnectionMeta& session, bool emailed, const std::wstring& localPath,
                               const std::wstring& remotePath, const std::wstring& recipients,
                               const std::wstring& linkUrl, const std::wstring& shareId, std::int64_t expiry,
                               bool success);

private:
    CUserCustomSettingsManager* m_customSettings = nullptr;
    IServerNetServices* m_netServices = nullptr;
    IClientAuthentication* m_clientAuthentication = nullptr;

    // Guards m_prohibited, m_allowed and m_allowListMode: read by every
    // extension check, replaced whole when the server applies its settings.
    mutable Concurrency::reader_writer_lock m_extensionLock;
    ExtensionSet m_prohibited;
    ExtensionSet m_allowed;
    bool m_allowListMode = false;
};
