#version 410 core
// Strand quads arrive in output pixels (origin bottom-left) with (distance along, position across).
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aLine;
uniform vec2 uRes;
out vec2 vLine;
void main() {
    gl_Position = vec4(aPos / uRes * 2.0 - 1.0, 0.0, 1.0);
    vLine = aLine;
}
