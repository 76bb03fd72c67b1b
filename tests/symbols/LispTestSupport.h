// Reading and printing expressions from and to plain texts in the tests.
#pragma once

#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "symbols/LispReader.h"
#include "symbols/LispRef.h"

#include <string>
#include <string_view>

namespace kel::test {

inline LispRef Read(std::string_view text) {
    MemoInpStreamBuff buffer(text.data(), text.data() + text.size());
    LispTokenStream inp(&buffer);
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

} // namespace kel::test
