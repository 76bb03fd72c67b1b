// Work that waits until no state determination runs on the thread.
#pragma once

namespace kel {

class Actor;

/// Notes that a walk met the actor while it was determining its state and took that for a cycle: when the actor
/// changes before its determination ends, the others are determined again. Counted for the thread as well, so that
/// a determination can tell whether what failed in it met one.
void NoteMetWhileDetermining(const Actor* actor);
/// How often a walk on this thread met an actor while it was determining: a step that sees it change met one.
unsigned MetWhileDeterminingSoFar();

} // namespace kel

namespace kel::UpdateMarker {

/// Work that must wait until no state determination runs on the thread, such as replacing the calculators of items
/// that a determination further up may be walking: the hook is called each time a determination ends outside any
/// other. A library above sets it once, when it loads.
using DeterminationEndHook = void (*)();
void SetDeterminationEndHook(DeterminationEndHook hook);
/// Calls the hook, unless a determination still runs on the thread.
void RunDeterminationEndHook();

} // namespace kel::UpdateMarker
