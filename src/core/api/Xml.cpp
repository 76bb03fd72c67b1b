/*
 * Runs each exported markup call inside ExportFrame; a writer made here is held as its common base
 * class, through which the later calls write, report and finally delete it.
 */
#include "core/api/Xml.h"

#include "core/errors/ExportFrame.h"
#include "core/markup/OutStreamBase.h"
#include "core/markup/OutStreamKel.h"
#include "core/markup/OutStreamXml.h"
#include "core/markup/PropDump.h"
#include "core/objects/CheckedHandle.h"
#include "core/objects/PropDef.h"

using namespace kel;

KEL_XmlOutStream* XML_OutStream_Create(KEL_OutStreamBuff* buffer, int kind, const char* text) {
    // The return type is spelled out because the cases yield pointers to different classes and a
    // null, from which no single type can be deduced.
    return ExportFrame([&]() -> OutStreamBase* {
        switch (kind) {
        case KEL_XmlKind_XML: return new OutStream_XML(buffer, text);
        case KEL_XmlKind_Script: return new OutStream_KEL(buffer);
        case KEL_XmlKind_HTML: return new OutStream_HTM(buffer, text);
        default: return nullptr;
        }
    });
}

void XML_OutStream_Destroy(KEL_XmlOutStream* writer) {
    // Closing the document element still writes output, so destroy the writer before its buffer.
    ExportFrame([&] { delete writer; });
}

void XML_OutStream_WriteText(KEL_XmlOutStream* writer, const char* text) {
    ExportFrame([&] {
        KEL_HANDLE(writer);
        writer->WriteValue(text);
    });
}

void XML_ReportPropDef(KEL_XmlOutStream* writer, const KEL_PropDef* def) {
    ExportFrame([&] {
        KEL_HANDLE(writer);
        // The qualifier names the namespace's function, which takes the writer by reference, not
        // this exported namesake.
        kel::XML_ReportPropDef(*writer, KEL_HANDLE(def));
    });
}

void XML_ReportSchema(KEL_XmlOutStream* writer, const KEL_Class* cls, bool recursive) {
    ExportFrame([&] {
        KEL_HANDLE(writer);
        kel::XML_ReportSchema(*writer, KEL_HANDLE(cls), recursive);
    });
}
