// Collects the messages that the debug stream dispatches while it lives; makes the calling thread the main one.
#pragma once

#include "core/errors/DebugStream.h"
#include "core/platform/Threads.h"

#include <string>
#include <vector>

namespace kel::test {

struct CapturedMessage {
    int severity;
    std::string text;
};

class MessageCapture {
public:
    MessageCapture() {
        SetMainThreadID();
        FlushDebugStream(); // earlier tests' leftovers are not ours
        RegisterMsgCallback(&Collect, this);
    }
    ~MessageCapture() { ReleaseMsgCallback(&Collect, this); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<CapturedMessage> messages;

    /// The text that a message of the calling thread at call depth 0 carries for `proper`.
    static std::string OwnLine(const std::string& proper) { return fmt::sprintf("%3d", GetThreadID()) + proper; }

private:
    static void Collect(void* self, int severity, const char* text) {
        static_cast<MessageCapture*>(self)->messages.push_back({severity, text});
    }
};

} // namespace kel::test
