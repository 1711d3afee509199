#pragma once
// CAuthXMLSerializer: the reader and writer of the authentication sources
// file ("authentication_5.0.xml" in the data folder): the order of the
// sources and the native, Active Directory, administrators' Active Directory
// and LDAP sources under the root "quillmar" of type ns1:AuthenticationType.
// The same document travels as text through the administration API.
//
// Saving replaces the file in one step through a temporary file beside it,
// so a failed save leaves the old file as it was. Reading is strict: a
// missing required member, an unknown element or a bad value fails the whole
// read and leaves the configuration as it was; a file that exists but does
// not read is copied aside ("<path>.<n>.backup") before anyone can write
// defaults over it. Directory bind passwords are kept protected in the file.
//
// No state: one object may serve any number of calls, from any thread, as
// long as each call's configuration is not changed meanwhile.

#include "ServerAPI/IAuthenticationFileSerializer.h"

#include <istream>
#include <ostream>
#include <string>

class CAuthenticationConfig;

class CAuthXMLSerializer : public IAuthenticationFileSerializer {
public:
    // Fills the configuration from the file. False when the file is missing
    // (configuration unchanged), cannot be opened or read (unchanged), or
    // holds no source element (sources emptied).
    bool serializeXMLFromFile(const std::wstring& path, CAuthenticationConfig& config) override;
    // Writes the configuration to the file, indented.
    bool serializeXMLToFile(const CAuthenticationConfig& config, const std::wstring& path) override;

    // The document to or from a stream; reading from a stream has the
    // results of reading a file that exists.
    static bool serializeXMLToStream(const CAuthenticationConfig& config, std::ostream& out);
    static bool serializeXMLFromStream(std::istream& in, CAuthenticationConfig& config);
    // The document as text (indented) and back.
    static bool serializeXMLToString(const CAuthenticationConfig& config, std::wstring& text);
    static bool serializeXMLFromString(const std::wstring& text, CAuthenticationConfig& config);
};
