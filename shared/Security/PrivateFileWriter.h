#pragma once
// Writes a file that holds a secret (a private key): the bytes go to a new
// temporary file beside the target, created readable and writable by the
// owner only (0600), and replace the target by rename once they are all
// on disk. Readers never see a partly written key, the key is never
// readable by others, and a failed write leaves the previous file as it was.

#include "shared/Security/openssl_unique_ptr.h"

#include "platform/UniqueFd.h"

#include <string>

class CPrivateFileWriter {
public:
    explicit CPrivateFileWriter(std::string targetPath);
    // Removes the temporary file unless it was committed.
    ~CPrivateFileWriter();
    CPrivateFileWriter(const CPrivateFileWriter&) = delete;
    CPrivateFileWriter& operator=(const CPrivateFileWriter&) = delete;

    // Creates the temporary file; false (last error set) when it cannot.
    bool open();
    // The output to write to; null before a successful open.
    BIO* bio() const { return m_bio.get(); }
    // Flushes the output to disk and renames it over the target; false
    // when any step fails (the temporary file is then removed).
    bool commit();

private:
    void discard();

    std::string m_targetPath;
    std::string m_tempPath;
    platform::UniqueFd m_fd;
    openssl_unique_ptr<BIO> m_bio; // writes to m_fd, does not close it
};
