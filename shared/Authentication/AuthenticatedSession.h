#pragma once
// The session that an accepted login carries. Opening it hands it the
// listener that counts sessions; closing it (once) tells that listener. The
// native, Windows and LDAP sessions close themselves when the last holder
// lets go.

#include <atomic>
#include <string>

class ISessionListener;

class CAuthenticatedSession {
public:
    explicit CAuthenticatedSession(std::wstring userName);
    virtual ~CAuthenticatedSession() = 0;

    CAuthenticatedSession(const CAuthenticatedSession&) = delete;
    CAuthenticatedSession& operator=(const CAuthenticatedSession&) = delete;

    virtual std::wstring getUserName() const;
    // Stores the listener (also when already open) and marks the session
    // open. Always true here; a session that must take on an identity may
    // refuse.
    virtual bool open(ISessionListener* listener);
    // When open: tells the listener (if any) and marks the session closed.
    // Closing a closed session does nothing.
    virtual void close();
    virtual bool impersonate();
    virtual bool revertToSelf();

    bool isOpen() const { return m_opened.load(); }

private:
    const std::wstring m_userName;
    // Set by open, read by close; atomics so that concurrent holders see one
    // consistent state and close tells the listener at most once.
    std::atomic<ISessionListener*> m_listener{nullptr};
    std::atomic<bool> m_opened{false};
};
