// The operator set described: as XML elements on a structured writer, one operator, one group or all groups with
// the class schema of every result and argument type.
#pragma once

namespace kel {

class AbstrOperGroup;
class Operator;
class OutStreamBase;

void ReportOperator(OutStreamBase& out, const Operator& oper);
void ReportOperGroup(OutStreamBase& out, const AbstrOperGroup& group);
void ReportAllOperGroups(OutStreamBase& out);

} // namespace kel
