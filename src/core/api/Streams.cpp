/*
 * Lets C callers create an output buffer in memory, write bytes or text to it, ask its position
 * and data, and destroy it.
 */
#include "core/api/Streams.h"

#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "core/streams/MemoryBuffers.h"

#include <cstring>
#include <memory>

using namespace kel;

KEL_VectOutStreamBuff* KEL_VectOutStreamBuff_Create() {
    return ExportFrame([] { return std::make_unique<VectorOutStreamBuff>().release(); });
}

void KEL_OutStreamBuff_Destroy(KEL_OutStreamBuff* buffer) {
    // Deletes through the base type, which therefore needs a virtual destructor; null deletes
    // nothing.
    ExportFrame([&] { std::unique_ptr<OutStreamBuff> owner(buffer); });
}

void KEL_OutStreamBuff_WriteBytes(KEL_OutStreamBuff* buffer, const char* data, uint64_t size) {
    ExportFrame([&] {
        KEL_HANDLE(buffer);
        // Null data is accepted only for an empty write.
        KEL_PRECONDITION(data || size == 0);
        buffer->WriteBytes(data, size);
    });
}

void KEL_OutStreamBuff_WriteChars(KEL_OutStreamBuff* buffer, const char* text) {
    ExportFrame([&] {
        KEL_HANDLE(buffer);
        KEL_HANDLE(text);
        // The terminating zero is not written: "abc" adds 3 bytes.
        buffer->WriteBytes(text, std::strlen(text));
    });
}

uint64_t KEL_OutStreamBuff_CurrPos(const KEL_OutStreamBuff* buffer) {
    return ExportFrame([&]() -> uint64_t {
        KEL_HANDLE(buffer);
        return buffer->CurrPos();
    });
}

const char* KEL_VectOutStreamBuff_GetData(const KEL_VectOutStreamBuff* buffer) {
    return ExportFrame([&]() -> const char* {
        KEL_HANDLE(buffer);
        // An empty buffer answers null, so check the pointer before reading.
        return buffer->GetDataSize() ? buffer->GetData() : nullptr;
    });
}
