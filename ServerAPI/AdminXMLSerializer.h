#pragma once
// CAdminXMLSerializer: the reader and writer of the administrator accounts
// file ("admin_accounts_8.0.xml" in the data folder): the native and
// directory administrators and the custom settings of administrators from
// directory sources, under the root "quillmar" of type ns1:AdminAccountType.
//
// Writing always puts the administrators under ns1:adminConfigs and leaves
// the older list ns1:admins empty; reading still takes administrators from
// that older list (each with a new GUID). A password held in clear is
// written as its PBKDF2-HMAC-SHA512 digest; an administrator without a
// password is written without one.
//
// Reading is strict and all or nothing: the caller's accounts and settings
// change only when the whole document was read. A file that exists but does
// not parse is copied aside ("<path>.<n>.backup") and left as it is.
//
// No state; the administrator manager keeps concurrent loads and saves of
// the file apart.

#include "ServerAPI/AdminAccount.h"
#include "XmlSerializers/XmlSerializers/DataFileFrame.h"
#include "XmlSerializers/XmlSerializers/XmlOpenResult.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

class CAdminCustomSettings;

class CAdminXMLSerializer {
public:
    CAdminXMLSerializer() = delete;

    // Writes the accounts and the settings, indented; `unused` is kept for
    // the callers' sake.
    static bool serializeXMLToFile(const std::vector<CAdminAccount>& accounts, CAdminCustomSettings& settings,
                                   const std::wstring& path, bool unused = false);
    static bool serializeXMLToStream(const std::vector<CAdminAccount>& accounts, CAdminCustomSettings& settings,
                                     std::ostream& out, bool indent);
    static bool serializeXMLToString(const std::vector<CAdminAccount>& accounts, CAdminCustomSettings& settings,
                                     std::wstring& text, bool indent);

    // Success, FileNotFound (nothing changed) or LoadFailed (nothing
    // changed; a file that did not parse was copied aside). At most
    // `historyLimit` previous passwords are kept per account.
    static xmlSerializer::XmlOpenResult serializeXMLFromFile(const std::wstring& path,
                                                             std::vector<CAdminAccount>& accounts,
                                                             CAdminCustomSettings& settings,
                                                             std::uint64_t historyLimit);
    // The same with the frame's full account of the read (where the copy of
    // an unreadable file went).
    static CDataFileReadResult readFile(const std::wstring& path, std::vector<CAdminAccount>& accounts,
                                        CAdminCustomSettings& settings, std::uint64_t historyLimit);
    static bool serializeXMLFromStream(std::istream& in, std::vector<CAdminAccount>& accounts,
                                       CAdminCustomSettings& settings, std::uint64_t historyLimit);
    static bool serializeXMLFromString(const std::wstring& text, std::vector<CAdminAccount>& accounts,
                                       CAdminCustomSettings& settings, std::uint64_t historyLimit);
};
