#pragma once

namespace talvik {

// Registers the program's resources (style, icons). They live in a static
// library, whose own registration the linker may drop: every user of a
// resource calls this first. Calling it again does nothing more.
void InitResources();

}  // namespace talvik
