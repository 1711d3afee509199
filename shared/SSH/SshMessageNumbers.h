#pragma once
// The SSH message numbers the server reads or writes (RFC 4250 section 4.1;
// 30 to 34 as RFC 4253 and RFC 4419 use them, 30 being both KEXDH_INIT and
// the old group-exchange request), and the disconnect reason codes it sends
// (RFC 4253 section 11.1).

#include <cstdint>

namespace ssh {

inline constexpr std::uint8_t kMsgDisconnect = 1;
inline constexpr std::uint8_t kMsgIgnore = 2;
inline constexpr std::uint8_t kMsgUnimplemented = 3;
inline constexpr std::uint8_t kMsgDebug = 4;
inline constexpr std::uint8_t kMsgServiceRequest = 5;
inline constexpr std::uint8_t kMsgServiceAccept = 6;
inline constexpr std::uint8_t kMsgExtInfo = 7;
inline constexpr std::uint8_t kMsgKexInit = 20;
inline constexpr std::uint8_t kMsgNewKeys = 21;
inline constexpr std::uint8_t kMsgKexDhInit = 30;
inline constexpr std::uint8_t kMsgKexDhReply = 31;
inline constexpr std::uint8_t kMsgKexDhGexInit = 32;
inline constexpr std::uint8_t kMsgKexDhGexReply = 33;
inline constexpr std::uint8_t kMsgKexDhGexRequest = 34;
// The last number of the key-exchange method range (RFC 4250).
inline constexpr std::uint8_t kMsgKexMethodLast = 49;
inline constexpr std::uint8_t kMsgUserAuthRequest = 50;
inline constexpr std::uint8_t kMsgUserAuthFailure = 51;
inline constexpr std::uint8_t kMsgUserAuthSuccess = 52;
inline constexpr std::uint8_t kMsgUserAuthBanner = 53;
inline constexpr std::uint8_t kMsgUserAuthInfoRequest = 60;
inline constexpr std::uint8_t kMsgUserAuthInfoResponse = 61;
inline constexpr std::uint8_t kMsgGlobalRequest = 80;
inline constexpr std::uint8_t kMsgRequestSuccess = 81;
inline constexpr std::uint8_t kMsgRequestFailure = 82;
inline constexpr std::uint8_t kMsgChannelOpen = 90;
inline constexpr std::uint8_t kMsgChannelOpenConfirmation = 91;
inline constexpr std::uint8_t kMsgChannelOpenFailure = 92;
inline constexpr std::uint8_t kMsgChannelWindowAdjust = 93;
inline constexpr std::uint8_t kMsgChannelData = 94;
inline constexpr std::uint8_t kMsgChannelExtendedData = 95;
inline constexpr std::uint8_t kMsgChannelEof = 96;
inline constexpr std::uint8_t kMsgChannelClose = 97;
inline constexpr std::uint8_t kMsgChannelRequest = 98;
inline constexpr std::uint8_t kMsgChannelSuccess = 99;
inline constexpr std::uint8_t kMsgChannelFailure = 100;

// Disconnect reason codes.
inline constexpr std::uint32_t kDisconnectProtocolError = 2;
inline constexpr std::uint32_t kDisconnectKeyExchangeFailed = 3;
inline constexpr std::uint32_t kDisconnectMacError = 5;
inline constexpr std::uint32_t kDisconnectNoMoreAuthMethodsAvailable = 14;

} // namespace ssh
