#pragma once
// The data connection of one FTP session: the socket that carries a file or
// a directory listing between the server and the client, and the passive
// listening socket that waits for it. The session owns both objects and
// opens the connection for each transfer (CFtpUser::PrepareDataConnection);
// the operations below then move the bytes, and the command handler shuts
// the connection down and closes it after its final reply.
//
// A renegotiation or other suspicious act of the peer on the data channel
// is judged like the same act on the control channel: it is forwarded to
// the owning session.
//
// Everything here runs on the owning session's thread.

#include "ServerAPI/RootedPath.h"
#include "ServerAPI/VirtualDirectory.h"
#include "shared/Net/BlockingSocket.h"

#include <cstdint>
#include <string>
#include <utility>

class CFileInfo;
class CFtpUser;
class IDirectoryFormatter;

class CDataConnection : public CBlockingSocket
{
public:
	explicit CDataConnection(CFtpUser& owner);
	~CDataConnection() override;

	CDataConnection(const CDataConnection&) = delete;
	CDataConnection& operator=(const CDataConnection&) = delete;

	CFtpUser& getOwner() const { return m_owner; }

	// Forwards a protocol violation of the peer to the owning session.
	std::pair<bool, bool> reportViolation(const std::wstring& reason) override;

	// The TLS objects of the data connection carry the owning session's
	// binding token, so only the control connection's TLS session resumes.
	void prepareTlsObject(SSL* ssl) override;

	// Connects the socket made by CreateSocket to a numeric address, waiting
	// in slices that the termination event cuts short and at most the wait
	// limit. 1 or 0; on failure the socket is closed and errno tells why
	// (ECANCELED when terminate was set).
	int ConnectUntil(const std::wstring& address, unsigned port, Concurrency::event& terminate);

	// ---- file transfers: the file beneath its root, the virtual path the
	// user sees and the offset to start at. They send no replies; the caller
	// answers 226 on success and 426 on failure.

	// Sends the file from the offset through the buffered sender (MODE Z
	// compresses). 1 when the whole file went through, else 0.
	int SendFile(const CRootedPath& file, const std::wstring& virtualPath, std::uint64_t restartOffset);
	// The same through the kernel's file-sending call (plain channel, no
	// compression). 1 or 0.
	int SendFileEx(const CRootedPath& file, const std::wstring& virtualPath, std::uint64_t restartOffset);
	// Receives the upload into the file from the offset (MODE Z inflates);
	// true when the client closed the connection in order and the data was
	// complete.
	bool StoreFile(const CRootedPath& file, const std::wstring& virtualPath, std::uint64_t restartOffset);

	// ---- directory listings (LIST, NLST, MLSD). 1 when the listing was
	// sent, else 0; the caller answers 226 or 550.

	// Resolves the argument (list options and path) in the user's virtual
	// file system and sends the listing of the given type.
	int SendVirtualDirectory(const std::wstring& arguments, std::int32_t listType);
	// Lists a directory beneath its root with its permission mask (or the
	// one file the path names, or the entries a wildcard in its last
	// component matches). 0 for a path that leads out of its root.
	int SendDirectory(const CRootedPath& path, std::uint32_t permissions, std::uint32_t options,
		IDirectoryFormatter& formatter);
	// Lists the virtual root: the user's virtual directories.
	int SendVirtualDirectories(const VirtualDirectoryList& directories,
		std::uint32_t options, IDirectoryFormatter& formatter);

private:
	CFtpUser& m_owner; // the session that owns this object
};
