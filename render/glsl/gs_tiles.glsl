// Emits each triangle of the full-screen quad once per tile rectangle of the batch, through the
// viewport index whose scissor is that rectangle. The vertices are the quad's own, so every pixel
// is interpolated as by one full draw; tileIndex tells the fragment shader which rectangle, and so
// which list of boxes, it is in.
layout(triangles) in;
layout(triangle_strip, max_vertices = TILE_BATCH_VERTICES) out;
in vec2 vertexUV[];
out vec2 uv;
flat out int tileIndex;
uniform int uTileCount;
void main() {
    for (int k = 0; k < TILE_BATCH; k++) {
        if (k >= uTileCount)
            break;
        for (int v = 0; v < 3; v++) {
            gl_Position = gl_in[v].gl_Position;
            uv = vertexUV[v];
            tileIndex = k;
            gl_ViewportIndex = k;
            EmitVertex();
        }
        EndPrimitive();
    }
}
