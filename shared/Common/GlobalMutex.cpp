#include "shared/Common/GlobalMutex.h"

#include "shared/Common/CharConvert.h"

namespace {
constexpr wchar_t kGlobalPrefix[] = L"Global\\";
} // namespace

CGlobalMutex::CGlobalMutex(const std::wstring& name) : m_name(kGlobalPrefix + name) { create(); }

CGlobalMutex::~CGlobalMutex() { close(); }

void CGlobalMutex::create() {
    auto mutex = std::make_unique<platform::NamedMutex>(convert::WideToUtf8(m_name));
    if (mutex->held()) {
        m_mutex = std::move(mutex);
        m_lastError = ERROR_SUCCESS;
    } else {
        // Held elsewhere, or not to be made: either way another instance may run.
        m_lastError = ERROR_ALREADY_EXISTS;
    }
}

bool CGlobalMutex::recreate() {
    close();
    create();
    return alreadyExists();
}

void CGlobalMutex::close() { m_mutex.reset(); }
