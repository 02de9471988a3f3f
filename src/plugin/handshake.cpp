// The two sides of the render handshake on the plug-in's one record.
#include "plugin/handshake.h"

#include "plugin/handshake_wait.h"

namespace pgfx {

// Both flags start lowered and both budgets empty, so a side's first contended wait begins with a
// full reload.
RenderHandshake gHandshake;

bool EnterScriptSide() {
    return EnterHandshakeSide(gHandshake.ScriptBusy, gHandshake.DrawingBusy, gHandshake.ScriptWaitBudget,
                              kScriptWaitPolls);
}

void LeaveScriptSide() { gHandshake.ScriptBusy.store(0); }

// Mirrors EnterScriptSide with the flags swapped: a side that polled its own flag would miss the
// other side.
bool EnterDrawingSide() {
    return EnterHandshakeSide(gHandshake.DrawingBusy, gHandshake.ScriptBusy, gHandshake.DrawingWaitBudget,
                              kDrawingWaitPolls);
}

void LeaveDrawingSide() { gHandshake.DrawingBusy.store(0); }

}  // namespace pgfx
