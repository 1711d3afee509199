#pragma once
// What a handler of one received SSH message leaves for its caller to send:
// the connection makes a fresh one per dispatched message and drops it after
// the dispatch.

#include "shared/Security/Buffer.h"

struct CSshCommandResult {
    bool hasData = false;
    CBuffer::Bytes data;
};
