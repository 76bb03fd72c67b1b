// The check of a rule text before it goes into the tree: parse it in the context of an item, check its syntax
// and, for a rule of the item itself, whether its result fits the item; optionally calculate it. The rule
// editor and the unit wizard share it. Failures of the library do not raise here: they are collected as text.
#pragma once

#include "client/app/KelSession.h"
#include "tree/api/ParseResult.h"
#include "tree/api/Tree.h"

#include <QString>

#include <utility>

namespace kel {

class ClientState;

/// Watches for library failures from a point on: messages of error severity that the session counted and
/// failures recorded during calls made through Try.
class ErrorWatch {
public:
    ErrorWatch();
    ~ErrorWatch();
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;
    void Restart();
    /// Runs a library call; a failure of it is recorded and the call answers a value-initialised result.
    template <typename F>
    auto Try(F&& call) -> decltype(call()) {
        try {
            return KelSession::Call(std::forward<F>(call));
        } catch (const std::exception& e) {
            Record(QString::fromUtf8(e.what()));
            if constexpr (!std::is_void_v<decltype(call())>)
                return {};
        }
    }
    /// Whether a failure came since the start.
    bool HasNew() const;
    /// The texts of the failures since the start: those recorded and the error messages, else the library's last
    /// error message.
    QString Text() const;

private:
    void Record(const QString& text);

    int m_StartCount = 0;
    QString m_Recorded;
    // The texts of the error messages that the libraries sent meanwhile.
    QString m_Messages;
    QMetaObject::Connection m_Listening;
};

class ParseResultContext {
public:
    /// The role of the parsed text: 1 is the item's own rule (checked against the item), 0 a free expression.
    enum class Role { Expression = 0, ItemRule = 1 };

    ParseResultContext(const KEL_TreeItem* item, Role role, const QString& text);
    ~ParseResultContext();
    ParseResultContext(const ParseResultContext&) = delete;
    ParseResultContext& operator=(const ParseResultContext&) = delete;

    bool IsParsed() const { return m_Result != nullptr; }
    /// The semantic check; hands out the item that the rule makes (null when the syntax failed).
    bool Check(const KEL_TreeItem*& resultItem);
    bool SyntaxOk();
    /// Checks and calculates the result.
    bool UpdateOk();
    /// Shows the collected message in the error dialog, when there is one.
    void ShowErrors(ClientState& state) const;
    const QString& Message() const { return m_Message; }

private:
    /// Appends the failures since the watch started to the message; answers whether there were any.
    bool CollectNewErrors(const ErrorWatch& watch);
    /// The parse result's own reason of failure.
    QString FailReason();

    const KEL_TreeItem* m_Item;
    Role m_Role;
    KEL_ParseResult* m_Result = nullptr;
    QString m_Message;
};

} // namespace kel
