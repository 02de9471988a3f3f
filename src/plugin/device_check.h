// Whether the data of a drawing event may be taken as the engine's Direct3D 9
// device. The engine hands its device over as the event's data, but not
// every engine hands over one that can be called through: a 64-bit engine
// built before the plug-in interface became pointer-wide passes only the
// device's low 32 bits, another renderer passes its own device (Direct3D
// 11) or 0, and a host may pass anything. A call through such data would
// crash the game, so nothing is called through it until it has passed both
// checks below; the plug-in then draws nothing rather than crash.
#pragma once

#include <cstdint>

namespace pgfx {

// Engines of interface 19 and later name their graphics driver: only
// "D3D9" passes a Direct3D 9 device. Older engines pass one only from their
// Direct3D 9 driver, so for them this holds.
bool EngineDrawsWithDirect3D9();

// Whether `data` points at readable memory whose first word, the object's
// interface table, lies in the image of a loaded module (a system d3d9.dll,
// or any module that implements the interface: wrappers and overlays such
// as DXVK's or ReShade's d3d9.dll), with the whole table readable and its
// first method in executable memory. Null is never one. Reads nothing that
// could fault: every address is looked up before it is read.
bool LooksLikeDeviceObject(std::intptr_t data);

// Both of the above: the event data may be taken as the device. The last
// value refused is remembered, so that an engine passing the same unusable
// value with every event is looked up once, not once an event.
bool EventDataIsDevice(std::intptr_t data);

// Forgets the remembered value (tests and hosts that start over).
void ResetDeviceCheck();

}  // namespace pgfx
