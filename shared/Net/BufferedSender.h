#pragma once
// Sends a stream of byte blocks over a connected socket, gathering small
// blocks into one buffer and, for MODE Z transfers, compressing the stream
// with zlib on the way. Every socket send gives up as soon as the owning
// session's termination event is set.
//
// One sender per transfer, used by the session's thread only.

#include "shared/Common/ZlibCompress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CBaseSocket;
class IWaitInterrupt;

namespace Concurrency {
class event;
}

class CBufferedSender
{
public:
	// The socket and the event outlive the sender. ownerFlag is kept for the
	// owner and not read here. With compress, one zlib-format stream is
	// produced at the given level (0..9, -1 for zlib's default).
	CBufferedSender(CBaseSocket& socket, Concurrency::event& abort, bool ownerFlag, bool compress,
		std::int32_t level, std::size_t capacity);
	~CBufferedSender();

	CBufferedSender(const CBufferedSender&) = delete;
	CBufferedSender& operator=(const CBufferedSender&) = delete;

	// Sends or buffers one block. With flush, everything pending and the
	// block go out now and a compressed stream is finished.
	bool send(const void* data, std::size_t length, bool flush);
	// Sends the pending bytes.
	bool flush();
	// Sends one block at once, past the buffer and the compressor.
	bool sendDirect(const void* data, std::size_t length);

	// A second thing every send watches (a session's control connection);
	// not owned, and it outlives the sender. None by default.
	void setInterrupt(IWaitInterrupt* interrupt) { m_interrupt = interrupt; }

	// Bytes handed to the socket so far.
	std::uint64_t getTotal() const { return m_total; }
	bool getOwnerFlag() const { return m_ownerFlag; }

private:
	// Deflates the block into m_output; on success `out`/`outLength` name the
	// compressed bytes.
	bool compressBlock(const unsigned char* data, std::size_t length, bool flush, const unsigned char*& out,
		std::size_t& outLength);
	// Sends the pending bytes (pending := 0 first); true when there were none.
	bool sendPending();
	// One whole block to the socket; adds it to the total on success.
	bool sendBlock(const unsigned char* data, std::size_t length);

	CBaseSocket& m_socket;
	std::vector<unsigned char> m_buffer; // sized to the capacity at first use
	std::size_t m_capacity;
	std::size_t m_pending = 0;
	bool m_ownerFlag;
	std::unique_ptr<CZlibCompress> m_compressor; // present only when compressing
	bool m_compress;
	std::vector<unsigned char> m_output;
	std::size_t m_outputCapacity = 0;
	std::uint64_t m_total = 0;
	Concurrency::event& m_abort;
	IWaitInterrupt* m_interrupt = nullptr;
};
