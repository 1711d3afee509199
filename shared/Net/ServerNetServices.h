#pragma once
// What the listeners and protocol sessions ask of the server: session
// numbers, keys, admission of connections, the IP rules, protocol texts,
// passive ports and the events they raise. The server implements it and
// hands it down to the network and SSH layers at construction.
//
// Every operation may be called from any thread at once.

#include "shared/Net/ConnectionsPerAddress.h"
#include "shared/Net/IPAddress.h"
#include "shared/Security/SSLUtils.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

class CConnectionMeta;
class CSSLKeyPair;
class CTransferredFileMeta;
class CUserConnection;

class IServerNetServices {
public:
    // The verdict on a client address at admission.
    enum class IpAuthorization : std::int32_t {
        Allowed = 0,
        AddressBlocked = 1,    // the IP access list refuses the address
        CountryBanned = 2,     // the address's country is in the banned-country list
        CountryNotAllowed = 3, // the address's country is not in the allowed-country list
        GeolocationFailed = 4, // geolocation failed and the settings say deny
    };
    // The verdict and its detail: "Allow Listed", "internal" or the country
    // name, when there is one.
    using IpAuthorizationResult = std::tuple<IpAuthorization, std::optional<std::wstring>>;

    virtual ~IServerNetServices() = default;

    // The session number counter, then one added to it, in one atomic step
    // (the first call returns 0).
    virtual std::int32_t getNextSessionNumber() = 0;
    // The server's current TLS certificate and key; empty before TLS is set up.
    virtual std::shared_ptr<CSSLKeyPair> getServerKeyPair() = 0;
    // A copy of the SSH host keys in use, by key id.
    virtual CSSLUtils::SshHostKeyMap getSshHostKeys() = 0;
    // Takes an admitted session into the connection manager.
    virtual bool addNewConnection(std::uint32_t connectionId, std::int32_t listenerId, bool count,
                                  std::unique_ptr<CUserConnection> session) = 0;
    // Does nothing.
    virtual void reserved1() = 0;
    // The text a session sends by kind (0 welcome, 1 farewell, 2 refusal at
    // this address, 3 connection limit): for FTP and FTPS the configured
    // reply or the built-in one, for the other protocols the configured
    // text; an unknown kind leaves the text alone.
    virtual void getProtocolMessage(std::int32_t protocol, std::int32_t kind, std::wstring& text) = 0;
    virtual std::uint32_t getCurrentConnectionCount(std::int32_t listenerId) = 0;
    // Takes one connection slot of the listener when it is below the limit.
    virtual bool reserveConnection(std::int32_t listenerId, std::int32_t connectionLimit) = 0;
    // Takes one of the client address's connection slots across the server;
    // an empty slot when the address has reached the per-address limit.
    virtual CAddressConnectionSlot reserveAddressConnection(const CIPAddress& address) = 0;
    // Counts a login attempt of the address; true when the address is now
    // blocked (the IP event has then been raised).
    virtual bool isAutoBlocked(const CIPAddress& address, const std::wstring& userName, bool success,
                               const std::wstring& reason) = 0;
    virtual IpAuthorizationResult isIpAllowed(const CIPAddress& address) = 0;
    virtual bool changePassword(const std::wstring& userName, const std::wstring& oldPassword,
                                const std::wstring& newPassword, bool administratorReset, bool sendNotification,
                                bool requireChange, std::wstring& message) = 0;
    // The denial-of-service check of one request; true when the address was
    // blocked.
    virtual bool checkDoS(const CIPAddress& address, const std::wstring& reason) = 0;
    virtual std::int32_t getNextPassivePort() = 0;
    // "IP Address Blocked", with the address as its source.
    virtual void raiseIpEvent(const CIPAddress& address, const std::wstring& reason) = 0;
    // "User Account Disabled".
    virtual void raiseAccountEvent(const std::wstring& userName) = 0;
    // kind 0 "User Logged In", 2 "User Logged Off"; other kinds raise nothing.
    virtual void raiseSessionEvent(std::int32_t kind, const CConnectionMeta& session) = 0;
    // "File Delete Operation" or "Directory Created Operation".
    virtual void raiseFileOperationEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                                         const std::wstring& realPath, const std::wstring& virtualPath,
                                         bool success) = 0;
    // "File Copy Operation" (operation 0) or "File Move Operation" (2).
    virtual void raiseCopyMoveEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                                    const std::wstring& sourceRealPath, const std::wstring& sourceVirtualPath,
                                    const std::wstring& targetRealPath, const std::wstring& targetVirtualPath,
                                    bool success) = 0;
    // "Public File Shared"; the unnamed value is not read.
    virtual bool raiseShareEvent(const CConnectionMeta& session, bool emailed, std::int32_t unused,
                                 const std::wstring& localPath, const std::wstring& remotePath,
                                 const std::wstring& recipients, const std::wstring& linkUrl,
                                 const std::wstring& shareId, std::int64_t expiry, bool success) = 0;
    // Do nothing.
    virtual void reserved2() = 0;
    virtual void reserved3() = 0;
    // "File Transfer" or "Public File Transfer".
    virtual void raiseTransferEvent(const CConnectionMeta& session, const CTransferredFileMeta& transfer) = 0;
};
