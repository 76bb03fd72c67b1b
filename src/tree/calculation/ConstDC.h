// The controllers of constants: a number or a string in an expression becomes an unnamed parameter that holds it.
#pragma once

#include "tree/calculation/DataController.h"

namespace kel {

/// A number, and any expression that is neither list, symbol nor string.
class NumbDC final : public DataController {
public:
    explicit NumbDC(LispPtr key) : DataController(key) {}
    /// The parameter holding the number; made once.
    TreeItem* CalcResult(bool mustCalc) const override;
    /// The class of that parameter's values, known without making it.
    const Class* GetResultClass() const override;
    const Class* GetDynamicClass() const override;
};

/// A string.
class StringDC final : public DataController {
public:
    explicit StringDC(LispPtr key) : DataController(key) {}
    /// The parameter holding the string; made once.
    TreeItem* CalcResult(bool mustCalc) const override;
    /// The class of that parameter's values, known without making it.
    const Class* GetResultClass() const override;
    const Class* GetDynamicClass() const override;
};

} // namespace kel
