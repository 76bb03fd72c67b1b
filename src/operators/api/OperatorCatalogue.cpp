/*
 * Passes each exported C call on to the C++ function that writes the XML. The handles become
 * references inside the lambda, so that an error raised while converting them meets the same
 * ExportFrame as one from the writing.
 */
#include "operators/api/OperatorCatalogue.h"

#include "core/errors/ExportFrame.h"
#include "core/markup/OutStreamBase.h"
#include "core/objects/CheckedHandle.h"
#include "operators/catalogue/OperatorCatalogue.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/calculation/operators/Operator.h"

using namespace kel;

void XML_ReportOperator(KEL_CatalogueWriter* writer, const KEL_CatalogueOperator* oper) {
    ExportFrame([&] { ReportOperator(*KEL_HANDLE(writer), *KEL_HANDLE(oper)); });
}

void XML_ReportOperGroup(KEL_CatalogueWriter* writer, const KEL_CatalogueGroup* group) {
    ExportFrame([&] { ReportOperGroup(*KEL_HANDLE(writer), *KEL_HANDLE(group)); });
}

void XML_ReportAllOperGroups(KEL_CatalogueWriter* writer) {
    ExportFrame([&] { ReportAllOperGroups(*KEL_HANDLE(writer)); });
}
