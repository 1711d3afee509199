#include "shared/Authentication/AuthenticatedSession.h"
#include "shared/Authentication/ISessionListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingListener : public ISessionListener {
public:
    bool onSessionOpen(const std::wstring&, int) override { return true; }
    unsigned onSessionClose(const std::wstring& userName) override
    {
        closed.push_back(userName);
        return 0;
    }
    std::vector<std::wstring> closed;
};

// A session that, like the native one, closes itself when destroyed.
class ClosingSession : public CAuthenticatedSession {
public:
    using CAuthenticatedSession::CAuthenticatedSession;
    ~ClosingSession() override { CAuthenticatedSession::close(); }
};

// A session that keeps the base behaviour on destruction.
class PlainSession : public CAuthenticatedSession {
public:
    using CAuthenticatedSession::CAuthenticatedSession;
};

TEST(AuthenticatedSessionTest, OpenReplacesTheListenerAndCloseTellsItOnce)
{
    RecordingListener first;
    RecordingListener second;
    PlainSession session(L"Alice");
    EXPECT_TRUE(session.impersonate());
    EXPECT_TRUE(session.revertToSelf());
    session.close(); // not open: nobody hears of it
    EXPECT_TRUE(session.open(&first));
    EXPECT_TRUE(session.open(&second));
    EXPECT_TRUE(session.isOpen());
    session.close();
    session.close();
    EXPECT_TRUE(first.closed.empty());
    EXPECT_EQ(second.closed, std::vector<std::wstring>{L"Alice"});
    EXPECT_EQ(session.getUserName(), L"Alice");
}

TEST(AuthenticatedSessionTest, ReleasingTheLastHolderClosesAnOpenSessionOnce)
{
    RecordingListener listener;
    {
        auto session = std::make_shared<ClosingSession>(L"bob");
        auto holder = session;
        session->open(&listener);
        session.reset();
        EXPECT_TRUE(listener.closed.empty()); // still held
    }
    EXPECT_EQ(listener.closed, std::vector<std::wstring>{L"bob"});

    {
        ClosingSession closedFirst(L"carol");
        closedFirst.open(&listener);
        closedFirst.close();
    }
    {
        ClosingSession neverOpened(L"dave");
    }
    EXPECT_EQ(listener.closed, (std::vector<std::wstring>{L"bob", L"carol"}));
}

} // namespace
