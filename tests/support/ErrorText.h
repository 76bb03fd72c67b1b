// What the tests ask of a raised error: its text.
#pragma once

#include "core/errors/KelException.h"

#include <gtest/gtest.h>

#include <string>

namespace kel::test {

/// The text of the KelException that `call` raises; the empty text when it raises none.
std::string ErrorOf(auto&& call) {
    try {
        call();
    } catch (const KelException& error) {
        return std::string(error.GetAsText().view());
    }
    return {};
}

/// The same, where raising is what the test expects: no error fails the test.
std::string TextOf(auto&& call) {
    try {
        call();
    } catch (const KelException& error) {
        return std::string(error.GetAsText().view());
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

} // namespace kel::test
