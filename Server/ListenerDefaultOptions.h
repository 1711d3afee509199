#pragma once
// The options offered to new listeners of a type, kept in the server
// configuration under one prefix per type ("interface.ftp.default.",
// "interface.ftps.default.", "interface.ssh_sftp.default.",
// "interface.http.default.", "interface.https.default.") followed by the
// option's key word.
//
// Reading sets each flag when its key reads true and clears it otherwise;
// fields the type does not keep stay as they were. Implicit FTPS and HTTPS
// always require secure control and data, whatever the keys say, so writing
// stores no such keys for them. The administration and TFTP types keep only
// port, connectionLimit, allowLogin and isActive: read under the HTTP prefix
// (HTTP Admin) or the HTTPS prefix (HTTPS Admin and TFTP), written without a
// prefix.

#include "shared/Net/InterfaceOpts.h"

#include <cstdint>
#include <string>

class CConfig;

// The key prefix of a listener type's defaults; empty for types without one.
std::wstring listenerDefaultsPrefix(std::uint32_t type);

void readListenerDefaults(CInterfaceOpts& options, const CConfig& configuration, std::uint32_t type);
void writeListenerDefaults(const CInterfaceOpts& options, CConfig& configuration, std::uint32_t type);
