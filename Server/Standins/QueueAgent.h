#pragma once
// An agent that reads its queue until it receives its end-of-work item. The
// stand-in agents of the server are built on it: they accept every item the
// server posts (so the server's queues and shutdown sequence are the real
// ones) and drop it, logging at DEBUG.

#include "Server/Standins/StandinLog.h"

#include "platform/Concurrency.h"

#include <functional>
#include <string>
#include <utility>

template <typename Item>
class CQueueAgent : public Concurrency::agent {
public:
    using StopTest = std::function<bool(const Item&)>;
    // What the agent does with an item other than the end of work; without
    // one it logs the stand-in line.
    using ItemHandler = std::function<void(const Item&)>;

    // The queue must outlive the agent. stopItem is the end-of-work item,
    // which isStopItem recognises.
    CQueueAgent(std::wstring name, Concurrency::unbounded_buffer<Item>& input, Item stopItem, StopTest isStopItem,
                ItemHandler handler = nullptr)
        : m_name(std::move(name)), m_input(input), m_stopItem(std::move(stopItem)), m_isStopItem(std::move(isStopItem)),
          m_handler(std::move(handler))
    {
    }

    // An agent still running when it goes is sent its end of work first, so
    // that destruction never waits for an item that will not come.
    ~CQueueAgent() override
    {
        if (this->status() == Concurrency::agent_started)
            Concurrency::send(m_input, m_stopItem);
    }

    const std::wstring& getName() const { return m_name; }

protected:
    void run() override
    {
        for (;;) {
            Item item = Concurrency::receive(m_input);
            if (m_isStopItem(item))
                break;
            if (m_handler)
                m_handler(item);
            else
                standin::logCall(m_name.c_str(), L"run");
        }
        done();
    }

private:
    const std::wstring m_name;
    Concurrency::unbounded_buffer<Item>& m_input;
    const Item m_stopItem;
    const StopTest m_isStopItem;
    const ItemHandler m_handler;
};
