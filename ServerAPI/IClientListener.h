#pragma once
// The console's receiver of server notifications. A console working on the
// local installation attaches one to the server; the server hands it every
// notification after doing its own bookkeeping.

class CComMsg;

class IClientListener {
public:
    virtual ~IClientListener() = default;
    // Called on the notification queue's threads; the message lives for the
    // call only.
    virtual void handleMessage(const CComMsg& message) = 0;
};
