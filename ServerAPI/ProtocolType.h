#pragma once
// The protocol of a login or session, one bit per protocol: the same bits as
// the listener types (shared/Net/ListenerTypes.h, whose getListenerTypeName
// gives the display names) and as an account's allowed-protocols mask.
// None (0) is an account set up outside any session, as the administration
// pages do.

#include <cstdint>

enum ProtocolType : std::int32_t {
    PROTOCOL_NONE = 0,
    PROTOCOL_FTP = 1,
    PROTOCOL_FTPS = 2,
    PROTOCOL_SFTP = 4,
    PROTOCOL_HTTP = 8,
    PROTOCOL_HTTPS = 16,
    PROTOCOL_HTTP_ADMIN = 32,
    PROTOCOL_HTTPS_ADMIN = 64,
    PROTOCOL_TFTP = 128,
};
