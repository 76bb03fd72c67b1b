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

class WholeWriteScope {
public:
    explicit WholeWriteScope(bool active = true);
    ~WholeWriteScope();
    WholeWriteScope(const WholeWriteScope&) = delete;
    WholeWriteScope& operator=(const WholeWriteScope&) = delete;

    /// Whether the thread is in a scope that declares whole writes.
    static bool IsActive();

private:
    bool m_Previous;
};

} // namespace kel
