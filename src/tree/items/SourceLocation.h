// Where in the configuration scripts an item was declared.
#pragma once

#include "core/platform/Atomic.h"
#include "core/text/SharedStr.h"

namespace kel {

/// A shared record of file, line and column; line 0 means that no place is known.
class SourceLocation : public SharedObjBase {
public:
    SourceLocation(WeakStr fileName, unsigned lineNr, unsigned colNr)
        : m_FileName(fileName), m_LineNr(lineNr), m_ColNr(colNr) {}
    SourceLocation(const SourceLocation&) = delete;
    SourceLocation& operator=(const SourceLocation&) = delete;

    void Release() const {
        if (!DecRef())
            delete this;
    }

    const SharedStr& GetFileName() const { return m_FileName; }
    unsigned GetLineNr() const { return m_LineNr; }
    unsigned GetColNr() const { return m_ColNr; }

private:
    SharedStr m_FileName;
    unsigned m_LineNr;
    unsigned m_ColNr;
};

} // namespace kel
