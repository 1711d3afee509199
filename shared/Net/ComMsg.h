#pragma once
// Notification records that sessions, listeners and the server post to the
// console notification queue. Every record starts with the connection id
// (0 when no session is concerned), a type id in the window-message range
// above WM_APP, and its creation time in seconds since 1970. A copy keeps
// the time of the record it copies.
//
//   CComQueue::getInstance().SendMessageW(CRemoveUserMsg(connectionId, listenerId, true));

#include <cstdint>
#include <memory>
#include <string>

class CInterface; // the listener record, defined with the server's listener list

// Type ids of the records (WM_APP = 32768 plus an offset).
enum ComMsgType : std::int32_t {
    kComMsgWmApp = 32768,
    kComMsgBase = kComMsgWmApp + 100,           // a bare base record; never sent
    kComMsgRemoveUser = kComMsgWmApp + 101,     // CRemoveUserMsg
    kComMsgUpdateProgress = kComMsgWmApp + 103, // CUpdateProgressMsg
    kComMsgNewWanAddress = kComMsgWmApp + 104,  // CNewWANAddressMsg (never queued)
    kComMsgInterface = kComMsgWmApp + 105,      // CInterfaceMsg
    kComMsgInterfaceDeleted = kComMsgWmApp + 108, // CInterfaceDeletedMsg
    kComMsgNewInterface = kComMsgWmApp + 109,   // CNewInterfaceMsg
    kComMsgNewTransfer = kComMsgWmApp + 113,    // CNewTransferMsg
    kComMsgEndTransfer = kComMsgWmApp + 114,    // CEndTransferMsg
    kComMsgPasvFailure = kComMsgWmApp + 115,    // CPasvFailureMsg
};

class CComMsg {
public:
    virtual ~CComMsg() = 0;

    std::int32_t getId() const { return m_id; }
    std::int32_t getType() const { return m_type; }
    std::int64_t getTime() const { return m_time; }

protected:
    // Stamps the record with the current time.
    CComMsg(std::int32_t id, std::int32_t type);
    CComMsg(const CComMsg&) = default;
    CComMsg& operator=(const CComMsg&) = default;

private:
    std::int32_t m_id;
    std::int32_t m_type;
    std::int64_t m_time;
};

// A session ended. FTP, SSH and web-client sessions are counted; the web
// administration session is not.
class CRemoveUserMsg : public CComMsg {
public:
    CRemoveUserMsg(std::int32_t id, std::int32_t listenerId, bool counted);
    CRemoveUserMsg(const CRemoveUserMsg&) = default;

    std::int32_t getListenerId() const { return m_listenerId; }
    bool isCounted() const { return m_counted; }

private:
    std::int32_t m_listenerId;
    bool m_counted;
};

// The session's current transfer reached this byte position of the file
// (start offset plus bytes moved).
class CUpdateProgressMsg : public CComMsg {
public:
    CUpdateProgressMsg(std::int32_t id, std::uint64_t position);
    CUpdateProgressMsg(const CUpdateProgressMsg&) = default;

    std::uint64_t getPosition() const { return m_position; }

private:
    std::uint64_t m_position;
};

// A new public address was found. Handed to the server directly, never
// carried by the queue.
class CNewWANAddressMsg : public CComMsg {
public:
    CNewWANAddressMsg(std::wstring address, bool flag);
    CNewWANAddressMsg(const CNewWANAddressMsg&) = default;

    const std::wstring& getAddress() const { return m_address; }
    bool getFlag() const { return m_flag; }

private:
    std::wstring m_address;
    bool m_flag;
};

// A listener changed. The listener record is shared, never changed after
// the message is made, so every copy of the message carries the same record.
class CInterfaceMsg : public CComMsg {
public:
    using ListenerPtr = std::shared_ptr<const CInterface>;

    CInterfaceMsg(std::int32_t state, ListenerPtr listener, std::int32_t count);
    explicit CInterfaceMsg(ListenerPtr listener);
    CInterfaceMsg(const CInterfaceMsg&) = default;
    CInterfaceMsg& operator=(const CInterfaceMsg&) = default;

    std::int32_t getState() const { return m_state; }
    const ListenerPtr& getListener() const { return m_listener; }
    std::int32_t getCount() const { return m_count; }

    // Equal when state, count and the listener record are equal. Listener
    // records are shared and never changed, so the record is compared by
    // identity: copies of one message are equal.
    bool operator==(const CInterfaceMsg& other) const;

protected:
    CInterfaceMsg(std::int32_t type, std::int32_t state, ListenerPtr listener, std::int32_t count);

private:
    std::int32_t m_state;
    ListenerPtr m_listener;
    std::int32_t m_count;
};

// A listener was deleted.
class CInterfaceDeletedMsg : public CInterfaceMsg {
public:
    CInterfaceDeletedMsg(std::int32_t state, ListenerPtr listener, std::int32_t count);
    explicit CInterfaceDeletedMsg(ListenerPtr listener);
    CInterfaceDeletedMsg(const CInterfaceDeletedMsg&) = default;
};

// A listener was added.
class CNewInterfaceMsg : public CInterfaceMsg {
public:
    CNewInterfaceMsg(std::int32_t state, ListenerPtr listener, std::int32_t count);
    explicit CNewInterfaceMsg(ListenerPtr listener);
    CNewInterfaceMsg(const CNewInterfaceMsg&) = default;
};

// A transfer began. The type is false when the server sends the file to the
// client; secure is 1 when the data channel is protected.
class CNewTransferMsg : public CComMsg {
public:
    CNewTransferMsg(std::int32_t id, std::wstring userName, std::wstring localFile, std::wstring remoteFile,
                    std::uint64_t totalSize, std::uint64_t startPosition, bool type, std::int32_t secure);
    CNewTransferMsg(const CNewTransferMsg&) = default;

    const std::wstring& getUserName() const { return m_userName; }
    const std::wstring& getLocalFile() const { return m_localFile; }
    const std::wstring& getRemoteFile() const { return m_remoteFile; }
    std::uint64_t getTotalSize() const { return m_totalSize; }
    std::uint64_t getStartPosition() const { return m_startPosition; }
    bool getTransferType() const { return m_type; }
    std::int32_t getSecure() const { return m_secure; }

private:
    std::wstring m_userName;
    std::wstring m_localFile;
    std::wstring m_remoteFile;
    std::uint64_t m_totalSize;
    std::uint64_t m_startPosition;
    bool m_type;
    std::int32_t m_secure;
};

// A transfer ended. The statistic kind and byte count feed the server's
// statistics; the session text and number come from the ending session.
class CEndTransferMsg : public CComMsg {
public:
    CEndTransferMsg(std::int32_t id, std::wstring userName, std::wstring sessionText, std::int32_t sessionNumber,
                    bool succeeded, std::int32_t statisticKind, std::uint64_t bytes);
    CEndTransferMsg(const CEndTransferMsg&) = default;

    const std::wstring& getUserName() const { return m_userName; }
    const std::wstring& getSessionText() const { return m_sessionText; }
    std::int32_t getSessionNumber() const { return m_sessionNumber; }
    bool getSucceeded() const { return m_succeeded; }
    std::int32_t getStatisticKind() const { return m_statisticKind; }
    std::uint64_t getBytes() const { return m_bytes; }

private:
    std::wstring m_userName;
    std::wstring m_sessionText;
    std::int32_t m_sessionNumber;
    bool m_succeeded;
    std::int32_t m_statisticKind;
    std::uint64_t m_bytes;
};

// Reserved: carried by the queue, sent by nobody.
class CPasvFailureMsg : public CComMsg {
public:
    CPasvFailureMsg(std::int32_t id, std::int32_t value);
    CPasvFailureMsg(const CPasvFailureMsg&) = default;

    std::int32_t getValue() const { return m_value; }

private:
    std::int32_t m_value;
};

// A new copy of the message, of the class its type id names, for the eight
// types the queue carries. Null for any other type id, and for a message
// whose class does not match its type id.
std::unique_ptr<CComMsg> copyQueuedComMsg(const CComMsg& message);
