#pragma once
// Stand-in of an events agent until the event rules exist: it takes the
// events the server raises and matches no rule. An empty event pointer is
// its end of work.

#include "Server/Standins/QueueAgent.h"
#include "Server/Standins/SystemEvent.h"

#include <memory>
#include <string>

using EventsAgentQueue = Concurrency::unbounded_buffer<std::shared_ptr<CSystemEvent>>;

class CEventsAgent : public CQueueAgent<std::shared_ptr<CSystemEvent>> {
public:
    CEventsAgent(std::wstring name, EventsAgentQueue& input)
        : CQueueAgent(std::move(name), input, nullptr, [](const std::shared_ptr<CSystemEvent>& event) { return !event; })
    {
    }
};
