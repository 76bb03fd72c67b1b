#include "tree/reports/api/ItemPages.h"

#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "tree/items/TreeItem.h"
#include "tree/reports/ItemPages.h"

using namespace kel;

void KEL_TreeItem_XML_Dump(const KEL_TreeItem* item, KEL_XmlOutStream* writer) {
    ExportFrame([&] {
        KEL_PRECONDITION(item && writer);
        item->XML_Dump(writer);
    });
}

bool KEL_TreeItem_XML_DumpGeneral(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll) {
    try {
        SeTranslatorFrame nesting;
        if (!item || !writer)
            return true;
        return WriteGeneralPage(item, *writer, showAll);
    } catch (...) {
    }
    return true;
}

bool KEL_TreeItem_XML_DumpAllProps(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll) {
    ExportFrame([&] {
        KEL_PRECONDITION(item && writer);
        WriteAllPropsPage(item, *writer, showAll);
    });
    return true;
}

void KEL_TreeItem_XML_DumpExplore(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll) {
    ExportFrame([&] {
        KEL_PRECONDITION(item && writer);
        WriteExplorePage(item, *writer, showAll);
    });
}
