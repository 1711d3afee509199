#pragma once
// The receiver of the server's asynchronous start-up work: the public (WAN)
// address it found and the result of the update check.

class CNewWANAddressMsg;
class CVersionUpdateInfo;

class IAsyncListener {
public:
    virtual ~IAsyncListener() = default;
    // A new public address was found.
    virtual void newWANAddress(const CNewWANAddressMsg& message) = 0;
    // The update check finished; the record is meaningful when success is set.
    virtual void asyncResult(bool success, const CVersionUpdateInfo& info) = 0;
};
