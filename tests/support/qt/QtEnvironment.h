#pragma once

namespace talvik::test {

// Before the application object: the offscreen platform unless the caller
// chose another, and a private runtime folder where none is set (Qt warns
// without one).
void PrepareQtEnvironment();

}  // namespace talvik::test
