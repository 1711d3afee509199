#pragma once
// The receiver of the console notification queue: the server handles each
// notification itself, then passes it on to an attached console.

class CComMsg;

// Called on the queue's own thread for queued notifications and on the
// queue's owner thread for notifications sent there, so implementations
// guard their own state. The message lives for the call only.
class ICommandListener {
public:
    virtual ~ICommandListener() = default;
    virtual void handleMessage(const CComMsg& message) = 0;
};
