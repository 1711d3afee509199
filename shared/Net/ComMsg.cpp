#include "shared/Net/ComMsg.h"

#include <ctime>
#include <utility>

CComMsg::CComMsg(std::int32_t id, std::int32_t type) : m_id(id), m_type(type), m_time(std::time(nullptr)) {}

CComMsg::~CComMsg() = default;

CRemoveUserMsg::CRemoveUserMsg(std::int32_t id, std::int32_t listenerId, bool counted)
    : CComMsg(id, kComMsgRemoveUser), m_listenerId(listenerId), m_counted(counted) {}

CUpdateProgressMsg::CUpdateProgressMsg(std::int32_t id, std::uint64_t position)
    : CComMsg(id, kComMsgUpdateProgress), m_position(position) {}

CNewWANAddressMsg::CNewWANAddressMsg(std::wstring address, bool flag)
    : CComMsg(0, kComMsgNewWanAddress), m_address(std::move(address)), m_flag(flag) {}

CInterfaceMsg::CInterfaceMsg(std::int32_t type, std::int32_t state, ListenerPtr listener, std::int32_t count)
    : CComMsg(0, type), m_state(state), m_listener(std::move(listener)), m_count(count) {}

CInterfaceMsg::CInterfaceMsg(std::int32_t state, ListenerPtr listener, std::int32_t count)
    : CInterfaceMsg(kComMsgInterface, state, std::move(listener), count) {}

CInterfaceMsg::CInterfaceMsg(ListenerPtr listener) : CInterfaceMsg(0, std::move(listener), 0) {}

bool CInterfaceMsg::operator==(const CInterfaceMsg& other) const {
    return m_state == other.m_state && m_listener == other.m_listener && m_count == other.m_count;
}

CInterfaceDeletedMsg::CInterfaceDeletedMsg(std::int32_t state, ListenerPtr listener, std::int32_t count)
    : CInterfaceMsg(kComMsgInterfaceDeleted, state, std::move(listener), count) {}

CInterfaceDeletedMsg::CInterfaceDeletedMsg(ListenerPtr listener) : CInterfaceDeletedMsg(0, std::move(listener), 0) {}

CNewInterfaceMsg::CNewInterfaceMsg(std::int32_t state, ListenerPtr listener, std::int32_t count)
    : CInterfaceMsg(kComMsgNewInterface, state, std::move(listener), count) {}

CNewInterfaceMsg::CNewInterfaceMsg(ListenerPtr listener) : CNewInterfaceMsg(0, std::move(listener), 0) {}

CNewTransferMsg::CNewTransferMsg(std::int32_t id, std::wstring userName, std::wstring localFile,
                                 std::wstring remoteFile, std::uint64_t totalSize, std::uint64_t startPosition,
                                 bool type, std::int32_t secure)
    : CComMsg(id, kComMsgNewTransfer), m_userName(std::move(userName)), m_localFile(std::move(localFile)),
      m_remoteFile(std::move(remoteFile)), m_totalSize(totalSize), m_startPosition(startPosition), m_type(type),
      m_secure(secure) {}

CEndTransferMsg::CEndTransferMsg(std::int32_t id, std::wstring userName, std::wstring sessionText,
                                 std::int32_t sessionNumber, bool succeeded, std::int32_t statisticKind,
                                 std::uint64_t bytes)
    : CComMsg(id, kComMsgEndTransfer), m_userName(std::move(userName)), m_sessionText(std::move(sessionText)),
      m_sessionNumber(sessionNumber), m_succeeded(succeeded), m_statisticKind(statisticKind), m_bytes(bytes) {}

CPasvFailureMsg::CPasvFailureMsg(std::int32_t id, std::int32_t value) : CComMsg(id, kComMsgPasvFailure), m_value(value) {}

namespace {

// A copy of the message as class T; null when the message is not a T (a
// type id that does not match the record's class is never trusted).
template <typename T>
std::unique_ptr<CComMsg> copyAs(const CComMsg& message) {
    const T* typed = dynamic_cast<const T*>(&message);
    if (typed == nullptr)
        return nullptr;
    return std::make_unique<T>(*typed);
}

} // namespace

std::unique_ptr<CComMsg> copyQueuedComMsg(const CComMsg& message) {
    switch (message.getType()) {
    case kComMsgRemoveUser:
        return copyAs<CRemoveUserMsg>(message);
    case kComMsgUpdateProgress:
        return copyAs<CUpdateProgressMsg>(message);
    case kComMsgInterface:
        return copyAs<CInterfaceMsg>(message);
    case kComMsgInterfaceDeleted:
        return copyAs<CInterfaceDeletedMsg>(message);
    case kComMsgNewInterface:
        return copyAs<CNewInterfaceMsg>(message);
    case kComMsgNewTransfer:
        return copyAs<CNewTransferMsg>(message);
    case kComMsgEndTransfer:
        return copyAs<CEndTransferMsg>(message);
    case kComMsgPasvFailure:
        return copyAs<CPasvFailureMsg>(message);
    default:
        return nullptr;
    }
}
