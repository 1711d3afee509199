#pragma once
// One SSH message as the transport sees it: the message bytes (message
// number first, the fields after it in SSH wire encoding) and the message
// number kept apart for dispatch. Payloads travel as shared pointers, so a
// message can be queued, handed to a handler and sent without copying.
//
// A payload built for sending starts empty with its number set; the message
// class that fills it writes the number byte itself. A payload built from
// received bytes takes its number from the first byte (0 when empty).

#include "shared/Security/Buffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSshPayload {
public:
    using Bytes = CBuffer::Bytes;

    CSshPayload() = default;
    // Empty bytes, number = the low byte of messageNumber.
    explicit CSshPayload(int messageNumber);
    explicit CSshPayload(Bytes bytes);
    CSshPayload(Bytes::const_iterator first, Bytes::const_iterator last);
    CSshPayload(const CSshPayload&) = default;
    CSshPayload& operator=(const CSshPayload&) = default;
    // The source is left with no bytes.
    CSshPayload(CSshPayload&& other) noexcept;
    CSshPayload& operator=(CSshPayload&& other) noexcept;
    virtual ~CSshPayload() = default;

    // Appends every byte at the end of target. True.
    virtual bool appendTo(Bytes& target) const;
    // Replaces the bytes by a copy of data and takes the number from its
    // first byte; false, changing nothing, when data is empty.
    virtual bool setData(const Bytes& data);

    std::uint8_t getType() const { return m_type; }
    void setType(std::uint8_t type) { m_type = type; }

    const Bytes& bytes() const { return m_bytes; }
    Bytes& bytes() { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }

private:
    Bytes m_bytes;
    std::uint8_t m_type = 0;
};

using SshPayloadPtr = std::shared_ptr<CSshPayload>;
