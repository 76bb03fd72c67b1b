/*
 * Keeps a reference to each expression read, so that the bare pointers given out stay valid until
 * the release.
 */
#include "HostExpressions.h"

#include "LispTestSupport.h"

#include <vector>

namespace {

std::vector<kel::LispRef>& Held() {
    static std::vector<kel::LispRef> held;
    return held;
}

} // namespace

const KEL_LispObj* HostExpressions_Read(const char* text) {
    Held().push_back(kel::test::Read(text));
    return Held().back().get();
}

void HostExpressions_ReleaseAll() {
    Held().clear();
}
