#pragma once
// The ways every screen of the game waits on the keyboard.
#include <string>

namespace brevanox {

class Platform;

// Takes keys until the buffer gives nothing: what was typed before a screen was ready does not
// count.
void EmptyKeyBuffer(Platform& platform);
// The next key of any kind.
std::string WaitForKey(Platform& platform);
// The next key of one character; extended keys are passed over.
unsigned char WaitForCharacter(Platform& platform);

}  // namespace brevanox
