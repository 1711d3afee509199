#pragma once

// A running listener for handler tests: a fake server (real IP rules and a
// real connection manager), the listener thread with its reactor, and an
// acceptor on 127.0.0.1 with a port of the system's choosing.

#include "Server/ListenerThread.h"
#include "shared/Net/Acceptor.h"
#include "shared/Net/ServiceHandler.h"

#include "platform/Network.h"
#include "tests/shared/Net/FakeNetServices.h"
#include "tests/shared/Net/LoopbackPair.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace listenerrig {

class Rig
{
public:
	Rig() {
		platform::startNetworking();
		EXPECT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
		EXPECT_TRUE(thread.Resume());
		EXPECT_TRUE(thread.waitForStart(5000));
	}
	~Rig() { stop(); }

	// Starts a listener for the handler; its port.
	unsigned listen(const std::shared_ptr<CServiceHandler>& handler, unsigned id) {
		auto acceptor = std::make_shared<CAcceptor>(handler, id);
		EXPECT_TRUE(acceptor->Create(CConnectionEndpoint(L"127.0.0.1", 0)));
		EXPECT_TRUE(thread.getReactor().registerSocket(acceptor));
		acceptors.push_back(acceptor);
		wchar_t text[64];
		unsigned port = 0;
		EXPECT_TRUE(acceptor->getLocalAddress(text, std::size(text), port));
		return port;
	}

	// The server's stop order: the listener thread, the listeners, then
	// every session.
	void stop() {
		thread.stop();
		thread.WaitForExit(10000);
		for (const auto& acceptor : acceptors) {
			thread.getReactor().unregisterSocket(acceptor);
			acceptor->Close();
		}
		acceptors.clear();
		services.manager.gracefulShutdown();
	}

	fakenet::FakeNetServices services;
	CListenerThread thread;
	std::vector<std::shared_ptr<CAcceptor>> acceptors;
};

} // namespace listenerrig
