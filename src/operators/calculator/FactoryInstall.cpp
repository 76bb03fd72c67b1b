// The library installs its calculator factory into the tree while it is loaded, and takes it out at unload.
#include "core/objects/Class.h"
#include "operators/calculator/CalcFactory.h"
#include "operators/calculator/ExprCalculator.h"

namespace kel {

namespace {

struct FactoryInstaller {
    FactoryInstaller() {
        ExprCalculatorBase::GetStaticClass(); // the class is known by name from load on
        AbstrCalculator::SetConstructor(&m_Factory);
    }
    ~FactoryInstaller() {
        if (AbstrCalculator::GetConstructor() == &m_Factory)
            AbstrCalculator::SetConstructor(nullptr);
    }
    CalcFactory m_Factory;
};

FactoryInstaller s_Installer;

} // namespace

} // namespace kel
