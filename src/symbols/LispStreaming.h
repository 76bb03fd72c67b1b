// How each kind of Lisp object is read back from a polymorphic object stream.
//
// The object stream writes the class and the back-reference number around each object; the kinds write only:
//   number  the 8 bytes of the double as they lie in memory (little-endian IEEE 754)
//   symbol  the name as a token, then the extra word as a compact unsigned number
//   string  the length as a compact unsigned number, then the bytes without terminator
//   cell    the left part, then the right part, each as an object (null allowed)
// The writers are the WriteObj overrides of the kinds; the readers below are the readers of their classes.
#pragma once

namespace kel {

class LispObj;
class PolymorphInpStream;

namespace lisp_detail {

// Each reads the fields of one kind and answers the interned object with those contents. A new object comes
// without a count of its own: the caller's reference takes the first, as for every object a stream reads.
LispObj* ReadNumbObj(PolymorphInpStream* inp);
LispObj* ReadSymbObj(PolymorphInpStream* inp);
LispObj* ReadStrnObj(PolymorphInpStream* inp);
LispObj* ReadListObj(PolymorphInpStream* inp);

} // namespace lisp_detail

} // namespace kel
