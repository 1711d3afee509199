// The file transfers of the data connection: downloads through the buffered
// sender (MODE Z deflates) or straight from the kernel with sendfile(2), and
// uploads written into the target file (MODE Z inflates). Each transfer
// reports its start, its progress (at most every two seconds, which also
// keeps the session from its idle time-out) and its end to the account
// policy, and stops when the session's termination event is set.

#include "Server/Ftp/DataConnection.h"

#include "Server/BaseSocketException.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/QuillmarAccountPolicy.h"
#include "Server/QuillmarException.h"
#include "platform/LastError.h"
#include "platform/UniqueFd.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Utility.h"
#include "shared/Common/ZlibUnCompress.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileHandle.h"
#include "shared/File/FileWrapper.h"
#include "shared/Net/BufferedSender.h"
#include "shared/Net/ClientServices.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/SocketError.h"
#include "shared/Net/TransferredFileMeta.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/ssl.h>

#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/sendfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes the buffered sender gathers before it sends.
constexpr std::size_t kCoalescingBufferSize = 2048;
// Progress goes to the server at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(2000);
// sendfile(2) hands at most this many bytes to the kernel per chunk.
constexpr std::uint64_t kTransmitChunk = 262144;
// One wait for the data socket to take more bytes; the termination event is
// looked at between waits.
constexpr int kWritableSliceMs = 500;
// A kernel send that makes no headway for this long has stalled (the same
// limit as the data socket's own send time-out).
constexpr auto kStallLimit = std::chrono::seconds(90);
// The MODE Z inflate buffer holds this many receive buffers.
constexpr std::size_t kInflateBufferFactor = 4;

// Texts of the failures a transfer raises.
constexpr wchar_t kNoMoreBytes[] = L"No more bytes available from file - Ending transfer";
constexpr wchar_t kAdministratorTerminated[] = L"The administrator terminated the connection";
constexpr wchar_t kTransmitFailed[] = L"TransmitFile failed";
constexpr wchar_t kDownloadCanceled[] = L"File Transfer canceled";
constexpr wchar_t kUploadCanceled[] = L"File transfer canceled";
constexpr wchar_t kQuotaExceeded[] = L"Maximum upload file size quota exceeded for user";
constexpr wchar_t kInflateUnavailable[] = L"Unable to start decompression of the upload";

log4cxx::LoggerPtr ftpLogger()
{
	return log4cxx::XLogger::getLogger(L"server.user.ftp");
}

// The system's text of the calling thread's last error.
std::wstring lastErrorText()
{
	return getErrorText(platform::getLastError());
}

// Logs the failure that ended a transfer, by the kind of exception.
void logTransferFailure(std::exception_ptr failure)
{
	try {
		std::rethrow_exception(failure);
	} catch (const CFileWrapperException& e) {
		XLOG_ERROR(ftpLogger(), L"File Exception: " << convert::Utf8ToWide(e.what()));
	} catch (const CBaseSocketException& e) {
		XLOG_ERROR(ftpLogger(), L"Socket Exception: " << e.getMessage());
	} catch (const CQuillmarException& e) {
		XLOG_ERROR(ftpLogger(),
			L"Exception: " << (e.getCode() != 0 ? getErrorText(static_cast<DWORD>(e.getCode())) : e.getMessage()));
	} catch (const std::exception& e) {
		// Anything else (out of memory) ends this transfer, not the server.
		XLOG_ERROR(ftpLogger(), L"Exception: " << convert::Utf8ToWide(e.what()));
	}
}

// The pace of progress reports: due when more than two seconds passed since
// the last one; the first block of a transfer is always due.
class ProgressClock
{
public:
	bool due() const { return Clock::now() - m_last > kProgressInterval; }
	void reported() { m_last = Clock::now(); }

private:
	Clock::time_point m_last = Clock::now() - kProgressInterval;
};

// Reports one progress step of the session's transfer and refreshes the
// session's last-activity time.
void reportProgress(CFtpUser& owner, IClientServices* services, std::int32_t connectionId, std::uint64_t position)
{
	owner.setLastActivity(CUserConnection::now());
	if (services != nullptr)
		services->updateTransferProgress(connectionId, position);
}

// Puts the data socket into non-blocking mode for the life of the object,
// so that a send never blocks past a termination request.
class NonBlockingScope
{
public:
	explicit NonBlockingScope(CBlockingSocket& socket) : m_socket(socket) { m_socket.setBlocking(false); }
	~NonBlockingScope() { m_socket.setBlocking(true); }
	NonBlockingScope(const NonBlockingScope&) = delete;
	NonBlockingScope& operator=(const NonBlockingScope&) = delete;

private:
	CBlockingSocket& m_socket;
};

// Holds SIGPIPE blocked on this thread while sendfile(2) writes to a socket
// the peer may have closed (sendfile has no MSG_NOSIGNAL); a SIGPIPE raised
// meanwhile is taken off the thread before the old mask returns.
class SigpipeBlock
{
public:
	SigpipeBlock()
	{
		sigset_t pipe;
		sigemptyset(&pipe);
		sigaddset(&pipe, SIGPIPE);
		m_active = ::pthread_sigmask(SIG_BLOCK, &pipe, &m_previous) == 0;
	}
	~SigpipeBlock()
	{
		if (!m_active)
			return;
		sigset_t pipe;
		sigemptyset(&pipe);
		sigaddset(&pipe, SIGPIPE);
		const timespec none{0, 0};
		while (::sigtimedwait(&pipe, nullptr, &none) > 0) {
		}
		::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
	}
	SigpipeBlock(const SigpipeBlock&) = delete;
	SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
	sigset_t m_previous{};
	bool m_active = false;
};

[[noreturn]] void throwTransmitFailed(int error)
{
	throw CQuillmarException(kTransmitFailed, static_cast<std::int32_t>(platform::win32FromErrno(error)));
}

// Sends `count` bytes of the file from `position` to the non-blocking socket
// from the kernel, waiting in slices for the socket to take more; a
// termination request ends a wait.
void transmitChunk(int socket, int file, std::uint64_t position, std::uint64_t count, Concurrency::event& terminate)
{
	off_t offset = static_cast<off_t>(position);
	auto lastHeadway = Clock::now();
	while (count > 0) {
		const ssize_t sent = ::sendfile(socket, file, &offset, static_cast<std::size_t>(count));
		if (sent > 0) {
			count -= static_cast<std::uint64_t>(sent);
			lastHeadway = Clock::now();
			continue;
		}
		if (sent == 0) // the file ended before its size: it shrank
			throw CQuillmarException(kNoMoreBytes, 0);
		if (errno == EINTR)
			continue;
		if (errno != EAGAIN && errno != EWOULDBLOCK)
			throwTransmitFailed(errno);
		pollfd entry{socket, POLLOUT, 0};
		const int ready = ::poll(&entry, 1, kWritableSliceMs);
		if (ready < 0 && errno != EINTR)
			throwTransmitFailed(errno);
		if (ready == 0) {
			if (terminate.wait(0) == 0)
				throw CQuillmarException(kDownloadCanceled, 0);
			if (Clock::now() - lastHeadway > kStallLimit)
				throwTransmitFailed(ETIMEDOUT);
		}
	}
}

// The record of a finished transfer as the account policy receives it.
CTransferredFileMeta transferRecord(bool download, const std::wstring& realPath, const std::wstring& virtualPath,
	bool success, std::uint64_t offset, std::uint64_t fileSize, std::uint64_t transferred, bool compressed,
	std::uint64_t wireBytes)
{
	CTransferRange range;
	range.startOffset = offset;
	range.fileSize = fileSize;
	range.bytesTransferred = transferred;
	range.further = compressed;
	range.value = static_cast<std::int64_t>(std::min<std::uint64_t>(wireBytes, std::numeric_limits<std::int64_t>::max()));
	return CTransferredFileMeta(download ? CTransferredFileMeta::kSentToClient : CTransferredFileMeta::kReceivedFromClient,
		0, realPath, virtualPath, success, range);
}

// Logs a file that could not be opened, with the system's text.
void logOpenFailure(const CRootedPath& path, int error)
{
	platform::setLastError(platform::win32FromErrno(error));
	XLOG_ERROR(ftpLogger(), L"Unable to open file '" << path.realPath() << L"' : " << lastErrorText());
}

// Opens a file to download: reading, existing only, beneath its root.
bool openForDownload(CFileWrapper& file, const CRootedPath& path)
{
	platform::UniqueFd opened;
	if (const int error = path.openForReading(opened)) {
		logOpenFailure(path, error);
		return false;
	}
	file.attach(FileHandle(opened.release()), path.realPath());
	return true;
}

// Opens the target of an upload for reading and writing, kept when it exists
// and created when not; the caller cuts it at the start offset. Unless
// other readers are allowed, the file also gets an exclusive advisory lock,
// so that a second upload into it (or a program that honours such locks) is
// refused while this one runs. The lock comes before any byte of the file
// is changed.
bool openForUpload(CFileWrapper& file, const CRootedPath& path, bool exclusive)
{
	platform::UniqueFd opened;
	if (const int error = path.openForWriting(CRootedPath::WriteDisposition::openOrCreate, opened)) {
		logOpenFailure(path, error);
		return false;
	}
	file.attach(FileHandle(opened.release()), path.realPath());
	if (exclusive && ::flock(file.getHandle(), LOCK_EX | LOCK_NB) != 0) {
		const int error = errno;
		platform::setLastError(error == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : platform::win32FromErrno(error));
		XLOG_ERROR(ftpLogger(), L"Unable to open file '" << path.realPath() << L"' : " << lastErrorText());
		file.close();
		return false;
	}
	return true;
}

// Closes a transferred file, logging a failure with the given text.
void closeTransferredFile(CFileWrapper& file, const wchar_t* what, const std::wstring& realPath)
{
	if (!file.close()) {
		platform::setLastErrorFromErrno();
		XLOG_ERROR(ftpLogger(), what << realPath << L"' : " << lastErrorText());
	}
}

} // namespace

int CDataConnection::SendFile(const CRootedPath& path, const std::wstring& virtualPath,
	std::uint64_t restartOffset)
{
	const std::wstring realPath = path.realPath();
	const bool compress = m_owner.getTransferMode() == CFtpUser::kModeZ;
	std::vector<char> buffer(std::max<std::uint32_t>(m_owner.getSendBufferSize(), 1), 0);
	CBufferedSender sender(*this, m_owner.getTerminateEvent(), false, compress, m_owner.getModeZLevel(),
		kCoalescingBufferSize);

	CFileWrapper file;
	if (!openForDownload(file, path))
		return 0;

	IClientServices* services = m_owner.getServices();
	CConnectionMeta session;
	std::uint64_t size = 0;
	std::uint64_t sent = 0;
	bool success = false;
	// Sends wait for the socket in slices, so a peer that stops reading
	// holds the transfer only until the session is told to end.
	NonBlockingScope nonBlocking(*this);
	try {
		size = static_cast<std::uint64_t>(file.getLength());
		session = m_owner.getMeta();
		if (services != nullptr)
			services->newTransfer(session, realPath, virtualPath, size, restartOffset, true,
				m_owner.hasFlag(FtpFlag::dataProtected) ? 1 : 0);
		if (!file.seekTo(static_cast<std::int64_t>(restartOffset)))
			throw CFileWrapperException(platform::setLastErrorFromErrno());

		// An offset past the end wraps to a count the file cannot fill: the
		// read that comes up empty ends the transfer as a failure.
		const std::uint64_t total = size - restartOffset;
		ProgressClock progress;
		while (sent < total) {
			const auto want = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), total - sent));
			const DWORD got = file.read(buffer.data(), want);
			if (got == 0)
				throw CQuillmarException(kNoMoreBytes, 0);
			if (!sender.send(buffer.data(), got, false)) {
				const int error = errno;
				if (m_owner.isTerminating())
					throw CQuillmarException(kAdministratorTerminated, 0);
				throw CBaseSocketException(error);
			}
			sent += got;
			if (progress.due()) {
				reportProgress(m_owner, services, static_cast<std::int32_t>(session.getConnectionId()),
					restartOffset + sent);
				progress.reported();
			}
		}
		if (sender.flush())
			success = true;
		else
			XLOG_ERROR(ftpLogger(), L"Unable to flush file '" << realPath << L"'");
	} catch (...) {
		logTransferFailure(std::current_exception());
		success = false;
	}

	closeTransferredFile(file, L"Unable to close sent file '", realPath);
	if (services != nullptr)
		services->fileTransferEnded(session, transferRecord(true, realPath, virtualPath, success, restartOffset, size,
												 sent, compress, sender.getTotal()));
	return success ? 1 : 0;
}

int CDataConnection::SendFileEx(const CRootedPath& path, const std::wstring& virtualPath,
	std::uint64_t restartOffset)
{
	// The kernel sends the file's bytes as they are: a protected or
	// compressed channel must go through the buffered sender.
	if (isSecured() || m_owner.getTransferMode() == CFtpUser::kModeZ)
		return SendFile(path, virtualPath, restartOffset);

	const std::wstring realPath = path.realPath();
	CFileWrapper file;
	if (!openForDownload(file, path))
		return 0;

	IClientServices* services = m_owner.getServices();
	CConnectionMeta session;
	std::uint64_t size = 0;
	std::uint64_t sent = 0;
	bool success = false;
	try {
		if (!file.seekTo(static_cast<std::int64_t>(restartOffset)))
			throw CFileWrapperException(platform::setLastErrorFromErrno());
		size = static_cast<std::uint64_t>(file.getLength());
		session = m_owner.getMeta();
		if (services != nullptr)
			services->newTransfer(session, realPath, virtualPath, size, restartOffset, true,
				m_owner.hasFlag(FtpFlag::dataProtected) ? 1 : 0);
		m_owner.setLastActivity(CUserConnection::now());
		if (restartOffset > size)
			throw CQuillmarException(kNoMoreBytes, 0);

		const std::uint64_t total = size - restartOffset;
		NonBlockingScope nonBlocking(*this);
		SigpipeBlock noSigpipe;
		ProgressClock progress;
		while (sent < total) {
			const std::uint64_t chunk = std::min(kTransmitChunk, total - sent);
			transmitChunk(getHandle(), file.getHandle(), restartOffset + sent, chunk, m_owner.getTerminateEvent());
			sent += chunk;
			if (progress.due()) {
				reportProgress(m_owner, services, static_cast<std::int32_t>(session.getConnectionId()),
					restartOffset + sent);
				progress.reported();
				if (m_owner.isTerminating())
					throw CQuillmarException(kDownloadCanceled, 0);
			}
		}
		success = true;
	} catch (...) {
		logTransferFailure(std::current_exception());
		success = false;
	}

	closeTransferredFile(file, L"Unable to close sent file '", realPath);
	if (services != nullptr)
		services->fileTransferEnded(
			session, transferRecord(true, realPath, virtualPath, success, restartOffset, size, sent, false, 0));
	return success ? 1 : 0;
}

bool CDataConnection::StoreFile(const CRootedPath& path, const std::wstring& virtualPath,
	std::uint64_t restartOffset)
{
	const std::wstring realPath = path.realPath();
	const bool compressed = m_owner.getTransferMode() == CFtpUser::kModeZ;
	const std::size_t receiveSize = std::max<std::uint32_t>(m_owner.getReceiveBufferSize(), 1);
	std::vector<char> buffer(receiveSize, 0);

	CFileWrapper file;
	if (!openForUpload(file, path, !m_owner.hasFlag(FtpFlag::noExclusiveWriteLock)))
		return false;

	IClientServices* services = m_owner.getServices();
	const CConnectionMeta session = m_owner.getMeta();
	if (services != nullptr)
		services->newTransfer(session, realPath, virtualPath, restartOffset, restartOffset, false,
			m_owner.hasFlag(FtpFlag::dataProtected) ? 1 : 0);

	const std::uint64_t maxUpload = m_owner.getMaxUploadSize();
	std::uint64_t written = 0;
	std::uint64_t wireBytes = 0;
	std::uint64_t finalSize = 0;
	bool success = false;
	try {
		// Whatever lay beyond the start offset goes; a shorter file grows to
		// it. At offset 0 this empties an existing file.
		file.truncateAt(static_cast<std::int64_t>(restartOffset));

		// Every byte of the upload passes here: nothing of a block that would
		// go past the user's limit is written.
		const auto writeBlock = [&](const void* data, std::size_t count) {
			if (count == 0)
				return;
			if (maxUpload != 0 && restartOffset + written + count > maxUpload)
				throw CQuillmarException(kQuotaExceeded, 0);
			file.write(data, count);
			written += count;
		};

		CZlibUnCompress inflater(compressed ? kInflateBufferFactor * receiveSize : 0);
		if (compressed && !inflater.init(kZlibModeZlib))
			throw CQuillmarException(kInflateUnavailable, 0);
		// An upload that sends nothing is a complete (empty) stream.
		int inflateStatus = Z_STREAM_END;
		const CZlibUnCompress::OutputCallback inflated = [&](const unsigned char* bytes, std::size_t count) {
			writeBlock(bytes, count);
		};

		setBlocking(true);
		ProgressClock progress;
		int received = 0;
		int receiveError = 0;
		for (;;) {
			received = Receive(buffer.data(), buffer.size());
			receiveError = errno;
			if (received > 0) {
				if (compressed) {
					wireBytes += static_cast<std::uint64_t>(received);
					inflateStatus = inflater.uncompress(reinterpret_cast<const unsigned char*>(buffer.data()),
						static_cast<std::uint32_t>(received), inflated);
				} else {
					writeBlock(buffer.data(), static_cast<std::size_t>(received));
				}
			}
			if (progress.due()) {
				reportProgress(m_owner, services, static_cast<std::int32_t>(session.getConnectionId()),
					restartOffset + written);
				progress.reported();
				if (m_owner.isTerminating())
					throw CQuillmarException(kUploadCanceled, 0);
			}
			if (received <= 0)
				break;
		}

		success = received == 0 && (!compressed || inflateStatus == Z_STREAM_END);
		if (!success) {
			if (!isSecured() && received == -1)
				XLOG_ERROR(ftpLogger(), L"The data connection did not close cleanly: " << socketErrorText(receiveError));
			else if (isSecured() && received < 0)
				XLOG_ERROR(ftpLogger(), L"The SSL data connection did not close cleanly: "
											<< CSSLUtils::getSSLErrorString(SSL_get_error(getSSL(), received)));
		}
		finalSize = static_cast<std::uint64_t>(file.getLength());
	} catch (...) {
		logTransferFailure(std::current_exception());
		success = false;
		finalSize = 0;
	}

	closeTransferredFile(file, L"Unable to close uploaded file '", realPath);
	if (services != nullptr)
		services->fileTransferEnded(session, transferRecord(false, realPath, virtualPath, success, restartOffset,
												 finalSize, written, compressed, compressed ? wireBytes : 0));
	return success;
}
