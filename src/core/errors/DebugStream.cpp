#include "core/errors/DebugStream.h"

#include "core/platform/Threads.h"

#include <mutex>
#include <string>
#include <vector>

namespace kel {

namespace {

struct PendingMessage {
    SeverityTypeID severity;
    std::string text;
};

struct Callback {
    MsgCallbackFunc func;
    void* clientData;
};

struct DebugStream {
    std::mutex lock;
    std::vector<PendingMessage> pending;
    std::vector<Callback> callbacks;
};

DebugStream& GetStream() {
    static DebugStream stream;
    return stream;
}

void Dispatch(std::vector<PendingMessage> messages) {
    auto& callbacks = GetStream().callbacks;
    for (const auto& message : messages)
        for (std::size_t i = 0; i != callbacks.size(); ++i)
            callbacks[i].func(callbacks[i].clientData, static_cast<int>(message.severity), message.text.c_str());
}

} // namespace

void reportD(SeverityTypeID severity, const char* text1, const char* text2) {
    auto& stream = GetStream();
    std::vector<PendingMessage> ready;
    {
        std::lock_guard guard(stream.lock);
        std::string text = fmt::format("{:3d}", GetThreadID());
        text.append(3 * GetCallCount(), ' ');
        text += text1;
        text += text2;
        stream.pending.push_back({severity, std::move(text)});
        if (IsMainThread())
            ready.swap(stream.pending);
    }
    Dispatch(std::move(ready));
}

void reportD(SeverityTypeID severity, const char* text) {
    reportD(severity, text, "");
}

void FlushDebugStream() {
    auto& stream = GetStream();
    std::vector<PendingMessage> ready;
    {
        std::lock_guard guard(stream.lock);
        ready.swap(stream.pending);
    }
    Dispatch(std::move(ready));
}

} // namespace kel

#include "core/api/Errors.h"
#include "core/errors/ExportFrame.h"

using namespace kel;

void KEL_RegisterMsgCallback(KEL_MsgCallback callback, void* clientData) {
    ExportFrame([&] { GetStream().callbacks.push_back({callback, clientData}); });
}

void KEL_ReleaseMsgCallback(KEL_MsgCallback callback, void* clientData) {
    ExportFrame([&] {
        auto& callbacks = GetStream().callbacks;
        KEL_CHECK(!callbacks.empty());
        std::erase_if(callbacks, [&](const Callback& c) { return c.func == callback && c.clientData == clientData; });
    });
}
