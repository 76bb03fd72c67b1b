#include "core/errors/ExportFrame.h"

#include "core/errors/DebugStream.h"

#include <atomic>
#include <exception>

namespace kel {

namespace {
std::atomic<CppExceptionTranslator> s_HostTranslator = nullptr;
thread_local unsigned t_FrameDepth = 0;
} // namespace

SeTranslatorFrame::SeTranslatorFrame() {
    ++t_FrameDepth;
}
SeTranslatorFrame::~SeTranslatorFrame() {
    --t_FrameDepth;
}
bool SeTranslatorFrame::IsOutermost() {
    return t_FrameDepth == 0;
}

CppExceptionTranslator SetCppTranslator(CppExceptionTranslator translator) {
    return s_HostTranslator.exchange(translator);
}

void ExceptionFrame::processCaughtException() {
    try {
        throw;
    } catch (const StackOverflowException& error) {
        m_Message = error.GetAsText();
        m_Severity = static_cast<SeverityLevel>(SeverityTypeID::ST_FatalError);
    } catch (const KelException& error) {
        m_Message = error.GetAsText();
        m_Severity = static_cast<SeverityLevel>(SeverityTypeID::ST_MajorTrace);
    } catch (const std::exception& error) {
        m_Message = SharedStr(error.what());
        m_Severity = static_cast<SeverityLevel>(SeverityTypeID::ST_FatalError);
    } catch (...) {
        m_Message = SharedStr("Unknown Error");
        m_Severity = static_cast<SeverityLevel>(SeverityTypeID::ST_FatalError);
    }
}

void ExceptionFrame::Finish() {
    if (!Failed())
        return;
    reportD(static_cast<SeverityTypeID>(m_Severity), "\n*****     Exception:\n", m_Message.c_str());
    SetLastErrorMsg(m_Message);
    auto translator = SeTranslatorFrame::IsOutermost() ? s_HostTranslator.load() : nullptr;
    if (translator) {
        translator(m_Message.c_str());
        return;
    }
    // The text already carries its context section, so raising it again adds none.
    KelException::throwMsg(m_Message);
}

} // namespace kel
