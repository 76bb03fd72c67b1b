/*
 * Parses a rule text through the library, checks it and, on request, calculates it, with failures
 * turned into message text instead of exceptions. ErrorWatch gathers them from exceptions caught
 * in Try, from the session's error count and from error messages sent while the watch lives. The
 * ParseResultContext constructor makes the parse result; Check takes it through syntax, result
 * item and fit, and UpdateOk runs Check before it calculates. Both stop at the first refusal and
 * leave the explanation in m_Message, which ShowErrors displays.
 */
#include "client/wizards/ParseResultContext.h"

#include "client/app/ClientState.h"

namespace kel {

namespace {

int SessionErrorCount() {
    KelSession* session = KelSession::Instance();
    return session ? session->ErrorCount() : 0;
}

} // namespace

ErrorWatch::ErrorWatch() {
    Restart();
    if (KelSession* session = KelSession::Instance())
        m_Listening = QObject::connect(session, &KelSession::message, [this](int severity, const QString& text) {
            constexpr int ErrorSeverity = 3;
            if (severity < ErrorSeverity || text.isEmpty())
                return;
            if (!m_Messages.isEmpty())
                m_Messages += QLatin1Char('\n');
            m_Messages += text;
        });
}

// The connected lambda holds `this`, so the connection must end with the watch, or a later message
// would write into destroyed strings. Without a session m_Listening is empty and the disconnect
// does nothing.
ErrorWatch::~ErrorWatch() {
    QObject::disconnect(m_Listening);
}

void ErrorWatch::Restart() {
    m_StartCount = SessionErrorCount();
    m_Recorded.clear();
    m_Messages.clear();
}

bool ErrorWatch::HasNew() const {
    return SessionErrorCount() > m_StartCount || !m_Recorded.isEmpty();
}

// With "A" recorded and "A\nB" sent as messages the answer is "A\nB"; with "A" recorded and "C"
// sent it is "A\nC". With neither it falls back on the library's last error, where null becomes an
// empty text.
QString ErrorWatch::Text() const {
    // A failure usually arrives both ways, as the recorded text and as a message: show it once.
    if (m_Recorded.isEmpty() || m_Messages.contains(m_Recorded))
        if (!m_Messages.isEmpty())
            return m_Messages;
    if (!m_Recorded.isEmpty())
        return m_Messages.isEmpty() || m_Recorded.contains(m_Messages) ? m_Recorded
                                                                       : m_Recorded + QLatin1Char('\n') + m_Messages;
    const char* last = KEL_GetLastErrorMsg();
    return QString::fromUtf8(last ? last : "");
}

void ErrorWatch::Record(const QString& text) {
    if (!m_Recorded.isEmpty())
        m_Recorded += QLatin1Char('\n');
    m_Recorded += text;
}

ParseResultContext::ParseResultContext(const KEL_TreeItem* item, Role role, const QString& text)
    : m_Item(item), m_Role(role) {
    ErrorWatch watch;
    const QByteArray utf8 = text.toUtf8();
    m_Result =
        watch.Try([&] { return KEL_TreeItem_CreateParseResult(item, utf8.constData(), role == Role::ItemRule); });
    if (!m_Result)
        CollectNewErrors(watch);
}

// The release goes through Try because an exception that left a destructor would end the program.
ParseResultContext::~ParseResultContext() {
    if (m_Result)
        ErrorWatch().Try([&] { KEL_ParseResult_Release(m_Result); });
}

// Appends to m_Message rather than replacing it, so callers that want a heading in front of the
// new text add it afterwards.
bool ParseResultContext::CollectNewErrors(const ErrorWatch& watch) {
    if (!watch.HasNew())
        return false;
    const QString text = watch.Text();
    // A failure that left no text still counts, but is not an explanation: the caller then looks for one.
    if (text.isEmpty())
        return false;
    m_Message += text;
    return true;
}

QString ParseResultContext::FailReason() {
    ErrorWatch watch;
    const bool failed = watch.Try([&] { return KEL_ParseResult_HasFailed(m_Result); });
    const char* reason = failed ? watch.Try([&] { return KEL_ParseResult_GetFailReason(m_Result); }) : nullptr;
    return reason && *reason ? QString::fromUtf8(reason) : QStringLiteral("CheckSyntax: unknown error");
}

// Callers must go by the return value: resultItem can be set although the answer is false, for
// example when the item was made but does not fit m_Item.
bool ParseResultContext::Check(const KEL_TreeItem*& resultItem) {
    resultItem = nullptr;
    if (!m_Result)
        return false;
    ErrorWatch watch;
    if (!watch.Try([&] { return KEL_ParseResult_CheckSyntax(m_Result); })) {
        if (!CollectNewErrors(watch))
            m_Message = FailReason();
        return false;
    }
    resultItem = watch.Try([&] { return KEL_ParseResult_CreateResultingTreeItem(m_Result); });
    // A rule whose names do not resolve passes the syntax check, but makes no item: its reason explains why.
    if (CollectNewErrors(watch))
        return false;
    if (!resultItem) {
        m_Message = FailReason();
        return false;
    }
    if (m_Role == Role::Expression)
        return true;
    // Starts afresh so that what is collected below comes from the fit check alone. A plain "does
    // not fit" without an error text leaves the heading as the message.
    watch.Restart();
    const bool fits = watch.Try([&] { return KEL_ParseResult_CheckResultingTreeItem(m_Result, m_Item); });
    if (CollectNewErrors(watch) || !fits) {
        m_Message =
            QStringLiteral("Semantically correct, but calculation result is incompatible with target item:\n\r") +
            m_Message;
        return false;
    }
    return true;
}

bool ParseResultContext::SyntaxOk() {
    const KEL_TreeItem* resultItem = nullptr;
    return IsParsed() && Check(resultItem);
}

bool ParseResultContext::UpdateOk() {
    if (!IsParsed())
        return false;
    const KEL_TreeItem* resultItem = nullptr;
    if (!Check(resultItem))
        return false;
    ErrorWatch watch;
    watch.Try([&] { KEL_TreeItem_Update(resultItem); });
    QString collected;
    // The earlier message is set aside so that the heading can go between it and the text
    // collected from this update.
    std::swap(collected, m_Message);
    if (CollectNewErrors(watch)) {
        m_Message = collected +
                    QStringLiteral("Semantically correct, but error message occured during data derivation.\n\r") +
                    m_Message;
        return false;
    }
    m_Message = collected;
    if (watch.Try([&] { return KEL_TreeItem_IsFailed(resultItem); })) {
        const char* reason = watch.Try([&] { return KEL_TreeItem_GetFailReason(resultItem); });
        m_Message = QString::fromUtf8(reason ? reason : "");
        return false;
    }
    // The update of the rule's result item makes its values; the parse result is asked for them as well, so that
    // a failure of the parse result itself is shown too.
    const KEL_TreeItem* made = watch.Try([&] { return KEL_ParseResult_CalculateResultingData(m_Result); });
    if (CollectNewErrors(watch)) {
        m_Message =
            QStringLiteral("Semantically correct, but error message occured during data derivation.\n\r") + m_Message;
        return false;
    }
    // The order matters: `made` is tested for null before it is asked whether it failed.
    if (!made || watch.Try([&] { return KEL_ParseResult_HasFailed(m_Result); }) ||
        watch.Try([&] { return KEL_TreeItem_IsFailed(made); })) {
        const char* reason = watch.Try([&] { return KEL_ParseResult_GetFailReason(m_Result); });
        m_Message = reason && *reason ? QString::fromUtf8(reason)
                                      : QStringLiteral("The calculation of the result made no data");
        return false;
    }
    return true;
}

void ParseResultContext::ShowErrors(ClientState& state) const {
    if (!m_Message.isEmpty())
        state.DispError(m_Message);
}

} // namespace kel
