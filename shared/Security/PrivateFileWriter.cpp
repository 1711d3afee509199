#include "shared/Security/PrivateFileWriter.h"

#include "platform/LastError.h"
#include "shared/File/PosixFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr const char* kTempSuffix = ".tmpXXXXXX";

} // namespace

CPrivateFileWriter::CPrivateFileWriter(std::string targetPath) : m_targetPath(std::move(targetPath)) {}

CPrivateFileWriter::~CPrivateFileWriter() { discard(); }

bool CPrivateFileWriter::open()
{
    discard();
    if (m_targetPath.empty()) {
        platform::setLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string pattern = m_targetPath + kTempSuffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file with mode 0600; fchmod makes sure of it
    // whatever the process's umask or the file system's defaults.
    m_fd.reset(::mkstemp(name.data()));
    if (!m_fd) {
        platform::setLastErrorFromErrno();
        return false;
    }
    m_tempPath = name.data();
    if (::fchmod(m_fd.get(), kOwnerOnly) != 0) {
        platform::setLastErrorFromErrno();
        discard();
        return false;
    }
    m_bio.reset(BIO_new_fd(m_fd.get(), BIO_NOCLOSE));
    if (!m_bio) {
        platform::setLastError(ERROR_NOT_ENOUGH_MEMORY);
        discard();
        return false;
    }
    return true;
}

bool CPrivateFileWriter::commit()
{
    if (!m_bio || !m_fd) {
        return false;
    }
    const bool flushed = BIO_flush(m_bio.get()) == 1;
    m_bio.reset();
    const bool synced = flushed && filepath::retryOnInterrupt([&] { return ::fsync(m_fd.get()); }) == 0;
    const bool closed = ::close(m_fd.release()) == 0;
    if (!synced || !closed || std::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0) {
        platform::setLastErrorFromErrno();
        discard();
        return false;
    }
    m_tempPath.clear();
    filepath::syncParentFolder(m_targetPath);
    return true;
}

void CPrivateFileWriter::discard()
{
    m_bio.reset();
    m_fd.reset();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
