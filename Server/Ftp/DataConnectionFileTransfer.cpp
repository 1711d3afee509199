// The file transfers of the data connection: downloads through the buffered
// sender (MODE Z deflates) or straight from the kernel with sendfile(2), and
// uploads written into the target file in whole pages (MODE Z inflates).
// Each transfer reports its start, its progress (at most every two seconds,
// which also keeps the session from its idle time-out) and its end to the
// account policy, and stops when the session's termination event is set or
// the client sends ABOR on the control connection (the session's abort
// watch). An upload refused for the size limit leaves nothing of itself: a
// file it created goes, a file it continued is cut back to where it began.

#include "Server/Ftp/DataConnection.h"

#include "Server/BaseSocketException.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/Ftp/PagedFileWriter.h"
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

#include <openssl/err.h>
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
#include <span>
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
constexpr wchar_t kClientAborted[] = L"The client aborted the transfer";
constexpr wchar_t kRestartPastEnd[] = L"The restart offset is beyond the end of the file";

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

[[noreturn]] void throwClientAborted()
{
	throw CQuillmarException(kClientAborted, 0);
}

// Sends `count` bytes of the file from `position` to the non-blocking socket
// from the kernel, waiting in slices for the socket to take more; a
// termination request ends a wait, an ABOR the whole transfer.
void transmitChunk(int socket, int file, std::uint64_t position, std::uint64_t count, Concurrency::event& terminate,
	CFtpAbortWatch& watch)
{
	off_t offset = static_cast<off_t>(position);
	auto lastHeadway = Clock::now();
	while (count > 0) {
		if (watch.check())
			throwClientAborted();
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
		const int control = watch.wakeDescriptor();
		pollfd entries[2] = {{socket, POLLOUT, 0}, {control, POLLIN, 0}};
		const int ready = ::poll(entries, control >= 0 ? 2 : 1, kWritableSliceMs);
		if (ready < 0 && errno != EINTR)
			throwTransmitFailed(errno);
		if (control >= 0 && entries[1].revents != 0 && watch.interrupted(true))
			throwClientAborted();
		if (ready > 0 && entries[0].revents == 0)
			continue;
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
// and created when not (`created` tells which); prepareUploadStart then cuts
// an existing file where the upload begins. Unless other readers are
// allowed, the file also gets an exclusive advisory lock, so that a second
// upload into it (or a program that honours such locks) is refused while
// this one runs. The lock comes before any byte of the file is changed.
bool openForUpload(CFileWrapper& file, const CRootedPath& path, bool exclusive, bool& created)
{
	platform::UniqueFd opened;
	if (const int error = path.openForWriting(CRootedPath::WriteDisposition::openOrCreate, opened, &created)) {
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

// Places an opened upload target at the restart offset. A file the upload
// has just created is empty and is left alone: cutting a new file would
// make some file systems (ext4) write it all out when it is closed. An
// existing file is replaced from offset 0, or continued from the offset with
// whatever lay beyond it discarded. An offset past the end is refused
// before anything changes.
void prepareUploadStart(CFileWrapper& file, bool created, std::uint64_t restartOffset)
{
	const auto offset = static_cast<std::int64_t>(restartOffset);
	if (created) {
		if (offset != 0)
			throw CQuillmarException(kRestartPastEnd, 0);
		return;
	}
	const std::int64_t length = file.getLength();
	if (offset > length)
		throw CQuillmarException(kRestartPastEnd, 0);
	if (offset < length)
		file.truncateAt(offset);
	else if (!file.seekTo(offset))
		throw CFileWrapperException(platform::setLastErrorFromErrno());
}

// What stays of an upload that was refused: nothing. A file the upload
// created is removed; a file it continued is cut back to where the upload
// began, keeping the bytes it had before.
void discardRefusedUpload(CFileWrapper& file, const CRootedPath& path, bool created, std::uint64_t restartOffset)
{
	try {
		if (created) {
			if (const int error = path.removeFile())
				XLOG_ERROR(ftpLogger(), L"Unable to remove refused upload '" << path.realPath() << L"' : "
																			<< CRootedPath::errorText(error));
			return;
		}
		if (file.getLength() > static_cast<std::int64_t>(restartOffset))
			file.truncateAt(static_cast<std::int64_t>(restartOffset));
	} catch (...) {
		logTransferFailure(std::current_exception());
	}
}

// Whether a receive that gave nothing only has to wait: the socket has no
// data yet (or TLS needs more of a record). `events` is what to wait for.
bool receiveMustWait(const CBlockingSocket& socket, int received, int error, short& events)
{
	events = POLLIN;
	if (!socket.isSecured())
		return received < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR);
	const int tlsError = SSL_get_error(socket.getSSL(), received);
	if (tlsError == SSL_ERROR_WANT_WRITE)
		events = POLLOUT;
	return tlsError == SSL_ERROR_WANT_READ || tlsError == SSL_ERROR_WANT_WRITE;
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
	CFtpAbortWatch& watch = m_owner.abortWatch();
	sender.setInterrupt(&watch);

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
			if (watch.check())
				throwClientAborted();
			const auto want = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), total - sent));
			const DWORD got = file.read(buffer.data(), want);
			if (got == 0)
				throw CQuillmarException(kNoMoreBytes, 0);
			if (!sender.send(buffer.data(), got, false)) {
				const int error = errno;
				if (watch.aborted())
					throwClientAborted();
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
		else if (watch.aborted())
			throwClientAborted();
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
			transmitChunk(getHandle(), file.getHandle(), restartOffset + sent, chunk, m_owner.getTerminateEvent(),
				m_owner.abortWatch());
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
	const std::uint64_t maxUpload = m_owner.getMaxUploadSize();
	// Starting past the limit would break it even with no byte sent.
	if (maxUpload != 0 && restartOffset > maxUpload) {
		XLOG_ERROR(ftpLogger(), L"Exception: " << kQuotaExceeded);
		return false;
	}

	CFileWrapper file;
	bool created = false;
	if (!openForUpload(file, path, !m_owner.hasFlag(FtpFlag::noExclusiveWriteLock), created))
		return false;

	IClientServices* services = m_owner.getServices();
	const CConnectionMeta session = m_owner.getMeta();
	if (services != nullptr)
		services->newTransfer(session, realPath, virtualPath, restartOffset, restartOffset, false,
			m_owner.hasFlag(FtpFlag::dataProtected) ? 1 : 0);

	CFtpAbortWatch& watch = m_owner.abortWatch();
	// One receive block, in whole pages: a larger buffer falls out of the
	// processor's cache between the receive and the write.
	CPagedFileWriter writer([&file](const char* data, std::size_t count) { file.write(data, count); },
		restartOffset, receiveSize);
	std::uint64_t written = 0;
	std::uint64_t wireBytes = 0;
	std::uint64_t finalSize = 0;
	bool success = false;
	bool refused = false; // the upload broke the size limit or started past the end
	try {
		try {
			prepareUploadStart(file, created, restartOffset);
		} catch (...) {
			refused = true;
			throw;
		}

		// Every byte of the upload is counted here before it is kept: nothing
		// of a block that would go past the user's limit is written.
		const auto admit = [&](std::size_t count) {
			if (maxUpload != 0 && restartOffset + written + count > maxUpload) {
				refused = true;
				throw CQuillmarException(kQuotaExceeded, 0);
			}
			written += count;
		};

		std::vector<char> compressedBlock(compressed ? receiveSize : 0, 0);
		CZlibUnCompress inflater(compressed ? kInflateBufferFactor * receiveSize : 0);
		if (compressed && !inflater.init(kZlibModeZlib))
			throw CQuillmarException(kInflateUnavailable, 0);
		// An upload that sends nothing is a complete (empty) stream.
		int inflateStatus = Z_STREAM_END;
		const CZlibUnCompress::OutputCallback inflated = [&](const unsigned char* bytes, std::size_t count) {
			if (count == 0)
				return;
			admit(count);
			writer.append(reinterpret_cast<const char*>(bytes), count);
		};

		// Receives never block: between blocks the wait also watches the
		// control connection, so an ABOR ends the upload at once.
		NonBlockingScope nonBlocking(*this);
		ProgressClock progress;
		auto lastData = Clock::now();
		int received = 0;
		int receiveError = 0;
		for (;;) {
			if (watch.check())
				throwClientAborted();
			std::span<char> room = compressed ? std::span<char>(compressedBlock) : writer.space();
			room = room.first(std::min(room.size(), receiveSize));
			received = Receive(room.data(), room.size());
			receiveError = errno;
			short events = POLLIN;
			bool mustWait = false;
			if (received > 0) {
				lastData = Clock::now();
				if (compressed) {
					wireBytes += static_cast<std::uint64_t>(received);
					inflateStatus = inflater.uncompress(reinterpret_cast<const unsigned char*>(room.data()),
						static_cast<std::uint32_t>(received), inflated);
				} else {
					admit(static_cast<std::size_t>(received));
					writer.commit(static_cast<std::size_t>(received));
				}
			} else if ((mustWait = receiveMustWait(*this, received, receiveError, events))) {
				ERR_clear_error();
				if (Clock::now() - lastData > kStallLimit) {
					// The data socket's own time-out, as a blocking receive had it.
					received = -1;
					receiveError = ETIMEDOUT;
					break;
				}
				const WaitResult wait = waitForSocket(events, m_owner.getTerminateEvent(), &watch);
				if (wait == WaitResult::Stop) {
					if (watch.aborted())
						throwClientAborted();
					if (m_owner.isTerminating())
						throw CQuillmarException(kUploadCanceled, 0);
					receiveError = errno;
					received = -1;
					break;
				}
				// While the client pauses, what arrived goes to the file.
				if (wait == WaitResult::Again)
					writer.flush();
			}
			if (progress.due()) {
				reportProgress(m_owner, services, static_cast<std::int32_t>(session.getConnectionId()),
					restartOffset + written);
				progress.reported();
				if (m_owner.isTerminating())
					throw CQuillmarException(kUploadCanceled, 0);
			}
			if (received == 0 || (received < 0 && !mustWait))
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
		writer.flush();
		finalSize = static_cast<std::uint64_t>(file.getLength());
	} catch (...) {
		logTransferFailure(std::current_exception());
		success = false;
		finalSize = 0;
		if (refused) {
			discardRefusedUpload(file, path, created, restartOffset);
		} else {
			// The bytes that arrived stay in the file.
			try {
				writer.flush();
			} catch (...) {
				logTransferFailure(std::current_exception());
			}
		}
	}

	closeTransferredFile(file, L"Unable to close uploaded file '", realPath);
	if (services != nullptr)
		services->fileTransferEnded(session, transferRecord(false, realPath, virtualPath, success, restartOffset,
												 finalSize, written, compressed, compressed ? wireBytes : 0));
	return success;
}
