#pragma once
// The reader and writer of the authentication file ("authentication_5.0.xml"
// in the data folder) as the authentication service uses them. Both report
// their own failures in the log.

#include <string>

class CAuthenticationConfig;

class IAuthenticationFileSerializer {
public:
    virtual ~IAuthenticationFileSerializer() = default;
    // Fills sources from the file; false when the file is missing, unreadable
    // or holds no source.
    virtual bool serializeXMLFromFile(const std::wstring& path, CAuthenticationConfig& sources) = 0;
    // Writes sources to the file; false when it could not be written.
    virtual bool serializeXMLToFile(const CAuthenticationConfig& sources, const std::wstring& path) = 0;
};
