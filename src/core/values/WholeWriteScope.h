// A declaration by a writer that it writes every element of the storage it opens before anything reads it. Storage
// made ready for writing on the thread while the scope lives may then keep what a reused file held instead of
// clearing it first: a dropped temporary file taken again costs no pass over its pages. The element operators
// declare it around the write lock of their result, whose tiles they compute whole.
//
// What a caller may rely on:
// - Only storage opened afresh on the declaring thread, while the scope lives, is affected; scopes nest, and the
//   end of the innermost restores what held before it.
// - Fresh storage of any other writer starts as zeros, as a new file does.
#pragma once

namespace kel {

namespace detail {
/// The declaration of the calling thread. Set and asked for every new result, in every library: in static TLS and
/// reached without a call, as the thread record is.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit bool t_WholeWrite;
} // namespace detail

class WholeWriteScope {
public:
    explicit WholeWriteScope(bool active = true) : m_Previous(detail::t_WholeWrite) { detail::t_WholeWrite = active; }
    ~WholeWriteScope() { detail::t_WholeWrite = m_Previous; }
    WholeWriteScope(const WholeWriteScope&) = delete;
    WholeWriteScope& operator=(const WholeWriteScope&) = delete;

    /// Whether the thread is in a scope that declares whole writes.
    static bool IsActive() { return detail::t_WholeWrite; }

private:
    bool m_Previous;
};

} // namespace kel
