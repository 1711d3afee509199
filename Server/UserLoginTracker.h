#pragma once
// Counts the open sessions of each user across every protocol and enforces
// each account's limit of simultaneous logins. Names that differ only in
// letter case share one count. A user without open sessions has no entry.

#include "platform/Concurrency.h"
#include "shared/Authentication/ISessionListener.h"

#include <atomic>
#include <string>
#include <unordered_map>

class CUserLoginTracker : public ISessionListener {
public:
    CUserLoginTracker();

    // maxSessions -1 means no limit; 0 refuses every session.
    bool onSessionOpen(const std::wstring& userName, int maxSessions) override;
    unsigned onSessionClose(const std::wstring& userName) override;
    // The user's open sessions; 0 when there is no entry.
    int getSessionCount(const std::wstring& userName);

private:
    struct Entry {
        std::wstring userName;
        std::atomic<int> count{0};
    };

    // Guards m_counts; both operations hold it for writing for their whole
    // run, so the limit test and the increment are one step.
    Concurrency::reader_writer_lock m_lock;
    std::unordered_map<std::wstring, Entry> m_counts; // key: the name in lower case
};
