// The full-screen quad for the tile geometry stage, which passes its texture coordinate on as uv.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 vertexUV;
void main() {
    gl_Position = vPosition;
    vertexUV = vUV;
}
