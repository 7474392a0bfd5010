#pragma once
// A model in text X-file form for split-map cases: six small squares facing -z, one in each field
// of a grid of 3 columns by 2 rows, the front row low in row 0 and the back row higher in row 1.
#include <cstdio>
#include <string>

namespace qaxtest {

inline std::string SixSquares() {
    std::string vertices, faces, normals, coords, materials;
    for (int n = 0; n < 6; ++n) {
        const int column = n % 3, row = n / 3;
        const float x0 = column + 0.2f, x1 = column + 0.8f, y0 = row + 0.2f, y1 = row + 0.8f;
        const float z = row + 0.5f;
        char text[256];
        std::snprintf(text, sizeof text, "%g;%g;%g;,\n%g;%g;%g;,\n%g;%g;%g;,\n%g;%g;%g;", x0, y0, z, x0, y1,
                      z, x1, y1, z, x1, y0, z);
        const std::string separator = n ? ",\n" : "";
        vertices += separator + text;
        std::snprintf(text, sizeof text, "3;%d,%d,%d;,\n3;%d,%d,%d;", 4 * n, 4 * n + 1, 4 * n + 2, 4 * n,
                      4 * n + 2, 4 * n + 3);
        faces += separator + text;
        normals += separator + "3;0,0,0;,\n3;0,0,0;";
        coords += separator + "0;1;,\n0;0;,\n1;0;,\n1;1;";
        materials += separator + "0,\n0";
    }
    return "xof 0303txt 0032\nFrame squares {\n FrameTransformMatrix {\n  "
           "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n }\n"
           " Mesh squaresMesh {\n24;\n" +
           vertices + ";\n12;\n" + faces + ";\n  MeshNormals {\n1;\n0;0;-1;;\n12;\n" + normals +
           ";\n  }\n  MeshTextureCoords {\n24;\n" + coords + ";\n  }\n  MeshMaterialList {\n1;\n12;\n" +
           materials +
           ";;\n   Material {\n    1.0;1.0;1.0;1.0;;\n    0.0;\n    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n   }\n"
           "  }\n }\n}\n";
}

} // namespace qaxtest
