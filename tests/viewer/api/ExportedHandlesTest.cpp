// Every exported function that takes a pointer, called as a careless host would call it: with a null in each
// handle's place, and with an item of the wrong kind where a data item or a unit is expected. Each such call must
// come back with its failure value and its error in the host's translator: no crash, no abort, no exception that a
// C caller cannot catch, and no answer made up from a wrong object. The list of functions is written from the
// headers by list-exported-functions.
#include "core/api/Actors.h"
#include "core/api/Environment.h"
#include "core/api/Errors.h"
#include "core/api/Objects.h"
#include "core/api/Services.h"
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "operators/api/OperatorCatalogue.h"
#include "operators/api/OperatorsLoad.h"
#include "operators/api/Statistics.h"
#include "spatial/api/SpatialLoad.h"
#include "storage/api/BmpColors.h"
#include "storage/api/OdbcNames.h"
#include "storage/api/StoreLoad.h"
#include "symbols/api/LispObj.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataStore.h"
#include "tree/api/DataValues.h"
#include "tree/api/OperatorSet.h"
#include "tree/api/ParseResult.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"
#include "tree/reports/api/ConfigDump.h"
#include "tree/reports/api/ExplainValue.h"
#include "tree/reports/api/ItemPages.h"
#include "tree/units/api/Units.h"
#include "viewer/api/ViewerApi.h"

#include "tree/cache/SessionData.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int s_Translated;
std::string s_LastTranslated;

void Translate(const char* message) {
    ++s_Translated;
    s_LastTranslated = message ? message : "";
}

/// The call in progress, for the report of a call that ends the process.
char s_Current[256];

extern "C" void ReportFatal(int signal) {
    const char prefix[] = "\nExportedHandles: the process ended in ";
    (void)!write(2, prefix, sizeof prefix - 1);
    (void)!write(2, s_Current, std::strlen(s_Current));
    const char* kind = signal == SIGALRM ? " (it hung)\n" : "\n";
    (void)!write(2, kind, std::strlen(kind));
    _exit(1);
}

constexpr int c_FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGALRM};

/// Reports the call that crashes, aborts or hangs while the sweep runs; where the libraries handle a signal
/// themselves, theirs stays. The handlers of before come back when the test ends.
class FatalSignals {
public:
    FatalSignals() {
        for (std::size_t i = 0; i != std::size(c_FatalSignals); ++i) {
            sigaction(c_FatalSignals[i], nullptr, &m_Previous[i]);
            if (m_Previous[i].sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = &ReportFatal;
            sigaction(c_FatalSignals[i], &action, nullptr);
        }
    }
    ~FatalSignals() {
        for (std::size_t i = 0; i != std::size(c_FatalSignals); ++i)
            sigaction(c_FatalSignals[i], &m_Previous[i], nullptr);
    }
    FatalSignals(const FatalSignals&) = delete;
    FatalSignals& operator=(const FatalSignals&) = delete;

private:
    struct sigaction m_Previous[std::size(c_FatalSignals)]{};
};

template <typename F>
struct Dummy;
/// A callback of any type that does nothing.
template <typename R, typename... A>
struct Dummy<R (*)(A...)> {
    static R Call(A...) { return R(); }
};

/// What a call puts in a parameter's place.
enum class Place { valid, null, wrongKind, otherWrongKind };

/// Handles of each kind, from a small configuration.
struct Samples {
    KEL_TreeItem* root = nullptr;
    KEL_TreeItem* box = nullptr; ///< a container
    KEL_DataItem* attr = nullptr;
    KEL_Unit* rows = nullptr;
    const KEL_PropDef* descr = nullptr;
    KEL_Value* value = nullptr; ///< none: the sweep would give one back (KEL_Value_Release) and then use it
    KEL_IString* string = nullptr;
    KEL_TreeItemSet* set = nullptr;
    KEL_StoredStringPropDef* storedDef = nullptr;
    KEL_ParseResult* parse = nullptr;
    const KEL_LispObj* lisp = nullptr;
    const KEL_OperatorGroup* group = nullptr;
    const KEL_Operator* oper = nullptr;
    KEL_VectOutStreamBuff* buffer = nullptr;
    KEL_XmlOutStream* writer = nullptr;
    KEL_DllHandle* dll = nullptr;
    uint32_t cells[9] = {1, 1, 2, 1, 2, 2, 3, 3, 3};
    uint8_t bytes[9] = {1, 1, 2, 1, 2, 2, 3, 3, 3};
    uint32_t words[4] = {};
    KEL_DistrictGridUI32 gridUI32{3, 3, cells};
    KEL_DistrictGridUI8 gridUI8{3, 3, bytes};
    KEL_DistrictGridBool gridBool{3, 3, words, 0, 0};
    KEL_DistrictPoint seed{1, 1};
    KEL_DistrictRect bounds{};
    alignas(16) unsigned char scratch[4096] = {};
    void* pointers[16] = {};
};

Samples* s_Samples;

template <typename T>
using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;

template <typename T, typename U>
constexpr bool Is = std::is_same_v<Pointee<T>, U>;

/// Whether a parameter of type T is a handle: a pointer to an object of the libraries or of the host, or a callback.
/// Texts, buffers of numbers and of pointers, and the host's own void pointers are not.
template <typename T>
constexpr bool IsHandle() {
    if constexpr (!std::is_pointer_v<T>)
        return false;
    else if constexpr (std::is_function_v<std::remove_pointer_t<T>>)
        return true;
    else
        return std::is_class_v<Pointee<T>> || std::is_same_v<T, const char*>;
}

/// The libraries' classes are incomplete here: a handle is the address of its object, as a C caller sees it.
template <typename T>
T As(const void* pointer) {
    return reinterpret_cast<T>(const_cast<void*>(pointer));
}

/// The handle of type T for a place.
template <typename T>
T Handle(Place place) {
    Samples& s = *s_Samples;
    if (place == Place::null)
        return nullptr;
    if constexpr (std::is_same_v<T, const char*>)
        return "chNew";
    else if constexpr (std::is_function_v<std::remove_pointer_t<T>>)
        return &Dummy<T>::Call;
    else if constexpr (Is<T, kel::AbstrDataItem>) {
        if (place == Place::wrongKind)
            return As<T>(s.box);
        if (place == Place::otherWrongKind)
            return As<T>(s.rows);
        return As<T>(s.attr);
    } else if constexpr (Is<T, kel::AbstrUnit>) {
        if (place == Place::wrongKind)
            return As<T>(s.attr);
        if (place == Place::otherWrongKind)
            return As<T>(s.box);
        return As<T>(s.rows);
    } else if constexpr (Is<T, kel::TreeItem>)
        return place == Place::wrongKind ? As<T>(KEL_TreeItem_GetStaticClass()) : As<T>(s.box);
    else if constexpr (Is<T, kel::PersistentObject>)
        return As<T>(s.box);
    else if constexpr (Is<T, kel::Class>)
        return place == Place::wrongKind ? As<T>(s.box) : As<T>(KEL_TreeItem_GetStaticClass());
    else if constexpr (Is<T, kel::ValueClass>)
        return place == Place::wrongKind ? As<T>(KEL_TreeItem_GetStaticClass()) : As<T>(KEL_Float64_GetValueType());
    else if constexpr (Is<T, kel::UnitClass>)
        return place == Place::wrongKind ? As<T>(KEL_Float64_GetValueType()) : As<T>(KEL_Float64Unit_GetStaticClass());
    else if constexpr (Is<T, kel::DataItemClass>)
        return As<T>(KEL_DataItemClass_Find(KEL_Float64Unit_GetStaticClass(), KEL_VC_SINGLE));
    else if constexpr (Is<T, kel::AbstrPropDef>)
        return place == Place::wrongKind ? As<T>(s.box) : As<T>(s.descr);
    else if constexpr (Is<T, kel::AbstrValue>)
        return As<T>(s.value);
    else if constexpr (Is<T, kel::IString>)
        return As<T>(s.string);
    else if constexpr (Is<T, kel::TreeItemSet>)
        return As<T>(s.set);
    else if constexpr (std::is_same_v<T, KEL_StoredStringPropDef*>)
        return As<T>(s.storedDef);
    else if constexpr (Is<T, kel::AbstrCalculator>)
        return As<T>(s.parse);
    else if constexpr (Is<T, kel::LispObj>)
        return As<T>(s.lisp);
    else if constexpr (Is<T, kel::AbstrOperGroup>)
        return As<T>(s.group);
    else if constexpr (Is<T, kel::Operator>)
        return As<T>(s.oper);
    else if constexpr (Is<T, kel::OutStreamBuff> || Is<T, kel::VectorOutStreamBuff>)
        return As<T>(s.buffer);
    else if constexpr (Is<T, kel::OutStreamBase>)
        return As<T>(s.writer);
    else if constexpr (Is<T, kel::DllHandle>)
        return As<T>(s.dll);
    else if constexpr (Is<T, KEL_DistrictGridUI32>)
        return As<T>(&s.gridUI32);
    else if constexpr (Is<T, KEL_DistrictGridUI8>)
        return As<T>(&s.gridUI8);
    else if constexpr (Is<T, KEL_DistrictGridBool>)
        return As<T>(&s.gridBool);
    else if constexpr (Is<T, KEL_DistrictPoint>)
        return As<T>(&s.seed);
    else if constexpr (Is<T, KEL_DistrictRect>)
        return As<T>(&s.bounds);
    else if constexpr (Is<T, kel::DataView>)
        return place == Place::wrongKind ? As<T>(s.box) : nullptr; // a view needs a window: none is made here
    else
        return nullptr; // locks, logs and client operators: only their own functions make them
}

/// The argument of type T for a parameter that is not being tried.
template <typename T>
T Plain() {
    Samples& s = *s_Samples;
    if constexpr (std::is_same_v<T, const char*>)
        return "chNew";
    else if constexpr (std::is_same_v<T, char*>)
        return reinterpret_cast<char*>(s.scratch);
    else if constexpr (std::is_pointer_v<T> && std::is_void_v<Pointee<T>>)
        return nullptr;
    else if constexpr (std::is_pointer_v<T> && std::is_pointer_v<Pointee<T>>)
        return reinterpret_cast<T>(s.pointers);
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(s.scratch);
    else if constexpr (std::is_same_v<T, KEL_DistrictSelection>)
        return KEL_DistrictSelection{s.words, 32};
    else
        return T{};
}

/// Whether a parameter of type T gets a real argument: not a handle, or a handle that the samples have.
template <typename T>
bool HasSample() {
    if constexpr (IsHandle<T>())
        return Handle<T>(Place::valid) != nullptr;
    else
        return true;
}

template <typename T>
T Argument(std::size_t position, std::size_t tried, Place place) {
    if constexpr (IsHandle<T>())
        return Handle<T>(position == tried ? place : Place::valid);
    else
        return Plain<T>();
}

/// Parameters where null is one of the documented inputs: it asks for a default, switches a callback off, or is
/// the object that a reader answers a fixed value for.
const std::set<std::pair<std::string, std::size_t>> c_NullAccepted = {
    {"COR_IsLoaded", 0},
    {"DBG_DebugLog_Close", 0},
    {"VWR_DataView_Destroy", 0},
    {"VWR_DataView_DispatchMessage", 0},
    {"KEL_TreeItem_CreateSimilarItemSet", 1},
    {"KEL_CreateDataItem", 2},
    {"KEL_CreateUnit", 0},
    {"KEL_TreeItem_Copy", 0},
    {"VWR_SetCreateViewActionFunc", 0},
    {"KEL_TreeItem_AsAbstrDataItem", 0},
    {"KEL_TreeItem_AsAbstrUnit", 0},
    {"KEL_TreeItem_SetAutoDelete", 0},
    {"KEL_TreeItem_CreateItem", 2},
    {"KEL_TreeItem_GetItem", 2},
    {"KEL_CreateTreeItem", 0},
    {"KEL_TreeItem_IsFailed", 0},
    {"KEL_IString_Release", 0},
    {"KEL_Value_Release", 0},
    {"KEL_OutStreamBuff_Destroy", 0},
    {"XML_OutStream_Destroy", 0},
    {"KEL_StoredStringPropDef_Destroy", 0},
    {"KEL_DataReadLock_Release", 0},
    {"KEL_DataWriteLock_Release", 0},
    {"KEL_ValueType_GetName", 0},
    {"KEL_SetContextNotification", 0},
    {"KEL_SetCoalesceHeapFunc", 0},
    {"LispObj_IsNumb", 0},
    {"LispObj_IsSymb", 0},
    {"LispObj_IsVar", 0},
    {"LispObj_IsList", 0},
    {"LispObj_IsEndp", 0},
    {"LispObj_IsRealList", 0},
    {"LispObj_IsStrn", 0},
    {"LispObj_GetNumbVal", 0},
    {"LispObj_GetSymbStr", 0},
    {"LispObj_GetSymbID", 0},
    {"LispObj_GetStrnStr", 0},
    {"LispObj_GetLeft", 0},
    {"LispObj_GetRight", 0},
};

/// Questions whose answer for an object of another kind is "none", without an error.
const std::set<std::string> c_KindAsked = {"KEL_TreeItem_AsAbstrDataItem", "KEL_TreeItem_AsAbstrUnit"};

/// Functions that the sweep leaves alone: they would take the translator away from the test.
const std::set<std::string> c_NotTried = {"KEL_SetGlobalCppExceptionTranslator"};

/// One call that went wrong.
struct Fault {
    std::string call;
    std::string what;
};

class Sweep {
public:
    std::vector<Fault> faults;
    int calls = 0;

    template <typename R, typename... A>
    void Try(const char* name, R (*function)(A...)) {
        if (c_NotTried.contains(name))
            return;
        TryEach(name, function, std::index_sequence_for<A...>{});
    }

private:
    template <typename R, typename... A, std::size_t... I>
    void TryEach(const char* name, R (*function)(A...), std::index_sequence<I...>) {
        (TryPosition<I>(name, function, std::index_sequence_for<A...>{}), ...);
    }

    template <std::size_t Tried, typename R, typename... A, std::size_t... I>
    void TryPosition(const char* name, R (*function)(A...), std::index_sequence<I...>) {
        using T = std::tuple_element_t<Tried, std::tuple<A...>>;
        if constexpr (IsHandle<T>()) {
            // Texts read null as empty or undefined in many places, as their headers say; a null text must only
            // not end the process.
            const bool nullAccepted = std::is_same_v<T, const char*> || c_NullAccepted.contains({name, Tried});
            Call(name, Tried, "null", !nullAccepted, "", [&] { function(Argument<A>(I, Tried, Place::null)...); });
            // The error of a wrong handle names the item that was handed in.
            if constexpr (Is<T, kel::AbstrDataItem>) {
                Call(name, Tried, "a container", true, "chBox",
                     [&] { function(Argument<A>(I, Tried, Place::wrongKind)...); });
                Call(name, Tried, "a unit", true, "chRows",
                     [&] { function(Argument<A>(I, Tried, Place::otherWrongKind)...); });
            }
            if constexpr (Is<T, kel::AbstrUnit>) {
                Call(name, Tried, "a data item", true, "chAttr",
                     [&] { function(Argument<A>(I, Tried, Place::wrongKind)...); });
                Call(name, Tried, "a container", true, "chBox",
                     [&] { function(Argument<A>(I, Tried, Place::otherWrongKind)...); });
            }
            // Objects of the object model in the place of another kind: a class for an item, an item for a class or
            // a property definition, a value type for a unit class. Where another handle has no sample (a view), its
            // own refusal would come first.
            constexpr bool otherKind = Is<T, kel::TreeItem> || Is<T, kel::Class> || Is<T, kel::ValueClass> ||
                                       Is<T, kel::UnitClass> || Is<T, kel::AbstrPropDef>;
            if constexpr (Is<T, kel::DataView>)
                Call(name, Tried, "an item", true, "no live view",
                     [&] { function(Argument<A>(I, Tried, Place::wrongKind)...); });
            if constexpr (otherKind) {
                const bool othersMade = ((I == Tried || HasSample<A>()) && ...);
                if (othersMade)
                    Call(name, Tried, "an object of another class", !c_KindAsked.contains(name),
                         "cannot be casted to type", [&] { function(Argument<A>(I, Tried, Place::wrongKind)...); });
            }
        }
    }

    template <typename Body>
    void Call(const char* name, std::size_t position, const char* what, bool mustFail, const char* named, Body&& body) {
        std::snprintf(s_Current, sizeof s_Current, "%s with %s as argument %zu", name, what, position + 1);
        ++calls;
        std::string fault =
            std::getenv("KEL_SWEEP_APART") ? AttemptApart(body, mustFail, named) : Attempt(body, mustFail, named);
        if (!fault.empty())
            faults.push_back({s_Current, fault});
    }

    /// What went wrong in one call; empty when nothing did.
    template <typename Body>
    static std::string Attempt(Body& body, bool mustFail, const char* named) {
        s_Translated = 0;
        s_LastTranslated.clear();
        std::string fault;
        alarm(20);
        try {
            body();
        } catch (const std::exception& e) {
            fault = std::string("an exception reached the caller: ") + e.what();
        } catch (...) {
            fault = "an exception reached the caller";
        }
        alarm(0);
        if (!fault.empty() || !mustFail)
            return fault;
        if (s_Translated == 0)
            return "no error reached the translator";
        if (s_LastTranslated.find(named) == std::string::npos)
            return "the error does not name " + std::string(named) + ": " + s_LastTranslated;
        return fault;
    }

    /// With KEL_SWEEP_APART set, each call runs in a child process, so that one sweep lists every call that ends the
    /// process rather than stopping at the first.
    template <typename Body>
    static std::string AttemptApart(Body& body, bool mustFail, const char* named) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return "no pipe for the child process";
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            const std::string fault = Attempt(body, mustFail, named);
            (void)!write(pipeEnds[1], fault.data(), fault.size());
            _exit(0);
        }
        close(pipeEnds[1]);
        std::string fault;
        char chunk[512];
        for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
            fault.append(chunk, std::size_t(n));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the call ended the process";
        return fault;
    }
};

class ExportedHandles : public testing::Test {
protected:
    void SetUp() override {
        m_Signals = std::make_unique<FatalSignals>();
        KEL_Opr_Load();
        KEL_Sto_Load();
        KEL_Spa_Load();
        KEL_SetGlobalCppExceptionTranslator(&Translate);
        s_Translated = 0;
        Samples& s = m_Samples;
        s.root = KEL_CreateTreeFromString("container chRoot {\n"
                                          "  unit<UInt32> chRows: nrofrows = 3;\n"
                                          "  attribute<Float64> chAttr (chRows): [1, 2, 3];\n"
                                          "  container chBox { parameter<Float64> chInner: [4]; }\n"
                                          "  unit<IPoint> chGrid: Expr = \"range(IPoint, nosuch, nosuch)\";\n"
                                          "  unit<UInt32> chN: nrofrows = 2;\n"
                                          "  attribute<Int32> chNumbers (chN): [5, 6];\n"
                                          "}");
        ASSERT_TRUE(s.root) << s_LastTranslated;
        s.box = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(s.root, "chBox", nullptr));
        s.attr =
            const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(KEL_TreeItem_GetItem(s.root, "chAttr", nullptr)));
        s.rows = const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(KEL_TreeItem_GetItem(s.root, "chRows", nullptr)));
        ASSERT_TRUE(s.box && s.attr && s.rows);
        s.descr = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Descr");
        ASSERT_TRUE(s.descr);
        s.string = KEL_TreeItem_GetFullNameAsIString(s.box);
        s.set = KEL_TreeItem_CreateCompleteSupplierSet(As<const KEL_TreeItem*>(s.attr));
        s.storedDef = KEL_StoredStringPropDef_Create("chStored");
        s.parse = KEL_TreeItem_CreateParseResult(s.box, "chInner", false);
        s.lisp = s.parse ? KEL_ParseResult_GetAsLispObj(s.parse, false) : nullptr;
        s.group = KEL_OperatorSet_GetOperatorGroup(0);
        s.oper = s.group ? KEL_OperatorGroup_GetFirstMember(s.group) : nullptr;
        s.buffer = KEL_VectOutStreamBuff_Create();
        s.writer = XML_OutStream_Create(As<KEL_OutStreamBuff*>(s.buffer), KEL_XmlKind_HTML, "html");
        s.dll = COR_GetDll("libKelCore.so");
        ASSERT_EQ(s_Translated, 0) << s_LastTranslated;
        s_Samples = &s;
    }
    void TearDown() override {
        Samples& s = m_Samples;
        XML_OutStream_Destroy(s.writer);
        KEL_OutStreamBuff_Destroy(As<KEL_OutStreamBuff*>(s.buffer));
        if (s.parse)
            KEL_ParseResult_Release(s.parse);
        KEL_StoredStringPropDef_Destroy(s.storedDef);
        KEL_TreeItemSet_Release(s.set);
        KEL_IString_Release(s.string);
        KEL_TreeItem_SetAutoDelete(s.root);
        if (kel::SessionData::Curr() && kel::SessionData::Curr()->GetRoot() == s.root)
            kel::SessionData::Release();
        KEL_SetGlobalCppExceptionTranslator(nullptr);
        s_Samples = nullptr;
        m_Signals.reset();
    }

    Samples m_Samples;
    std::unique_ptr<FatalSignals> m_Signals;
};

TEST_F(ExportedHandles, EveryFunctionRefusesANullOrWrongHandleThroughTheTranslator) {
#if defined(__SANITIZE_ADDRESS__)
    // A call whose null argument is one of its documented inputs makes a new root or writer, which the sweep does
    // not keep: what it makes is not the library's leak.
    __lsan::ScopedDisabler sweepResults;
#endif
    Sweep sweep;
#define KEL_EXPORTED(name) sweep.Try(#name, &name);
#include "ExportedFunctions.inc"
#undef KEL_EXPORTED
    std::snprintf(s_Current, sizeof s_Current, "the end of the sweep");
    std::string report;
    for (const Fault& fault : sweep.faults)
        report += "\n  " + fault.call + ": " + fault.what;
    EXPECT_TRUE(sweep.faults.empty()) << sweep.faults.size() << " of " << sweep.calls << " calls:" << report;
    EXPECT_GT(sweep.calls, 300);
}

/// Calls that a wrong handle, a grid without cells or a failed call leads into, with what each must
/// leave behind.
TEST_F(ExportedHandles, RefusedCallsReportTheirCauseAndChangeNothing) {
    Samples& s = m_Samples;
    const auto asUnit = As<KEL_Unit*>(s.attr);
    const auto asData = As<KEL_DataItem*>(s.box);
    auto failsNaming = [](const char* words) {
        const bool ok = s_Translated == 1 && s_LastTranslated.find(words) != std::string::npos;
        s_Translated = 0;
        return ok ? testing::AssertionSuccess() : testing::AssertionFailure() << s_LastTranslated;
    };
    s_Translated = 0;

    // A data item taken for a unit: no count made up from it, and its values stay.
    EXPECT_EQ(KEL_Unit_GetCount(asUnit), 0u);
    EXPECT_TRUE(failsNaming("chAttr"));
    KEL_NumericUnit_SetRangeAsFloat64(asUnit, 0, 1);
    EXPECT_TRUE(failsNaming("cannot be casted to type"));
    double values[3] = {};
    KEL_NumericAttr_GetValuesAsFloat64Array(s.attr, 0, 3, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{1, 2, 3}));
    // A container taken for a data item.
    EXPECT_EQ(KEL_DataItem_GetDomainUnit(asData), nullptr);
    EXPECT_TRUE(failsNaming("/chBox: TreeItem\ncannot be casted to type AbstrDataItem"));

    // The null that a failed call answers, handed on.
    KEL_IString* none = KEL_PropDef_GetValueAsIString(nullptr, As<KEL_Object*>(s.box));
    EXPECT_TRUE(failsNaming("Precondition"));
    EXPECT_STREQ(KEL_IString_AsCharPtr(none), "");
    EXPECT_TRUE(failsNaming("Precondition"));
    KEL_MakeDirsForFile(nullptr);
    EXPECT_TRUE(failsNaming("path"));

    // A null callback is not registered, so the next update has nothing to call.
    KEL_RegisterStateChangeNotification(nullptr, 0);
    EXPECT_TRUE(failsNaming("fn"));
    KEL_TreeItem_Update(As<KEL_TreeItem*>(s.attr));
    EXPECT_EQ(s_Translated, 0) << s_LastTranslated;

    // Grids without cells.
    KEL_DistrictRect bounds{{7, 7}, {7, 7}};
    uint32_t words[1] = {};
    const uint32_t cells[3] = {1, 2, 3};
    const KEL_DistrictPoint seed{0, 0};
    const KEL_DistrictGridUI32 noColumns{3, 0, cells};
    MDL_DistrictUI32(&noColumns, KEL_DistrictSelection{words, 32}, &seed, &bounds);
    EXPECT_TRUE(failsNaming("nrCols"));
    const KEL_DistrictGridUI8 noRows{0, 3, reinterpret_cast<const uint8_t*>(cells)};
    MDL_DistrictUI8(&noRows, KEL_DistrictSelection{words, 32}, &seed, &bounds);
    EXPECT_NE(s_Translated, 0);
    s_Translated = 0;
    const KEL_DistrictGridBool noBits{0, 0, words, 0, 0};
    MDL_DistrictBool(&noBits, KEL_DistrictSelection{words, 32}, &seed, &bounds);
    EXPECT_NE(s_Translated, 0);
    s_Translated = 0;
    EXPECT_EQ(bounds.lower.row, 7);
    EXPECT_EQ(words[0], 0u);

    // A transform status other than 0 is an error of the call, which returns to the host.
    KelIppCheckResult(0, "ippsConv", "src/x", 1);
    EXPECT_EQ(s_Translated, 0) << s_LastTranslated;
    KelIppCheckResult(-8, "ippsConv", "src/x", 42);
    EXPECT_TRUE(failsNaming("IPP Library returned error status"));
    EXPECT_NE(s_LastTranslated.find("(src/x,42)"), std::string::npos) << s_LastTranslated;
    EXPECT_NE(s_LastTranslated.find("function: ippsConv"), std::string::npos) << s_LastTranslated;
}

/// An index beyond what the object holds is an error of the call, which leaves the item and its values as they were.
TEST_F(ExportedHandles, IndicesOutOfRangeAreRefused) {
    Samples& s = m_Samples;
    double number = 0;
    char text[16] = {};
    struct Case {
        const char* call;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"KEL_Unit_GetDataItemIn", [&] { KEL_Unit_GetDataItemIn(s.rows, 99); }},
        {"KEL_Unit_GetDataItemOut", [&] { KEL_Unit_GetDataItemOut(s.rows, 99); }},
        {"KEL_TreeItem_GetNamespaceUsage", [&] { KEL_TreeItem_GetNamespaceUsage(s.box, 99); }},
        {"KEL_Float64Attr_GetValue", [&] { KEL_Float64Attr_GetValue(s.attr, 3); }},
        {"KEL_Float64Attr_SetValue", [&] { KEL_Float64Attr_SetValue(s.attr, 3, 1.0); }},
        {"KEL_Float64Attr_GetValueArray", [&] { KEL_Float64Attr_GetValueArray(s.attr, 2, 2, &number); }},
        {"KEL_NumericAttr_GetValueAsFloat64", [&] { KEL_NumericAttr_GetValueAsFloat64(s.attr, 3); }},
        {"KEL_NumericAttr_SetValueAsInt32", [&] { KEL_NumericAttr_SetValueAsInt32(s.attr, 99, 1); }},
        {"KEL_AnyDataItem_GetValueAsCharArray",
         [&] { KEL_AnyDataItem_GetValueAsCharArray(s.attr, 3, text, sizeof text); }},
        {"KEL_AnyDataItem_GetValueAsCharArraySize", [&] { KEL_AnyDataItem_GetValueAsCharArraySize(s.attr, 3); }},
        {"KEL_AnyDataItem_SetValueAsCharArray", [&] { KEL_AnyDataItem_SetValueAsCharArray(s.attr, 3, "1"); }},
        {"KEL_AbstrDataItem_DisplayValue", [&] { KEL_AbstrDataItem_DisplayValue(s.attr, 3, false); }},
    };
    for (const Case& c : cases) {
        std::snprintf(s_Current, sizeof s_Current, "%s with an index out of range", c.call);
        s_Translated = 0;
        c.body();
        EXPECT_EQ(s_Translated, 1) << c.call;
        EXPECT_FALSE(KEL_TreeItem_IsFailed(As<KEL_TreeItem*>(s.attr))) << c.call << " " << s_LastTranslated;
    }
    double values[3] = {};
    KEL_NumericAttr_GetValuesAsFloat64Array(s.attr, 0, 3, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{1, 2, 3}))
        << "a refused write changed data";
}

/// Values and ranges that cannot be had are errors, not empty or undefined answers.
TEST_F(ExportedHandles, AFailingUnitOrAnUnreadableTextIsReported) {
    KEL_TreeItem* root = m_Samples.root;
    const KEL_Unit* grid = KEL_TreeItem_AsAbstrUnit(KEL_TreeItem_GetItem(root, "chGrid", nullptr));
    ASSERT_TRUE(grid);
    int32_t corners[4] = {9, 9, 9, 9};
    KEL_GeometricUnit_GetRangeAsIPoint(grid, &corners[0], &corners[1], &corners[2], &corners[3]);
    EXPECT_EQ(s_Translated, 1) << "no error for a range that cannot be calculated";
    EXPECT_NE(s_LastTranslated.find("nosuch"), std::string::npos) << s_LastTranslated;
    EXPECT_EQ(corners[0], 9);
    s_Translated = 0;

    auto* numbers =
        const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(KEL_TreeItem_GetItem(root, "chNumbers", nullptr)));
    ASSERT_TRUE(numbers);
    KEL_AnyDataItem_SetValueAsCharArray(numbers, 0, "abc");
    EXPECT_EQ(s_Translated, 1) << "a text that is no number was taken";
    EXPECT_NE(s_LastTranslated.find("abc"), std::string::npos) << s_LastTranslated;
    EXPECT_EQ(KEL_NumericAttr_GetValueAsInt32(numbers, 0), 5);
    // A value may stand between blanks, but nothing else may follow it.
    for (const char* text : {"12x", "1 2", "7e", "3.5.1", "nullx"}) {
        s_Translated = 0;
        KEL_AnyDataItem_SetValueAsCharArray(numbers, 0, text);
        EXPECT_EQ(s_Translated, 1) << "'" << text << "' was taken as a number";
        EXPECT_NE(s_LastTranslated.find(text), std::string::npos) << s_LastTranslated;
        EXPECT_NE(s_LastTranslated.find("chNumbers"), std::string::npos) << s_LastTranslated;
        EXPECT_EQ(KEL_NumericAttr_GetValueAsInt32(numbers, 0), 5) << text;
    }
    s_Translated = 0;
    KEL_AnyDataItem_SetValueAsCharArray(numbers, 1, "7");
    EXPECT_EQ(KEL_NumericAttr_GetValueAsInt32(numbers, 1), 7);
    KEL_AnyDataItem_SetValueAsCharArray(numbers, 1, " 8 \t");
    EXPECT_EQ(KEL_NumericAttr_GetValueAsInt32(numbers, 1), 8);
    EXPECT_EQ(s_Translated, 0) << s_LastTranslated;
}

} // namespace
