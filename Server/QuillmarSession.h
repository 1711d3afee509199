#pragma once
// The session of a native login. Releasing the last holder closes it, so the
// login tracker's count goes down even without an explicit close.

#include "shared/Authentication/AuthenticatedSession.h"

class CQuillmarSession : public CAuthenticatedSession {
public:
    explicit CQuillmarSession(std::wstring userName) : CAuthenticatedSession(std::move(userName)) {}
    ~CQuillmarSession() override { CAuthenticatedSession::close(); }
};
