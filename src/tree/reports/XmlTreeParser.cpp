#include "tree/reports/XmlTreeParser.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "core/text/Format.h"
#include "tree/data/DataItemClass.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

const TokenID& StorageNameID() {
    static const TokenID id("StorageName");
    return id;
}
const TokenID& StorageTypeID() {
    static const TokenID id("StorageType");
    return id;
}
const TokenID& IncludeID() {
    static const TokenID id("xinclude:include");
    return id;
}
const TokenID& DataID() {
    static const TokenID id("DATA");
    return id;
}

/// Attributes that the data-item factory reads to make the item; they are no properties of the item.
bool IsDataItemFactoryAttr(TokenID name) {
    static const TokenID domain("DomainUnit"), values("ValuesUnit"), composition("ValueComposition");
    return name == domain || name == values || name == composition;
}

bool IsSettable(const AbstrPropDef* def) {
    return def->GetSetMode() == set_mode::obligated || def->GetSetMode() == set_mode::optional;
}

/// The meta classes of the tree are made at their first request; a document may name any of them first.
void RegisterTreeMetaClasses() {
    TreeItemClass::GetStaticClass();
    UnitClass::GetStaticClass();
    DataItemClass::GetStaticClass();
}

/// Describes the reading position and the item being read.
class XmlContextHandle final : public AbstrContextHandle {
public:
    explicit XmlContextHandle(XmlTreeParser& parser) : m_Parser(parser) {}

    const char* GetDescription() override {
        const TreeItem* item = m_Parser.GetCurrentItem();
        SharedStr itemName("XML");
        if (item)
            itemName = SharedStr(item->GetFullName().empty() ? item->GetName() : item->GetFullName().GetStr());
        m_Description = mySSPrintF("%s(%d, %d): parsing '%s'", m_Parser.GetFileName(), m_Parser.GetLineNr(),
                                   m_Parser.GetColumn(), itemName);
        return m_Description.c_str();
    }

private:
    SharedStr m_Description;
    XmlTreeParser& m_Parser;
};

} // namespace

XmlTreeParser::XmlTreeParser(InpStreamBuff* buffer, XmlTreeActions* actions)
    : XmlParser(buffer), m_Buffer(buffer), m_Actions(actions) {
    RegisterTreeMetaClasses();
}

XmlTreeParser::~XmlTreeParser() {
    if (m_Depth != 0)
        reportD(SeverityTypeID::ST_Trace, "XMLTreeParser did not meet required close tags");
}

WeakStr XmlTreeParser::GetFileName() const {
    return m_Buffer->FileName();
}

unsigned XmlTreeParser::GetColumn() {
    return unsigned(GetPos() - GetLineStart()) + (AtEnd() ? 1 : 0);
}

TreeItem* XmlTreeParser::ReadTree(TreeItem* parent) {
    m_CurrentItem = parent;
    m_LastTopItem = nullptr;
    // The roots that this document made go with a failed reading.
    auto releaseMadeRoots = [&] {
        for (TreeItem* root : m_MadeRoots)
            root->EnableAutoDelete();
        m_MadeRoots.clear();
        m_LastTopItem = nullptr;
    };
    bool done = false;
    try {
        done = ExportFrame(
            [&] {
                XmlContextHandle context(*this);
                XmlRead();
                return true;
            },
            false);
    } catch (...) {
        releaseMadeRoots();
        throw;
    }
    if (!done) {
        releaseMadeRoots();
        return nullptr;
    }
    // The item made from the top element, also when the document was read into a given item.
    return m_LastTopItem ? m_LastTopItem : parent;
}

void XmlTreeParser::ThrowPropError(const char* message, TokenID name, const char* seenAs, const TreeItem* item) {
    KelException::throwMsgF("%s(%d, %d): %s %s%s for %s: %s", GetFileName(), GetLineNr(), GetColumn(), message,
                            name.GetStr(), seenAs, item->GetName(), item->GetDynamicClass()->GetName());
}

void XmlTreeParser::OnStartElement(XmlElement& element) {
    ++m_Depth;
    if (element.m_NameID == IncludeID() && m_Actions) {
        SharedStr href(element.GetAttrValue(TokenID("href")));
        if (href.empty())
            KelException::throwMsgF("%s(%d, %d): xinclude:include without href", GetFileName(), GetLineNr(),
                                    GetColumn());
        TreeItem* included = m_Actions->Include(m_CurrentItem, href);
        if (!m_CurrentItem)
            m_LastTopItem = included;
        return;
    }
    // An element that names no class that makes objects is a property of the current item, read at its end.
    const MetaClass* meta = MetaClass::Find(element.m_NameID);
    if (!meta || !meta->HasFactory())
        return;
    PersistentObject* created = meta->CreateFromXml(m_CurrentItem, element);
    TreeItem* obj = dynamic_cast<TreeItem*>(created);
    if (!obj)
        return;
    // Known at once, so that a root made here goes with a reading that fails on its attributes.
    if (!element.m_Parent || !element.m_Parent->m_Object)
        m_LastTopItem = obj;
    if (!m_CurrentItem)
        m_MadeRoots.push_back(obj);

    WeakStr storageType = element.GetAttrValue(StorageTypeID());
    if (!storageType.empty()) {
        SharedStr storageName(element.GetAttrValue(StorageNameID()));
        SharedStr type(storageType);
        // The kind is taken as the file gives it, as the StorageType property of a script is: one that no storage
        // can be made of fails the items below at their update, not the reading.
        obj->SetStorageManager(storageName.c_str(), type.c_str(), false);
    }

    const Class* cls = obj->GetDynamicClass();
    for (auto i = element.GetAttrValuesBegin(); i != element.GetAttrValuesEnd(); ++i) {
        TokenID name = i->first;
        // The storage was bound above, from both attributes together.
        if (name == StorageNameID() || name == StorageTypeID())
            continue;
        AbstrPropDef* def = cls->FindPropDef(name);
        if (!def) {
            if (obj->IsDataItem() && IsDataItemFactoryAttr(name))
                continue;
            ThrowPropError("Unknown XML attribute", name, "", obj);
        }
        if (def->GetXmlMode() == xml_mode::element)
            ThrowPropError("XML Element property", name, " seen as attribute", obj);
        if (IsSettable(def))
            def->SetValueAsCharArray(obj, i->second.c_str());
    }

    m_CurrentItem = obj;
    element.m_Object = obj;
}

bool XmlTreeParser::OnEndElement(XmlElement& element) {
    --m_Depth;
    PersistentObject* parentObject = element.m_Parent ? element.m_Parent->m_Object : nullptr;
    if (!parentObject)
        return false;
    if (element.m_Object) {
        m_CurrentItem = static_cast<TreeItem*>(parentObject);
        return false;
    }
    if (element.m_NameID == IncludeID() && m_Actions)
        return false;
    if (element.m_NameID == DataID() && m_Actions) {
        m_Actions->DataBlock(m_CurrentItem, SharedStr(element.GetEnclText()));
        return false;
    }
    AbstrPropDef* def = m_CurrentItem->GetDynamicClass()->FindPropDef(element.m_NameID);
    if (!def)
        ThrowPropError("Unknown XML element", element.m_NameID, "", m_CurrentItem);
    if (def->GetXmlMode() == xml_mode::attribute)
        ThrowPropError("XML Attribute property", element.m_NameID, " seen as element", m_CurrentItem);
    if (IsSettable(def))
        def->SetValueAsCharArray(m_CurrentItem, element.GetEnclText());
    return false;
}

} // namespace kel
