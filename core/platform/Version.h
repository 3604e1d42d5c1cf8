#pragma once

namespace talver {

// The program's version text, as shown on the name screen and sent in the lobby.
const char* ProgramVersion();

}  // namespace talver
