#include "shared/Net/Reactor.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/Acceptor.h"
#include "shared/Net/ServiceHandler.h"
#include "shared/Net/SocketError.h"

#include "platform/Concurrency.h"
#include "platform/UniqueFd.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The network events of one dispatch, each with its own error code.
enum NetworkEvent : unsigned
{
	kRead = 1,
	kWrite = 2,
	kOob = 4,
	kAccept = 8,
	kConnect = 16,
	kClose = 32,
};

struct NetworkEvents
{
	unsigned bits = 0;
	int error = 0;
};

constexpr std::uint64_t kStopToken = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kWakeToken = kStopToken - 1;
constexpr std::size_t kInitialBuckets = 8;

// The process-wide registry of socket objects.
struct Registry
{
	Registry()
	{
		entries.max_load_factor(1.0f);
		entries.rehash(kInitialBuckets);
	}
	~Registry()
	{
		if (wake >= 0)
			::close(wake);
	}

	// Starts a new pass of the running loops at once, so a change of the
	// wait list does not wait for the end of the current wait.
	void wakeLoops() const
	{
		const std::uint64_t one = 1;
		const ssize_t written = ::write(wake, &one, sizeof one);
		(void)written;
	}
	void drainWake() const
	{
		std::uint64_t value = 0;
		const ssize_t read = ::read(wake, &value, sizeof value);
		(void)read;
	}

	std::mutex mutex; // guards entries, waitList and nextToken
	std::unordered_map<std::uint64_t, std::shared_ptr<CWinsockBase>> entries;
	std::vector<std::uint64_t> waitList; // tokens waited on, in registration order
	std::uint64_t nextToken = 1;
	const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // readable after a change

	// The token of the object, 0 when it is not registered. Caller holds mutex.
	std::uint64_t find(const CWinsockBase* object) const
	{
		for (const auto& [token, entry] : entries)
			if (entry.get() == object)
				return token;
		return 0;
	}
};

Registry& registry()
{
	static Registry instance;
	return instance;
}

bool waitsOn(const CWinsockBase& object)
{
	const auto* acceptor = dynamic_cast<const CAcceptor*>(&object);
	return acceptor == nullptr || acceptor->getWaitFlag();
}

// The open tasks of one loop that have not finished yet.
struct PendingOpens
{
	std::mutex mutex; // guards running
	std::condition_variable finishedOne;
	std::size_t running = 0;

	void started()
	{
		std::lock_guard lock(mutex);
		++running;
	}
	void finished()
	{
		{
			std::lock_guard lock(mutex);
			--running;
		}
		finishedOne.notify_all();
	}
	void waitForAll()
	{
		std::unique_lock lock(mutex);
		finishedOne.wait(lock, [this] { return running == 0; });
	}
};

// What the readiness of a socket means in the terms of its event handlers.
NetworkEvents translate(SOCKET socket, std::uint32_t ready)
{
	NetworkEvents result;
	if ((ready & EPOLLERR) != 0) {
		socklen_t length = sizeof result.error;
		::getsockopt(socket, SOL_SOCKET, SO_ERROR, &result.error, &length);
	}
	int listening = 0;
	socklen_t length = sizeof listening;
	::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
	if (listening != 0) {
		if ((ready & EPOLLIN) != 0)
			result.bits |= kAccept;
	} else {
		if ((ready & EPOLLIN) != 0)
			result.bits |= kRead;
		if ((ready & EPOLLPRI) != 0)
			result.bits |= kOob;
	}
	if ((ready & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) != 0)
		result.bits |= kClose;
	return result;
}

// Keeps the epoll set equal to the pass's copy of the wait list.
void synchronise(int epoll, std::map<std::uint64_t, SOCKET>& watched,
	const std::vector<std::pair<std::uint64_t, SOCKET>>& copy)
{
	for (auto it = watched.begin(); it != watched.end();) {
		const std::pair<std::uint64_t, SOCKET> current(it->first, it->second);
		const auto same = std::find(copy.begin(), copy.end(), current);
		if (same == copy.end()) {
			// A socket closed meanwhile has left the set by itself.
			::epoll_ctl(epoll, EPOLL_CTL_DEL, it->second, nullptr);
			it = watched.erase(it);
		} else {
			++it;
		}
	}
	for (const auto& [token, socket] : copy) {
		if (watched.count(token) != 0 || socket == INVALID_SOCKET)
			continue;
		epoll_event interest{};
		interest.events = EPOLLIN | EPOLLPRI | EPOLLRDHUP;
		interest.data.u64 = token;
		if (::epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &interest) == 0)
			watched.emplace(token, socket);
	}
}

void logWaitFailure(int error)
{
	XLOG_FATAL(loggers::server(), L"Failure in reactor event loop: " << socketErrorText(error));
}

} // namespace

CReactorEvent::CReactorEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CReactorEvent::~CReactorEvent()
{
	if (m_fd >= 0)
		::close(m_fd);
}

void CReactorEvent::set()
{
	const std::uint64_t one = 1;
	// A full counter (never reached) still leaves the event readable.
	const ssize_t written = ::write(m_fd, &one, sizeof one);
	(void)written;
}

void CReactorEvent::reset()
{
	std::uint64_t value = 0;
	const ssize_t read = ::read(m_fd, &value, sizeof value);
	(void)read;
}

bool CReactorEvent::isSet() const
{
	pollfd entry{m_fd, POLLIN, 0};
	return ::poll(&entry, 1, 0) > 0;
}

bool CReactor::registerSocket(const std::shared_ptr<CWinsockBase>& socket)
{
	if (!socket)
		return false;
	Registry& state = registry();
	{
		std::lock_guard lock(state.mutex);
		const std::uint64_t existing = state.find(socket.get());
		if (existing != 0) {
			// Re-armed under a fresh token, in the same place of the wait
			// list: a loop that watches the old one drops it and watches the
			// socket anew, even when it was re-created on the same descriptor.
			const std::uint64_t token = state.nextToken++;
			std::replace(state.waitList.begin(), state.waitList.end(), existing, token);
			state.entries.erase(existing);
			state.entries.emplace(token, socket);
		} else {
			const bool waited = waitsOn(*socket);
			if (waited && state.waitList.size() + 1 >= kMaxWaitHandles) {
				XLOG_ERROR(loggers::server(),
					L"You cannot have more than " << (kMaxWaitHandles - 1) << L" active listeners at a time");
				return false;
			}
			const std::uint64_t token = state.nextToken++;
			if (waited)
				state.waitList.push_back(token);
			state.entries.emplace(token, socket);
		}
	}
	state.wakeLoops();
	// The socket must be one the wait can include; the entry stays either way.
	return socket->getHandle() != INVALID_SOCKET && ::fcntl(socket->getHandle(), F_GETFD) != -1;
}

void CReactor::unregisterSocket(const std::shared_ptr<CWinsockBase>& socket)
{
	if (!socket)
		return;
	Registry& state = registry();
	std::shared_ptr<CWinsockBase> removed; // released after the lock
	std::lock_guard lock(state.mutex);
	const std::uint64_t token = state.find(socket.get());
	if (token == 0)
		return;
	const auto waited = std::find(state.waitList.begin(), state.waitList.end(), token);
	if (waited != state.waitList.end())
		state.waitList.erase(waited);
	const auto entry = state.entries.find(token);
	removed = std::move(entry->second);
	state.entries.erase(entry);
	state.wakeLoops();
}

void CReactor::reserveWaitList(std::size_t handles)
{
	Registry& state = registry();
	std::lock_guard lock(state.mutex);
	if (state.waitList.capacity() < handles)
		state.waitList.reserve(handles);
}

std::size_t CReactor::waitListCapacity()
{
	Registry& state = registry();
	std::lock_guard lock(state.mutex);
	return state.waitList.capacity();
}

std::size_t CReactor::registeredCount()
{
	Registry& state = registry();
	std::lock_guard lock(state.mutex);
	return state.entries.size();
}

std::size_t CReactor::waitedCount()
{
	Registry& state = registry();
	std::lock_guard lock(state.mutex);
	return state.waitList.size();
}

bool CReactor::eventLoop(CReactorEvent& stop)
{
	const log4cxx::LoggerPtr logger = loggers::server();
	const platform::UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
	if (!epoll.valid() || !stop.valid()) {
		logWaitFailure(errno);
		return false;
	}
	epoll_event stopInterest{};
	stopInterest.events = EPOLLIN;
	stopInterest.data.u64 = kStopToken;
	if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, stop.fd(), &stopInterest) != 0) {
		logWaitFailure(errno);
		return false;
	}

	Registry& state = registry();
	epoll_event wakeInterest{};
	wakeInterest.events = EPOLLIN;
	wakeInterest.data.u64 = kWakeToken;
	if (state.wake >= 0)
		::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, state.wake, &wakeInterest);
	const auto pending = std::make_shared<PendingOpens>();
	std::map<std::uint64_t, SOCKET> watched;
	bool result = true;
	bool closed = false;
	while (!closed) {
		std::vector<std::pair<std::uint64_t, SOCKET>> copy;
		{
			std::lock_guard lock(state.mutex);
			copy.reserve(state.waitList.size());
			for (const std::uint64_t token : state.waitList)
				copy.emplace_back(token, state.entries.at(token)->getHandle());
		}
		if (copy.size() + 1 > kMaxWaitHandles) {
			XLOG_ERROR(logger, L"You cannot have more than " << (kMaxWaitHandles - 1) << L" active listeners at a time");
			logWaitFailure(EINVAL);
			result = false;
			break;
		}
		synchronise(epoll.get(), watched, copy);

		epoll_event ready[kMaxWaitHandles];
		const int count = ::epoll_wait(epoll.get(), ready, static_cast<int>(kMaxWaitHandles), kWaitMs);
		if (count < 0) {
			if (errno == EINTR)
				continue;
			logWaitFailure(errno);
			result = false;
			break;
		}
		if (count == 0)
			continue;

		// The lowest index is served: earlier listeners win ties, and the
		// stop event (last) only when no listener event is pending.
		std::size_t chosen = copy.size();
		std::uint32_t chosenEvents = 0;
		bool stopped = false;
		for (int i = 0; i < count; ++i) {
			if (ready[i].data.u64 == kStopToken)
				stopped = true;
			if (ready[i].data.u64 == kWakeToken)
				state.drainWake();
			if (ready[i].data.u64 == kStopToken || ready[i].data.u64 == kWakeToken)
				continue;
			const auto at = std::find_if(copy.begin(), copy.end(),
				[&](const auto& entry) { return entry.first == ready[i].data.u64; });
			const std::size_t index = static_cast<std::size_t>(at - copy.begin());
			if (index < chosen) {
				chosen = index;
				chosenEvents = ready[i].events;
			}
		}
		if (chosen == copy.size()) {
			if (stopped)
				break;
			continue; // only a change of the wait list
		}

		std::shared_ptr<CWinsockBase> object;
		{
			std::lock_guard lock(state.mutex);
			const auto found = state.entries.find(copy[chosen].first);
			if (found != state.entries.end())
				object = found->second;
		}
		if (!object) {
			XLOG_ERROR(logger, L"Unable to find signaled event in reactor map");
			result = false;
			continue;
		}
		result = true;
		const NetworkEvents events = translate(object->getHandle(), chosenEvents);
		if ((events.bits & kConnect) != 0)
			object->OnConnect(events.error);
		if ((events.bits & kAccept) != 0) {
			if (const auto acceptor = std::dynamic_pointer_cast<CAcceptor>(object)) {
				const SOCKET accepted = acceptor->accept(events.error);
				if (accepted != INVALID_SOCKET) {
					pending->started();
					Concurrency::thread_pool::shared().submit([acceptor, accepted, pending] {
						try {
							if (acceptor->getHandler())
								acceptor->getHandler()->open(accepted, 0);
							else
								::close(accepted);
						} catch (const std::exception& e) {
							XLOG_ERROR(loggers::server(), L"Unexpected error opening a connection: " << convert::Utf8ToWide(e.what()));
						}
						pending->finished();
					});
				}
			} else {
				object->OnAccept(events.error);
			}
		}
		if ((events.bits & kRead) != 0)
			object->OnReceive(events.error);
		if ((events.bits & kWrite) != 0)
			object->OnSend(events.error);
		if ((events.bits & kClose) != 0) {
			object->OnClose(events.error);
			closed = true;
		}
	}
	pending->waitForAll();
	return result;
}
