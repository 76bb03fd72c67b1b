// Reading and printing expressions from and to plain texts in the tests.
#pragma once

#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "symbols/LispReader.h"
#include "symbols/LispRef.h"

#include <exception>
#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kel::test {

inline LispRef Read(std::string_view text) {
    MemoInpStreamBuff buffer(text.data(), text.data() + text.size());
    FormattedInpStream inp(&buffer);
    return GetExpr(inp);
}

inline std::string SLisp(LispPtr expr) {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    expr.Print(out);
    return std::string(buffer.view());
}

inline std::string FLisp(LispPtr expr) {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    expr.PrintAsFLisp(out);
    return std::string(buffer.view());
}

/// The message of the error that `action` raises, or "" when it raises none.
template <typename Action>
std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

/// Runs the action on a new thread with a stack of the given size, waits for it and passes on what it raised.
inline void RunWithStack(std::size_t stackSize, const std::function<void()>& action) {
    struct Job {
        const std::function<void()>* action;
        std::exception_ptr error;
    } job{&action, nullptr};
    auto run = [](void* arg) -> void* {
        auto* job = static_cast<Job*>(arg);
        try {
            (*job->action)();
        } catch (...) {
            job->error = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, run, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        throw std::runtime_error("cannot start a thread");
    pthread_join(thread, nullptr);
    if (job.error)
        std::rethrow_exception(job.error);
}

} // namespace kel::test
