#pragma once
// A named mutex in the machine-wide ("Global") namespace, made only to learn
// whether another instance already holds the name: the server marks itself
// running with one, the console with another. The object never waits; the
// name is held for as long as the object that took it keeps it open.

#include "platform/NamedMutex.h"
#include "platform/Win32Types.h"

#include <memory>
#include <string>

// A server is running.
constexpr wchar_t kServerRunningMutexName[] = L"{42DE40E2_14E0_11D6_8364_0000F81E238F}";
// A console is running.
constexpr wchar_t kConsoleRunningMutexName[] = L"{A4BBC318-75C5-4E36-A7EB-EE289FBD9975}";

class CGlobalMutex {
public:
    // Takes "Global\<name>". lastError() is 0 when this object took the name,
    // ERROR_ALREADY_EXISTS when another holder (in any process) has it or the
    // mutex could not be made at all.
    explicit CGlobalMutex(const std::wstring& name);
    ~CGlobalMutex();

    CGlobalMutex(const CGlobalMutex&) = delete;
    CGlobalMutex& operator=(const CGlobalMutex&) = delete;

    bool alreadyExists() const { return m_lastError == ERROR_ALREADY_EXISTS; }
    // Closes the held name and takes it again by the same rule; true when it
    // is held by someone else.
    bool recreate();
    // Gives the name up (if held).
    void close();

    DWORD lastError() const { return m_lastError; }
    bool isHeld() const { return m_mutex != nullptr; }
    // The full name, "Global\" included.
    const std::wstring& name() const { return m_name; }

private:
    void create();

    DWORD m_lastError = ERROR_SUCCESS;
    std::unique_ptr<platform::NamedMutex> m_mutex;
    std::wstring m_name;
};
