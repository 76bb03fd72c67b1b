/*
 * Runs the views' idle callbacks and shows messages, errors and questions, using a replaceable
 * function where one is set and a standard dialog path otherwise.
 */
#include "client/views/ViewServices.h"

#include "client/app/KelSession.h"
#include "client/app/UserMessage.h"

#include <QMessageBox>

#include <algorithm>

namespace kel {

void IdleCallbacks::Add(const void* owner, Callback callback) {
    m_Entries.push_back({owner, std::move(callback)});
}

void IdleCallbacks::Remove(const void* owner) {
    // Drops whatever the owner registered; an unknown owner changes nothing.
    std::erase_if(m_Entries, [owner](const Entry& e) { return e.owner == owner; });
}

bool IdleCallbacks::Run() {
    bool done = true;
    // Callbacks may add or remove entries, so the pass walks a copy of the owners, newest first,
    // and looks each one up again. An owner removed meanwhile is skipped.
    std::vector<const void*> owners;
    owners.reserve(m_Entries.size());
    for (const Entry& e : m_Entries)
        owners.push_back(e.owner);
    for (auto o = owners.rbegin(); o != owners.rend(); ++o) {
        auto entry = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& e) { return e.owner == *o; });
        if (entry == m_Entries.end())
            continue;
        Callback callback = entry->callback; // the entry may go while it runs
        callback(done);
    }
    return done;
}

void ViewServices::ShowMessage(const QString& text) const {
    if (showMessage)
        showMessage(text);
    else
        ShowUserMessage(text);
}

void ViewServices::ShowError(const QString& text) const {
    if (showError)
        showError(text);
    else if (KelSession* session = KelSession::Instance())
        session->ShowError(text);
    else
        QMessageBox::critical(nullptr, QString(), text);
}

bool ViewServices::Confirm(const QString& text, const QString& caption) const {
    if (confirm)
        return confirm(text, caption);
    // The function above takes the text first, QMessageBox the caption. Dismissing the box counts
    // as Cancel.
    return QMessageBox::question(nullptr, caption, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace kel
