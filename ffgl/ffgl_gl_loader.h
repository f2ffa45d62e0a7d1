// Loads the GL entry points once per process and checks the context is OpenGL 4.1 or later.
#pragma once

namespace ffgl {
bool loadGL();
}
