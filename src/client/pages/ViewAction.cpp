/*
 * Ties a parsed action to a tree item for as long as both exist. The constructor parses the text,
 * resolves the path and registers for the item's state changes; the callback then clears the done
 * flag, and the destructor ends the registration.
 */
#include "client/pages/ViewAction.h"

#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "core/api/Errors.h"

namespace kel {

ViewAction::ViewAction(const KEL_TreeItem* context, const QString& action, int number, int x, int y, bool addToHistory,
                       bool isAddress)
    : m_Action(action), m_Text(ParseViewAction(action, isAddress)), m_Number(number), m_X(x), m_Y(y),
      m_AddToHistory(addToHistory) {
    // These two kinds get no item, and they keep the number the caller passed.
    if (m_Text.kind == ViewActionKind::Execute || m_Text.kind == ViewActionKind::Address)
        return;
    // A popup table keeps the caller's number; the other kinds take the one in the text, -1 if it
    // has none.
    if (m_Text.kind != ViewActionKind::PopupTable)
        m_Number = m_Text.number;
    const KEL_TreeItem* item = context;
    if (item && !m_Text.path.isEmpty()) {
        QByteArray path = m_Text.path.toUtf8();
        item = KelSession::Call([&] { return KEL_TreeItem_GetItem(context, path.constData(), nullptr); });
        if (!item) {
            m_PathNotFound = true;
            QString message = QStringLiteral("ViewAction \"%1\": TreeItem \"%2\" not found from context %3")
                                  .arg(action, m_Text.path, FullName(context));
            QByteArray text = message.toUtf8();
            KEL_ReportError(text.constData());
        }
    }
    SetItem(item);
}

ViewAction::~ViewAction() {
    ForgetItem();
}

void ViewAction::SetItem(const KEL_TreeItem* item) {
    if (!item)
        return;
    KelSession::Call(
        [&] { KEL_TreeItem_RegisterStateChangeNotification(&ViewAction::OnItemChanged, item, ClientHandleOf(this)); });
    // Set after the registration, so that ForgetItem releases only what was registered.
    m_Item = item;
}

void ViewAction::ForgetItem() noexcept {
    // The pointer is cleared before the release, so a second call does nothing.
    if (const KEL_TreeItem* item = std::exchange(m_Item, nullptr))
        KEL_TreeItem_ReleaseStateChangeNotification(&ViewAction::OnItemChanged, item, ClientHandleOf(this));
}

void ViewAction::OnItemChanged(KEL_ClientHandle client, const KEL_TreeItem* item, uint32_t code) noexcept {
    auto* action = ObjectOfClientHandle<ViewAction>(client);
    if (item != action->m_Item)
        return;
    action->m_Done = false;
    // The item is on its way out: its registrations go with it.
    if (code == ItemDeleted)
        action->m_Item = nullptr;
}

} // namespace kel
