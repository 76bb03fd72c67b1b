/* Markup writers for hosts: XML, HTML and configuration-script output over an output buffer. */
#ifndef KEL_API_XML_H
#define KEL_API_XML_H

#include "core/api/ApiBase.h"
#include "core/api/Objects.h"
#include "core/api/Streams.h"

#ifdef __cplusplus
namespace kel {
class OutStreamBase;
}
typedef kel::OutStreamBase KEL_XmlOutStream;
#else
typedef struct KEL_XmlOutStream KEL_XmlOutStream;
#endif

/* The kinds of writer. */
enum {
    KEL_XmlKind_XML = 0,    /* the declaration, then a document element "DocType" named by the text, if any */
    KEL_XmlKind_Script = 1, /* configuration script; the text is not used */
    KEL_XmlKind_HTML = 2    /* a document element whose tag is the text, if any */
};

KEL_EXTERN_C_BEGIN

/* A new writer over the buffer, owned by the caller; null for an unknown kind or on failure. */
KEL_EXPORT KEL_XmlOutStream* XML_OutStream_Create(KEL_OutStreamBuff* buffer, int kind, const char* text);
/* Closes the writer's document element and destroys it; nothing for null. */
KEL_EXPORT void XML_OutStream_Destroy(KEL_XmlOutStream* writer);
/* Writes text content, escaped as the writer's syntax requires. */
KEL_EXPORT void XML_OutStream_WriteText(KEL_XmlOutStream* writer, const char* text);
/* Writes an element "PropDef" for a property definition. */
KEL_EXPORT void XML_ReportPropDef(KEL_XmlOutStream* writer, const KEL_PropDef* def);
/* Writes the class with its property definitions and, when recursive, its base class and subclasses. */
KEL_EXPORT void XML_ReportSchema(KEL_XmlOutStream* writer, const KEL_Class* cls, bool recursive);

KEL_EXTERN_C_END

#endif
