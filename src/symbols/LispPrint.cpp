#include "symbols/LispPrint.h"

#include "core/errors/KelException.h"

#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Quotes.h"
#include "symbols/LispSupport.h"

#include <mutex>

namespace kel {

namespace {

/// The nesting of list cells being printed on this thread; restored when printing fails.
thread_local unsigned t_PrintLevel = 0;

/// One level of list nesting while printing; beyond the deepest printed level a list is written as "[...]".
class PrintLevel {
public:
    PrintLevel() { ++t_PrintLevel; }
    ~PrintLevel() { --t_PrintLevel; }
    PrintLevel(const PrintLevel&) = delete;
    PrintLevel& operator=(const PrintLevel&) = delete;

    /// True when the list is elided here; otherwise checks that the stack holds another level.
    bool Elide(FormattedOutStream& out) const {
        if (t_PrintLevel <= LispPtr::MAX_PRINT_LEVEL) {
            CheckStackSpace();
            return false;
        }
        out << "[...]";
        return true;
    }
};

/// The end of the chain of right sides that starts at `cell`: null for a proper list.
LispPtr ChainEnd(LispPtr cell) {
    LispPtr rest = cell.Right();
    while (rest.IsRealList())
        rest = rest.Right();
    return rest;
}

void PrintSLisp(FormattedOutStream& out, LispPtr expr) {
    if (!expr)
        out << "() ";
    else
        expr->Print(out);
}

/// The F-Lisp form writes the shared F-Lisp text of AsFLispSharedStr into this buffer.
struct FLispBuffer {
    std::mutex lock;
    std::unique_ptr<VectorOutStreamBuff> buffer;
};
FLispBuffer& GetFLispBuffer() {
    static FLispBuffer buffer;
    return buffer;
}

} // namespace

void LispPtr::Print(FormattedOutStream& out) const {
    PrintSLisp(out, *this);
}

void LispPtr::PrintAsFLisp(FormattedOutStream& out) const {
    if (m_Object)
        m_Object->PrintAsFLisp(out);
}

void NumbObj::Print(FormattedOutStream& out) const {
    out << m_Value << ' ';
}

void SymbObj::Print(FormattedOutStream& out) const {
    SingleQuote(out, m_Name.GetStr());
    if (m_Extra)
        out << ':' << UInt32(m_Extra);
    out << ' ';
}

void SymbObj::PrintAsFLisp(FormattedOutStream& out) const {
    out << m_Name.GetStr();
    if (m_Extra)
        out << ':' << UInt32(m_Extra);
}

void StrnObj::Print(FormattedOutStream& out) const {
    DoubleQuote(out, m_Begin, m_End);
    out << ' ';
}

void ListObj::Print(FormattedOutStream& out) const {
    PrintLevel level;
    if (level.Elide(out))
        return;
    if (ChainEnd(this)) {
        out << '[';
        PrintSLisp(out, m_Left);
        out << ' ';
        PrintSLisp(out, m_Right);
        out << ']';
        return;
    }
    out << '(';
    PrintSLisp(out, m_Left);
    for (LispPtr rest = m_Right; rest; rest = rest.Right()) {
        out << ' ';
        PrintSLisp(out, rest.Left());
    }
    out << ')';
}

void ListObj::PrintAsFLisp(FormattedOutStream& out) const {
    PrintLevel level;
    if (level.Elide(out))
        return;
    if (ChainEnd(this)) {
        out << '[';
        m_Left.PrintAsFLisp(out);
        out << ", ";
        m_Right.PrintAsFLisp(out);
        out << ']';
        return;
    }
    m_Left.PrintAsFLisp(out);
    out << '(';
    for (LispPtr rest = m_Right; rest; rest = rest.Right()) {
        rest.Left().PrintAsFLisp(out);
        if (rest.Right())
            out << ", ";
    }
    out << ')';
}

SharedStr AsFLispSharedStr(LispPtr expr) {
    FLispBuffer& shared = GetFLispBuffer();
    std::lock_guard guard(shared.lock);
    if (!shared.buffer)
        shared.buffer = std::make_unique<VectorOutStreamBuff>();
    shared.buffer->Reset();
    FormattedOutStream out(shared.buffer.get());
    expr.PrintAsFLisp(out);
    return SharedStr(shared.buffer->view());
}

FormattedOutStream& operator<<(FormattedOutStream& out, AssocPtr pair) {
    pair.Key().Print(out);
    out << " = ";
    pair.Value().Print(out);
    return out;
}

} // namespace kel
