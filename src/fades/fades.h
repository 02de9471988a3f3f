// The plain and the layered full-screen fade: per-frame steps run at each
// pre-GUI-draw event, after the drawing side of the handshake is lowered.
#pragma once

namespace pgfx {

void RunPlainFade();
void RunLayeredFade();

}  // namespace pgfx
