#include "shared/Net/BufferedSender.h"

#include "shared/Common/ZlibTools.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/BaseSocket.h"

#include "platform/Concurrency.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace {

// Room for the block's compressed form plus the few bytes a sync flush or
// the stream's end add.
constexpr std::size_t kFlushMargin = 64;

std::size_t outputBound(std::size_t length)
{
	return static_cast<std::size_t>(compressBound(static_cast<uLong>(length))) + kFlushMargin;
}

} // namespace

CBufferedSender::CBufferedSender(CBaseSocket& socket, Concurrency::event& abort, bool ownerFlag, bool compress,
	std::int32_t level, std::size_t capacity)
	: m_socket(socket), m_capacity(capacity), m_ownerFlag(ownerFlag), m_compress(compress), m_abort(abort)
{
	if (!m_compress)
		return;
	m_outputCapacity = outputBound(m_capacity);
	m_output.resize(m_outputCapacity);
	m_compressor = std::make_unique<CZlibCompress>(level);
	m_compressor->init(kZlibModeZlib);
}

CBufferedSender::~CBufferedSender() = default;

bool CBufferedSender::compressBlock(const unsigned char* data, std::size_t length, bool flush,
	const unsigned char*& out, std::size_t& outLength)
{
	const std::size_t bound = outputBound(length);
	if (bound > m_outputCapacity) {
		m_outputCapacity = bound;
		m_output.resize(m_outputCapacity);
	}
	int code = Z_STREAM_ERROR;
	if (length <= std::numeric_limits<std::uint32_t>::max() && m_outputCapacity <= std::numeric_limits<std::uint32_t>::max()
		&& m_compressor && m_compressor->isInitialized()) {
		std::uint32_t produced = static_cast<std::uint32_t>(m_outputCapacity);
		code = m_compressor->compress(data, static_cast<std::uint32_t>(length), m_output.data(), produced, flush);
		outLength = produced;
	}
	if (code == Z_OK || (code == Z_STREAM_END && flush)) {
		out = m_output.data();
		return true;
	}
	XLOG_ERROR(log4cxx::XLogger::getLogger(L"server"), L"Unable to compress data before sending: " << getZlibErrorText(code));
	return false;
}

bool CBufferedSender::send(const void* data, std::size_t length, bool flush)
{
	const unsigned char* block = static_cast<const unsigned char*>(data);
	if (m_compress) {
		const unsigned char* compressed = nullptr;
		std::size_t compressedLength = 0;
		if (!compressBlock(block, length, flush, compressed, compressedLength))
			return false;
		block = compressed;
		length = compressedLength;
	}
	if (flush) {
		if (!sendPending())
			return false;
		return length == 0 || sendBlock(block, length);
	}
	if (m_pending + length < m_capacity) {
		if (m_buffer.size() != m_capacity)
			m_buffer.resize(m_capacity);
		if (length != 0)
			std::memcpy(m_buffer.data() + m_pending, block, length);
		m_pending += length;
		return true;
	}
	if (!sendPending())
		return false;
	return length == 0 || sendBlock(block, length);
}

bool CBufferedSender::flush()
{
	return sendPending();
}

bool CBufferedSender::sendDirect(const void* data, std::size_t length)
{
	return length == 0 || sendBlock(static_cast<const unsigned char*>(data), length);
}

bool CBufferedSender::sendPending()
{
	if (m_pending == 0)
		return true;
	const std::size_t count = m_pending;
	m_pending = 0;
	return sendBlock(m_buffer.data(), count);
}

bool CBufferedSender::sendBlock(const unsigned char* data, std::size_t length)
{
	if (!m_socket.waitForWritable(reinterpret_cast<const char*>(data), length, m_abort, m_interrupt))
		return false;
	m_total += length;
	return true;
}
