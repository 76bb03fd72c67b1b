#include "tree/cache/SessionData.h"

#include "core/actors/UpdateMarker.h"
#include "core/platform/PathNames.h"
#include "core/values/Shapes.h"
#include "tree/cache/DataStoreManager.h"

namespace kel {

SessionData* SessionData::s_CurrSD = nullptr;

SessionData::SessionData(WeakStr configFolder, WeakStr configName)
    : m_ConfigFolder(MakeAbsolutePath(configFolder.c_str())), m_ConfigName(configName),
      m_ConfigDir(DelimitedConcat(m_ConfigFolder.c_str(), configName.c_str())), m_ConfigPointColFirst(g_cfgColFirst) {}

SessionData::~SessionData() = default;

SessionData* SessionData::Create(WeakStr configFolder, WeakStr configName) {
    if (s_CurrSD)
        s_CurrSD->m_ConfigPointColFirst = g_cfgColFirst;
    s_CurrSD = new SessionData(configFolder, configName);
    g_cfgColFirst = s_CurrSD->m_ConfigPointColFirst;
    return s_CurrSD;
}

void SessionData::Release() {
    SessionData* session = std::exchange(s_CurrSD, nullptr);
    if (!session)
        return;
    session->m_ConfigPointColFirst = g_cfgColFirst;
    g_cfgColFirst = false;
    session->m_DataStoreManager.reset();
    delete session;
}

void SessionData::Open(TreeItem* root) {
    m_Root = root;
    m_OpeningTS = UpdateMarker::CommitLastTS();
}

bool SessionData::IsConfigDirty() const {
    return UpdateMarker::CommitLastTS() > m_OpeningTS;
}

void SessionData::SetConfigPointColFirst(bool colFirst) {
    if (colFirst == m_ConfigPointColFirst)
        return;
    m_ConfigPointColFirst = colFirst;
    if (this == s_CurrSD)
        g_cfgColFirst = colFirst;
}

DataController* SessionData::FindDC(LispPtr key) const {
    auto found = m_DataControllers.find(key.get());
    return found == m_DataControllers.end() ? nullptr : found->second;
}

void SessionData::InsertDC(LispPtr key, DataController* controller) {
    m_DataControllers.emplace(key.get(), controller);
}

void SessionData::RemoveDC(LispPtr key, const DataController* controller) {
    auto found = m_DataControllers.find(key.get());
    if (found != m_DataControllers.end() && found->second == controller)
        m_DataControllers.erase(found);
}

} // namespace kel
