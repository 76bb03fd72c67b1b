#include "operators/api/OperatorCatalogue.h"

#include "operators/catalogue/OperatorCatalogue.h"

void XML_ReportOperator(KEL_CatalogueWriter* writer, const KEL_CatalogueOperator* oper) {
    kel::ReportOperator(*writer, *oper);
}

void XML_ReportOperGroup(KEL_CatalogueWriter* writer, const KEL_CatalogueGroup* group) {
    kel::ReportOperGroup(*writer, *group);
}

void XML_ReportAllOperGroups(KEL_CatalogueWriter* writer) {
    kel::ReportAllOperGroups(*writer);
}
